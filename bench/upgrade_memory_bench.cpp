// Peak memory of the upgrade's download of a large up.exe. The sandbox's update host, a
// process of its own, offers a program of 256 MiB (the largest the client takes: a
// program header of this machine, then zeros), signed with the sandbox's test key; the
// Upgrader checks the offer and downloads it as the client does once the user has said
// yes. The bench prints this process's peak resident memory (VmHWM) before and after,
// beside the file's size: a download held whole in memory raises the peak by at least
// the file's size, a streamed one by its buffers.
//
// Usage: upgrade_memory_bench [MIB]   (default 256, 4 in the short run)

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/restart.h"
#include "app/upgrade.h"
#include "loop_ui.h"
#include "minisign_signer.h"
#include "short_run.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// This process's peak resident memory in KiB, from /proc/self/status.
long PeakResidentKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// A program for this machine as the update host would offer it: the first 4 KiB of this
// very program (its executable header), then zeros up to `size` bytes. Written a MiB at
// a time, so that the bench itself never holds it.
void WriteOfferedProgram(const std::string& path, uint64_t size) {
  std::string head(4096, '\0');
  std::ifstream self("/proc/self/exe", std::ios::binary);
  self.read(head.data(), static_cast<std::streamsize>(head.size()));
  if (self.gcount() != static_cast<std::streamsize>(head.size()))
    throw std::runtime_error("cannot read this program's header");
  std::ofstream out(path, std::ios::binary);
  const std::string zeros(1 << 20, '\0');
  out.write(head.data(), static_cast<std::streamsize>(head.size()));
  for (uint64_t left = size - head.size(); left > 0;) {
    uint64_t n = std::min<uint64_t>(left, zeros.size());
    out.write(zeros.data(), static_cast<std::streamsize>(n));
    left -= n;
  }
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

// The sandbox, started on free ports with `program` on offer as version 5.19.
class UpdateHostProcess {
 public:
  explicit UpdateHostProcess(const std::string& program) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<std::string> args = {SEO5_SANDBOX_PATH, "--db", ":memory:"};
    for (const char* flag : {"--main-port", "--backup-port", "--search-port", "--suggest-port",
                             "--cache-port", "--update-port"})
      args.insert(args.end(), {flag, "0"});
    args.insert(args.end(), {"--update-exe", program, "--update-version", "5.19",
                             "--update-newer"});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (failed != 0) {
      close(out[0]);
      throw std::runtime_error("cannot start " + args[0]);
    }
    host_ = ReadUpdateHost(out[0]);
    close(out[0]);
    if (host_.empty()) {
      Stop();
      throw std::runtime_error("the sandbox did not say where its update host listens");
    }
  }
  ~UpdateHostProcess() { Stop(); }

  const std::string& host() const { return host_; }

 private:
  // "127.0.0.1:PORT" from the line "update: http://127.0.0.1:PORT/5/up.txt (...)";
  // empty when it does not come within a minute (the sandbox reads and signs the
  // offer first).
  static std::string ReadUpdateHost(int fd) {
    const std::regex line("update: http://([0-9.]+:[0-9]+)/5/up.txt");
    std::string text;
    auto end = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < end) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 500) <= 0) continue;
      char buffer[4096];
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) return "";
      text.append(buffer, static_cast<size_t>(n));
      std::smatch m;
      if (std::regex_search(text, m, line)) return m[1];
    }
    return "";
  }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

  pid_t pid_ = 0;
  std::string host_;
};

class NoProgressBar : public seo5::UpgradeProgressView {
 public:
  void Open(uint64_t, std::function<void()>) override {}
  void SetReceived(uint64_t) override {}
  void Close() override {}
};

double Mib(double kib) { return kib / 1024; }

int Run(uint64_t size) {
  std::string dir = (fs::temp_directory_path() / "seo5-upgrade-memory-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  struct RemoveAtEnd {
    std::string dir;
    ~RemoveAtEnd() { fs::remove_all(dir); }
  } remove_at_end{dir};
  std::string offered = dir + "/offered.exe";
  WriteOfferedProgram(offered, size);
  UpdateHostProcess update_host(offered);

  seo5::bench::LoopUi ui;
  ui.answer_yes = true;
  NoProgressBar progress;
  seo5::RestartRequest restart;
  const std::string exe = dir + "/seo5";
  seo5::Upgrader upgrader(ui, progress, restart, exe, "5.18");
  upgrader.SetUpdateHost(update_host.host());
  upgrader.SetPublicKey(seo5::sandbox::SandboxPublicKey("update"));

  const long before = PeakResidentKib();
  Clock::time_point start = Clock::now();
  upgrader.Start();
  const auto bound = start + std::chrono::minutes(10);
  ui.PumpUntil([&] { return !upgrader.busy() || Clock::now() > bound; });
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const long after = PeakResidentKib();

  std::error_code error;
  uint64_t saved = fs::file_size(seo5::UpgradePathFor(exe), error);
  if (upgrader.busy() || !restart.pending() || error || saved != size) {
    std::fprintf(stderr, "the download did not complete (%zu message box(es), %s)\n",
                 ui.boxes.size(), upgrader.busy() ? "still running after 10 minutes" : "ended");
    return 1;
  }
  std::printf("up.exe: %.1f MiB, downloaded, checked and saved in %.1f s\n",
              static_cast<double>(size) / (1 << 20), seconds);
  std::printf("peak resident memory (VmHWM): %.1f MiB before, %.1f MiB after: +%.1f MiB "
              "(%.3f of the file's size)\n",
              Mib(before), Mib(after), Mib(after - before),
              (after - before) * 1024.0 / static_cast<double>(size));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int mib = argc > 1 ? std::atoi(argv[1]) : seo5::bench::Scaled(256, 4);
  if (mib < 1 || mib > 256) {
    std::fprintf(stderr, "usage: upgrade_memory_bench [MIB]   (1 to 256, the largest up.exe taken)\n");
    return 2;
  }
  try {
    return Run(static_cast<uint64_t>(mib) << 20);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "upgrade_memory_bench: %s\n", e.what());
    return 1;
  }
}
