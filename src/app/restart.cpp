/*
 * Builds the restart that swaps the executable. The path helpers name the copies beside the
 * executable. RestartScriptText assembles a shell script from the quoted paths and this process's
 * id. RestartWithReplacement writes that script beside the executable, and StartRestartScript
 * later runs it detached. One file-scope value records which swap is under way.
 */
#include "app/restart.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/process.h"

namespace seo5 {

using files::FolderOf;

std::string ReplacementPathFor(const std::string& exe_path) {
  return files::JoinPath(FolderOf(exe_path), kReplacementName);
}

std::string UpgradePathFor(const std::string& exe_path) {
  return files::JoinPath(FolderOf(exe_path), kUpgradeName);
}

std::string ShortPathOf(const std::string& path) {
  struct stat info;
  // An empty path is refused before stat, so the result is empty for it just as for a missing
  // file.
  if (path.empty() || stat(path.c_str(), &info) != 0) return std::string();
  return path;
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    // Each quote closes the quoted word, adds an escaped quote and reopens the word: it's becomes
    // 'it'\''s'.
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  quoted += "'";
  return quoted;
}

std::string RestartScriptText(const std::string& exe_path, const std::string& copy_path,
                              long old_pid) {
  std::string dir = FolderOf(exe_path);
  std::string text;
  text += "#!/bin/sh\n";
  text += "# Puts the new program in place of the old one once the old one has ended, starts\n";
  text += "# it, and deletes this script. Written by the program just before it ended.\n";
  // Only these assignments carry outside text, each as one quoted word. The body below is a raw
  // literal that reads them inside double quotes, so nothing in a path is expanded again.
  text += "exe=" + ShellQuote(exe_path) + "\n";
  text += "dir=" + ShellQuote(dir) + "\n";
  text += "copy=" + ShellQuote(copy_path) + "\n";
  text += "script=" + ShellQuote(files::JoinPath(dir, kRestartScriptName)) + "\n";
  // The id is written bare, and the next start's recovery reads it back from this "old=" line.
  text += "old=" + std::to_string(old_pid) + "\n";
  text += R"sh(trap 'rm -f -- "$script"' EXIT
wait_max=${SEO5_RESTART_WAIT:-60}
case $wait_max in ''|*[!0-9]*) wait_max=60 ;; esac
# A process that has ended but not yet been reaped by its parent counts as ended.
running() {
  kill -0 "$old" 2>/dev/null || return 1
  state=$(sed -n 's/^.*) \(.\).*$/\1/p' "/proc/$old/stat" 2>/dev/null)
  [ "$state" != Z ]
}
waited=0
while running; do
  [ "$waited" -ge "$wait_max" ] && exit 1
  sleep 1
  waited=$((waited + 1))
done
# Without a copy, or when it cannot be put in place, the old program is started again.
if [ -f "$copy" ]; then
  chmod u+x -- "$copy" && mv -f -- "$copy" "$exe"
fi
cd -- "$dir" || exit 1
"$exe" </dev/null >/dev/null 2>&1 &
exit 0
)sh";
  return text;
}

bool RestartWithReplacement(const std::string& exe_path, const std::string& copy_path) {
  // A relative path is refused because the script changes into the folder and then starts the
  // executable by this path.
  if (exe_path.empty() || exe_path.front() != '/') return false;
  std::string script = files::JoinPath(FolderOf(exe_path), kRestartScriptName);
  // Mode 0700 lets the owner run the script, and the id is this process's, the one the script
  // waits for.
  return files::WriteFileAtomically(
      script, RestartScriptText(exe_path, copy_path, static_cast<long>(getpid())), 0700);
}

bool StartRestartScript(const std::string& exe_path) {
  std::string dir = FolderOf(exe_path);
  return process::StartDetached({"/bin/sh", files::JoinPath(dir, kRestartScriptName)}, dir,
                                process::Priority::kNormal);
}

namespace {
// Read and written without locking by the two functions below.
ExeSwap g_exe_swap = ExeSwap::kNone;
}  // namespace

ExeSwap CurrentExeSwap() { return g_exe_swap; }
void SetExeSwap(ExeSwap swap) { g_exe_swap = swap; }

}  // namespace seo5
