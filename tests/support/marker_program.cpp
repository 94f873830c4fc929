// A stand-in for a new version of the program in tests of the upgrade: a real executable
// of this machine (the upgrade installs nothing else) that, when run, appends to "ran"
// beside itself what follows the last "SEO5-MARK:" in its own file. A test appends
// "SEO5-MARK:5.19\n" to a copy of it, so each copy tells which version it stands for.
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

int main() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return 1;
  std::string exe(path, static_cast<size_t>(n));
  std::stringstream bytes;
  bytes << std::ifstream(exe, std::ios::binary).rdbuf();
  std::string self = bytes.str();
  const std::string mark = std::string("SEO5-") + "MARK:";  // split: rodata holds no whole mark
  size_t at = self.rfind(mark);
  if (at == std::string::npos) return 1;
  std::ofstream(exe.substr(0, exe.rfind('/')) + "/ran", std::ios::app)
      << self.substr(at + mark.size());
  return 0;
}
