// Runs the Python helpers of tests/tools as independent peers for cross-checks.
// Test-only; header-only so that each test file stays self-contained.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace seo5::testing {

// True when a python3 interpreter can be started.
inline bool HavePython3() { return std::system("python3 -c '' >/dev/null 2>&1") == 0; }

// tests/tools of the source tree: from SEO5_SOURCE_DIR when ctest sets it, otherwise
// relative to this header.
inline std::filesystem::path ToolsDir() {
  if (const char* dir = std::getenv("SEO5_SOURCE_DIR"); dir && *dir)
    return std::filesystem::path(dir) / "tests" / "tools";
  return std::filesystem::path(__FILE__).parent_path().parent_path() / "tools";
}

// Runs tests/tools/`script` with `input` on its standard input; returns its standard
// output, or nullopt when it could not be run or exited with a non-zero status.
inline std::optional<std::string> RunPythonTool(const std::string& script,
                                                const std::string& input) {
  char name[] = "/tmp/seo5-peer-XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) return std::nullopt;
  close(fd);
  {
    std::ofstream file(name, std::ios::binary);
    file.write(input.data(), static_cast<std::streamsize>(input.size()));
  }
  std::string command = "python3 '" + (ToolsDir() / script).string() + "' < '" + name + "'";
  std::optional<std::string> output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::string text;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    if (pclose(pipe) == 0) output = std::move(text);
  }
  std::remove(name);
  return output;
}

}  // namespace seo5::testing
