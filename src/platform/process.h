// Process: starting a program that outlives the one that starts it.
//
// Threading: any thread. The child is made with fork and exec, doing only system calls
// between them, so it is safe in a process that runs other threads (GTK, WebKit, curl).
// Failure: nothing throws; false when the program could not be started.
#pragma once

#include <string>
#include <vector>

namespace seo5::process {

enum class Priority {
  kNormal,  // as the caller's
  kLow,     // the lowest the system gives (nice 19): for work that must not compete
};

// Starts `argv` (argv[0] is the program's path; no search along PATH, no shell) in its
// own session with no terminal, no inherited descriptors other than /dev/null as its
// standard input and outputs, `working_dir` as its working directory and the caller's
// environment. Returns true once the program's image has been loaded; false when
// `argv` is empty, `working_dir` cannot be entered, or the program cannot be executed.
// Does not wait for the program and leaves no child to reap: it is adopted by init.
// A program started at kLow passes the low priority on to whatever it starts.
bool StartDetached(const std::vector<std::string>& argv, const std::string& working_dir,
                   Priority priority);

// True when a process of this user, other than the caller, runs with exactly `argv` as
// its command line (as StartDetached was given it). Reads /proc; false when it cannot.
bool IsRunning(const std::vector<std::string>& argv);

// True when a process of this user, other than the caller, runs the executable file at
// the absolute path `exe_path`. Reads /proc; false when it cannot.
bool IsProgramRunning(const std::string& exe_path);

}  // namespace seo5::process
