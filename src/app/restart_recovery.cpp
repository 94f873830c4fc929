// The start after a restart that was cut off before its swap (see restart.h).
#include <signal.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "app/restart.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/process.h"

namespace seo5 {
namespace {

void Note(const std::string& what) { Log("seo5: interrupted restart: " + what); }

// The process id on the script's "old=" line; 0 when there is none.
long OldProcessOf(const std::string& script) {
  size_t at = script.find("\nold=");
  if (at == std::string::npos) return 0;
  long pid = 0;
  for (size_t i = at + 5; i < script.size() && script[i] >= '0' && script[i] <= '9'; ++i) {
    pid = pid * 10 + (script[i] - '0');
    if (pid > 1'000'000'000) return 0;
  }
  return pid;
}

bool ProcessAlive(long pid) {
  if (pid <= 0) return false;
  if (kill(static_cast<pid_t>(pid), 0) != 0) return false;
  std::optional<std::string> stat =
      files::ReadFile("/proc/" + std::to_string(pid) + "/stat", 4096);
  size_t paren = stat ? stat->rfind(')') : std::string::npos;
  // A process that has ended but was not reaped yet counts as ended.
  return paren == std::string::npos || paren + 2 >= stat->size() || (*stat)[paren + 2] != 'Z';
}

// Whether `name` is one of the hidden temporary files the writer of `target` makes beside
// it: "." + target + "." + six random characters.
bool IsTemporaryOf(const std::string& name, const std::string& target) {
  const std::string prefix = "." + target + ".";
  return name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0;
}

// Removes what a writer killed half-way through a copy, the upgrade's download or the
// restart script left beside the executable: nothing else would ever remove it, and a
// download's may hold hundreds of megabytes. Another copy of the program that runs from
// the same file may be writing one right now: then they stay.
void RemoveHalfWrittenFiles(const std::string& exe_path) {
  if (process::IsProgramRunning(exe_path)) return;
  const std::string dir = files::FolderOf(exe_path);
  for (const std::string& name : files::NamesInFolder(dir)) {
    for (const char* target : {kReplacementName, kUpgradeName, kRestartScriptName}) {
      if (!IsTemporaryOf(name, target)) continue;
      std::string path = files::JoinPath(dir, name);
      Note("removing " + path + ", left half-written");
      files::RemoveFile(path);
    }
  }
}

}  // namespace

bool FinishInterruptedRestart(const std::string& exe_path) {
  if (exe_path.empty() || exe_path.front() != '/') return false;
  RemoveHalfWrittenFiles(exe_path);
  std::string script_path = files::JoinPath(files::FolderOf(exe_path), kRestartScriptName);
  const std::string copies[] = {ReplacementPathFor(exe_path), UpgradePathFor(exe_path)};
  std::optional<std::string> script = files::ReadFile(script_path, 64 * 1024);
  if (!script) {
    for (const std::string& copy : copies) {
      if (!files::IsRegularFile(copy)) continue;
      Note("removing " + copy + ", left without its restart script");
      files::RemoveFile(copy);
    }
    return false;
  }
  // A restart still under way is left to finish on its own.
  if (process::IsRunning({"/bin/sh", script_path}) || ProcessAlive(OldProcessOf(*script)))
    return false;
  bool replaced = false;
  for (const std::string& copy : copies) {
    if (!files::IsRegularFile(copy)) continue;
    if (!replaced && script->find("\ncopy=" + ShellQuote(copy) + "\n") != std::string::npos) {
      struct stat info;
      if (stat(copy.c_str(), &info) == 0) chmod(copy.c_str(), (info.st_mode & 07777) | S_IXUSR);
      replaced = files::ReplaceFile(copy, exe_path);
      Note(replaced ? "put " + copy + " in place" : "cannot put " + copy + " in place");
      if (replaced) continue;
    }
    files::RemoveFile(copy);
  }
  files::RemoveFile(script_path);
  return replaced;
}

}  // namespace seo5
