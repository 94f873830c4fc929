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

#include <stddef.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace seo5::files {

// The absolute path of the running executable (/proc/self/exe), or empty when the
// system does not tell.
std::string ExecutablePath();

// The folder of the running executable, without a trailing "/"; "." when unknown.
std::string ExecutableDir();

// The folder part of `path`, without a trailing "/": "." for a bare name, "/" for a
// file in the root.
std::string FolderOf(const std::string& path);

// `dir` + "/" + `name`.
std::string JoinPath(const std::string& dir, const std::string& name);

// The path of the entry of `dir` whose name equals `name` ignoring ASCII letter case; an
// exact match wins over the others. nullopt when there is none or `dir` cannot be read.
std::optional<std::string> FindInFolder(const std::string& dir, const std::string& name);

// The names of the entries of the folder `dir` ("." and ".." left out); empty when it
// cannot be read.
std::vector<std::string> NamesInFolder(const std::string& dir);

// True when `path` names a regular file (after following links).
bool IsRegularFile(const std::string& path);

// Opens `path` for reading (close-on-exec, not inherited by child processes) when it names
// a regular file after following links; -1 for anything else. A FIFO or a device is never
// waited on: the open does not block, and what it opened is checked before a byte is read.
// Every file read by name goes through here. The result is a C runtime descriptor: the
// caller reads it with read() and closes it with close().
int OpenRegularFileForReading(const std::string& path);

// The whole content of the regular file `path`. nullopt when it cannot be read, is not a
// regular file, or holds more than `max_bytes` bytes (a file that grows while it is read
// counts as it ends up).
std::optional<std::string> ReadFile(const std::string& path, size_t max_bytes);

// What ReadPrivateFile found at a path.
enum class PrivateFileState {
  kRead,          // `bytes` holds the whole content
  kUnreadable,    // missing, not a regular file, unreadable or over the bound
  kOpenToOthers,  // other users may read it, or the group or others may change it
};
struct PrivateFile {
  PrivateFileState state = PrivateFileState::kUnreadable;
  std::string bytes;
};

// The whole content of the regular file `path`, which holds a secret (a password): like
// ReadFile, but a file that other users may read, or that the group or others may change,
// is refused before a byte of it is read. The group may read it. Nothing is waited on:
// a FIFO or a device is unreadable at once.
PrivateFile ReadPrivateFile(const std::string& path, size_t max_bytes);

// Makes `bytes` the whole content of the file `path`, so that a crash or a failure at any
// moment leaves either the old file (or none) or the complete new one, never a torn one:
// the bytes go into a temporary file in the same folder, are flushed to the disk, the
// temporary file is renamed over `path`, and the folder is flushed. A link at `path` is
// replaced, not followed. The new file gets `mode` (not reduced by the umask). On failure
// the temporary file is removed and `path` is as it was; the result says which happened.
bool WriteFileAtomically(const std::string& path, std::string_view bytes,
                         unsigned mode = 0644);

// Writes the file `path` as WriteFileAtomically does, its content coming in pieces: `fill`
// gets a function that appends a piece (false when it could not be written) and returns
// true when the content is complete and wanted. Anything else leaves `path` as it was and
// no temporary file behind.
using AppendToFile = std::function<bool(std::string_view piece)>;
bool WriteFileStreamed(const std::string& path, unsigned mode,
                       const std::function<bool(const AppendToFile& append)>& fill);

// Copies the regular file `from` to `to` as WriteFileAtomically writes (the old `to` or
// the whole copy, never a part), with the mode bits of `from`.
bool CopyFileAtomically(const std::string& from, const std::string& to);

// Removes the file `path`; true when no such file is there afterwards.
bool RemoveFile(const std::string& path);

// Creates the folder `path` and missing parents; true when it is a folder afterwards.
bool MakeFolder(const std::string& path);

// Puts the file `from` in the place of `to` in one step and flushes the folder: afterwards
// `to` is the former `from` (its content and mode) and `from` no longer exists. Both must
// be on the same file system (in practice: the same folder). On failure both are as they
// were.
bool ReplaceFile(const std::string& from, const std::string& to);

}  // namespace seo5::files
