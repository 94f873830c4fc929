#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>

extern char** environ;

namespace seo5::process {
namespace {

// Runs in the grandchild, between fork and exec: system calls only. Reports errno on
// `report` (closed by exec on success) and never returns.
[[noreturn]] void ExecInChild(char* const* argv, const char* dir, Priority priority, int report) {
  int error = 0;
  if (setsid() < 0) error = errno;
  if (!error && chdir(dir) != 0) error = errno;
  if (!error && priority == Priority::kLow) setpriority(PRIO_PROCESS, 0, 19);
  if (!error) {
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd < 0) {
      error = errno;
    } else {
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
      // Every other descriptor of the caller (sockets, the display connection) stays
      // behind; the report pipe closes itself at exec.
      for (int fd = 3; fd < 1024; ++fd)
        if (fd != report) close(fd);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      signal(SIGPIPE, SIG_DFL);
      execve(argv[0], argv, environ);
      error = errno;
    }
  }
  ssize_t ignored = write(report, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

}  // namespace

bool StartDetached(const std::vector<std::string>& argv, const std::string& working_dir,
                   Priority priority) {
  if (argv.empty() || argv[0].empty()) return false;
  // Everything the children need is built before fork: after it, only system calls.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const char* dir = working_dir.empty() ? "." : working_dir.c_str();

  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
  pid_t middle = fork();
  if (middle < 0) {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return false;
  }
  if (middle == 0) {
    // The middle child only forks the program and leaves, so the program is nobody's
    // child here and no zombie waits for us to reap it.
    close(pipe_fds[0]);
    pid_t program = fork();
    if (program == 0) ExecInChild(args.data(), dir, priority, pipe_fds[1]);
    if (program < 0) {
      int error = errno;
      ssize_t ignored = write(pipe_fds[1], &error, sizeof error);
      (void)ignored;
    }
    _exit(0);
  }
  close(pipe_fds[1]);
  int status = 0;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  // The pipe reaches end of file when the program's exec succeeded (close-on-exec) or
  // when it wrote its error and left.
  int error = 0;
  ssize_t n;
  do {
    n = read(pipe_fds[0], &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  close(pipe_fds[0]);
  return n == 0;
}

namespace {

// Whether `matches` holds for the /proc folder of a process other than the caller.
bool AnyOtherProcess(const std::function<bool(const std::filesystem::path& proc)>& matches) {
  std::error_code error;
  std::filesystem::directory_iterator it("/proc", error), end;
  if (error) return false;
  const std::string self = std::to_string(getpid());
  for (; it != end; it.increment(error)) {
    if (error) return false;
    std::string pid = it->path().filename().string();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid == self)
      continue;
    if (matches(it->path())) return true;
  }
  return false;
}

}  // namespace

bool IsRunning(const std::vector<std::string>& argv) {
  std::string wanted;
  for (const std::string& arg : argv) wanted += arg + '\0';
  return AnyOtherProcess([&wanted](const std::filesystem::path& proc) {
    std::ifstream in(proc / "cmdline", std::ios::binary);
    std::string cmdline(wanted.size() + 1, '\0');
    in.read(cmdline.data(), static_cast<std::streamsize>(cmdline.size()));
    return static_cast<size_t>(in.gcount()) == wanted.size() &&
           cmdline.compare(0, wanted.size(), wanted) == 0;
  });
}

bool IsProgramRunning(const std::string& exe_path) {
  return AnyOtherProcess([&exe_path](const std::filesystem::path& proc) {
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink(proc / "exe", error);
    return !error && exe == exe_path;
  });
}

}  // namespace seo5::process
