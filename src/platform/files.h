// Files: where the program's local files live, and the few whole-file operations the
// login window needs on them.
//
// The program keeps its local files ("config.dat", "style.dat", the "skins" folder) beside
// its executable, whatever the working directory, so that a copy in any folder works on
// its own files. Names inside a folder are matched without regard to letter case, as the
// files' first home (a Windows file system) did: "STYLE.DAT" written there is found here.
//
// Threading: every function may be called from any thread.
// Failure: nothing throws; failures come back as empty results or false.
#pragma once

#include <optional>
#include <string>

namespace seo5::files {

// The absolute path of the running executable (/proc/self/exe), or empty when the
// system does not tell.
std::string ExecutablePath();

// The folder of the running executable, without a trailing "/"; "." when unknown.
std::string ExecutableDir();

// `dir` + "/" + `name`.
std::string JoinPath(const std::string& dir, const std::string& name);

// The path of the entry of `dir` whose name equals `name` ignoring ASCII letter case; an
// exact match wins over the others. nullopt when there is none or `dir` cannot be read.
std::optional<std::string> FindInFolder(const std::string& dir, const std::string& name);

// True when `path` names a regular file (after following links).
bool IsRegularFile(const std::string& path);

}  // namespace seo5::files
