// Terminal: what a command-line program needs of the console it runs in, the same on
// every system: its arguments and output as UTF-8, whether a stream is a terminal, a
// password asked without echo, and the user's "stop" (Ctrl-C, SIGTERM, the console
// window closed).
//
// Threading: PrepareArguments once at the start of main, before other threads; the rest
// from any thread.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace seo5::terminal {

// Sets the standard streams up for UTF-8 text written as bytes (on Windows: the console's
// output code page to UTF-8 and the streams binary, so "\n" stays one byte) and returns
// the program's arguments after argv[0] as UTF-8 (on Windows taken from the wide command
// line: the narrow argv holds "?" for every character outside the ANSI code page).
std::vector<std::string> PrepareArguments(int argc, char** argv);

// True when `stream` writes to a terminal (a console window on Windows).
bool IsTerminal(std::FILE* stream);

// Prints `prompt` on the terminal and reads one line from it without echoing it: the
// line as UTF-8 without its line break. nullopt when there is no terminal to ask on (or
// it ends before anything was typed).
std::optional<std::string> ReadPassword(const std::string& prompt);

// Watches for the user's requests to stop for the life of the object: Ctrl-C and SIGTERM
// on POSIX systems; Ctrl-C, Ctrl-Break, the console window closed, log-off and shut-down
// on Windows. `on_stop` gets 1 for the first request, 2 for the second and so on; it runs
// on a thread of the watch's own (never in a signal handler), so it may set StopFlags and
// print. When the console is closed, Windows ends the process once the handler returns:
// the watch holds it until the object is destroyed (the work has ended) or the system's
// grace of some seconds runs out.
//
// Construct before any other thread starts (POSIX threads inherit the blocked signals
// from their creator); one watch at a time.
class StopRequests {
 public:
  explicit StopRequests(std::function<void(int count)> on_stop);
  ~StopRequests();
  StopRequests(const StopRequests&) = delete;
  StopRequests& operator=(const StopRequests&) = delete;

  // What each system keeps for the watch; opaque to callers.
  struct State;

 private:
  State* state_;
};

}  // namespace seo5::terminal
