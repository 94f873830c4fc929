// The restart that replaces the program's own executable: the running program leaves a
// new executable beside itself ("temp.tmp" for the branding's re-iconed copy,
// "upgrade.tmp" for a downloaded upgrade: the two never share a file), writes the restart
// script "$$Delme$$.bat" there naming that copy, ends, and the script puts the copy in
// place and starts it.
//
// The script is a POSIX shell script. It waits for the old process to end, at most
// SEO5_RESTART_WAIT seconds (60 when unset; tests make it short); if the old process
// is still running then, it changes nothing and starts nothing. Otherwise it renames the
// copy over the executable (one rename: a crash leaves the old program or the new one,
// never none) and starts the executable from its folder; without a copy the executable
// is left as it is and started again. It always deletes itself. Every path goes into it in single quotes, so folders whose names hold spaces,
// quotes or "$" are safe.
//
// The restart unwinds instead of ending the process from deep inside an event handler:
// the code that decides on it writes the script (RestartWithReplacement) and tells the
// front-end through RestartRequest; the front-end ends its windows and its event loop,
// and only then starts the script (StartRestartScript) and exits.
#pragma once

#include <functional>
#include <string>

namespace seo5 {

constexpr char kRestartScriptName[] = "$$Delme$$.bat";
constexpr char kReplacementName[] = "temp.tmp";
constexpr char kUpgradeName[] = "upgrade.tmp";

// Where the branding's copy waits for the restart: "temp.tmp" in the folder of `exe_path`.
std::string ReplacementPathFor(const std::string& exe_path);
// Where a downloaded upgrade waits for the restart: "upgrade.tmp" in that folder.
std::string UpgradePathFor(const std::string& exe_path);

// The short form of an existing path. Linux has no short names: the path itself when it
// names an existing file or folder, the empty text otherwise. (Where the result goes
// into a script, the script's writer quotes it.)
std::string ShortPathOf(const std::string& path);

// `text` as one word of a POSIX shell: in single quotes, each ' written as '\''.
std::string ShellQuote(const std::string& text);

// The restart script that puts `copy_path` in place of the program at the absolute path
// `exe_path`, running as the process `old_pid`.
std::string RestartScriptText(const std::string& exe_path, const std::string& copy_path,
                              long old_pid);

// Writes the restart script for this process beside `exe_path`, replacing an older one,
// to put `copy_path` (a file in the same folder) in place. False when it could not be
// written: then nothing is to be restarted and the caller goes on as if no restart had
// been asked for. Any thread.
bool RestartWithReplacement(const std::string& exe_path, const std::string& copy_path);

// What the next start does when an earlier restart was cut off (its script killed, the
// machine off) before the swap: the script and a copy left beside `exe_path`, and no
// script running. The copy was complete before its script was written, so the swap is
// finished: the copy the script names takes the executable's place, and the script goes.
// A copy without a script (cut off before the script was written) is an unfinished
// setup: the copy is removed. A script without a copy has done its work and only lost
// its last step: it is removed. So are the hidden temporary files of a copy, a download or
// a script whose writer was killed half-way (unless another copy of the program runs from
// the same file and may be writing them). Returns true when the executable was replaced, so that
// the caller runs the new program instead of itself. Call before anything else of the
// program runs; any thread.
bool FinishInterruptedRestart(const std::string& exe_path);

// The replacement of the executable that this process has under way. The upgrade and
// the branding each replace it through a copy of their own, but only one restart can
// follow: the one that comes second waits for a running download of the first, or stands
// back when the first has set up its restart (the branding then puts its icon into the
// upgrade's copy). Threading: UI thread only.
enum class ExeSwap {
  kNone,
  kUpgradeDownloading,  // the user agreed to an upgrade; its download runs
  kUpgradeReady,        // "upgrade.tmp" and the script are in place
  kBrandingReady,       // "temp.tmp" and the script are in place
};
ExeSwap CurrentExeSwap();
void SetExeSwap(ExeSwap swap);

// Starts the script that RestartWithReplacement wrote beside `exe_path`, detached, from
// the executable's folder, and returns at once. Called by the front-end once its windows
// are gone, just before the process exits. False when it could not be started: the copy
// then stays beside the unchanged executable. Any thread.
//
// The script is started at normal priority: it only sleeps while it waits, and the
// program it starts inherits its priority, which must not be the lowest.
bool StartRestartScript(const std::string& exe_path);

// Whether the program must end for its restart, and how the front-end is told.
// Threading: UI thread only.
class RestartRequest {
 public:
  // Marks the restart as due and calls the current listener (which ends whatever event
  // loop is running). Called after RestartWithReplacement succeeded.
  void Request() {
    pending_ = true;
    if (listener_) listener_();
  }
  bool pending() const { return pending_; }
  // The front-end's "end the current loop"; replaced as windows come and go.
  void SetListener(std::function<void()> listener) { listener_ = std::move(listener); }

 private:
  bool pending_ = false;
  std::function<void()> listener_;
};

}  // namespace seo5
