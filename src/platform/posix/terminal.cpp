/*
 * POSIX form of terminal.h: arguments are copied unchanged, the password is read from /dev/tty
 * with echo off, and stop requests come as SIGINT and SIGTERM. The constructor blocks those
 * signals before starting a thread that collects them with sigwait; the destructor ends that
 * thread before restoring the old mask.
 */
#include "platform/terminal.h"

#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <thread>

namespace seo5::terminal {

std::vector<std::string> PrepareArguments(int argc, char** argv) {
  // With only the program's name (argc 1) the list is empty.
  if (argc < 2) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

std::optional<std::string> ReadPassword(const std::string& prompt) {
  std::FILE* tty = std::fopen("/dev/tty", "r+");
  if (!tty) return std::nullopt;
  int fd = fileno(tty);
  termios saved{};
  bool restore = tcgetattr(fd, &saved) == 0;
  if (restore) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH also drops anything typed before the prompt.
    tcsetattr(fd, TCSAFLUSH, &quiet);
  }
  std::fputs(prompt.c_str(), tty);
  std::fflush(tty);
  std::string password;
  int c;
  while ((c = std::fgetc(tty)) != EOF && c != '\n') password += static_cast<char>(c);
  if (restore) tcsetattr(fd, TCSAFLUSH, &saved);
  std::fputs("\n", tty);
  std::fclose(tty);
  // An empty line returns an empty string; only end of input with nothing typed gives nullopt.
  if (c == EOF && password.empty()) return std::nullopt;
  return password;
}

// The signals are blocked in every thread and taken by sigwait on a thread of their own;
// SIGUSR1 is ours, to end that thread.
struct StopRequests::State {
  sigset_t set;
  sigset_t old;
  std::thread thread;
};

StopRequests::StopRequests(std::function<void(int count)> on_stop) : state_(new State) {
  sigemptyset(&state_->set);
  sigaddset(&state_->set, SIGINT);
  sigaddset(&state_->set, SIGTERM);
  sigaddset(&state_->set, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &state_->set, &state_->old);
  state_->thread = std::thread([state = state_, on_stop = std::move(on_stop)] {
    int count = 0;
    for (;;) {
      int signal = 0;
      if (sigwait(&state->set, &signal) != 0 || signal == SIGUSR1) return;
      on_stop(++count);
    }
  });
}

StopRequests::~StopRequests() {
  // The thread inherited SIGUSR1 blocked, so sigwait takes it and the loop returns; join comes
  // before delete, which keeps the captured pointer valid.
  pthread_kill(state_->thread.native_handle(), SIGUSR1);
  state_->thread.join();
  pthread_sigmask(SIG_SETMASK, &state_->old, nullptr);
  delete state_;
}

}  // namespace seo5::terminal
