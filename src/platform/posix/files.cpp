#include "platform/files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

namespace seo5::files {
namespace {

bool SameIgnoringAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// A rename is only durable once the folder that holds the entry has been flushed.
bool SyncFolder(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The rest of the open file `fd`; nullopt when reading fails or it holds more than
// `max_bytes` bytes. Leaves `fd` open.
std::optional<std::string> ReadToEnd(int fd, size_t max_bytes) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || bytes.size() + static_cast<size_t>(n) > max_bytes) return std::nullopt;
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace

std::string ExecutablePath() {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::string();
    // A result that fills the buffer may have been cut short: try again with more room.
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
    if (buffer.size() >= (1u << 20)) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

std::string ExecutableDir() { return FolderOf(ExecutablePath()); }

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::optional<std::string> FindInFolder(const std::string& dir, const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
  DIR* folder = opendir(dir.empty() ? "." : dir.c_str());
  if (folder == nullptr) return std::nullopt;
  std::optional<std::string> found;
  while (dirent* entry = readdir(folder)) {
    std::string entry_name = entry->d_name;
    if (entry_name == name) {
      found = entry_name;
      break;
    }
    if (!found && SameIgnoringAsciiCase(entry_name, name)) found = entry_name;
  }
  closedir(folder);
  if (!found) return std::nullopt;
  return JoinPath(dir, *found);
}

std::vector<std::string> NamesInFolder(const std::string& dir) {
  std::vector<std::string> names;
  DIR* folder = opendir(dir.empty() ? "." : dir.c_str());
  if (folder == nullptr) return names;
  while (dirent* entry = readdir(folder)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  closedir(folder);
  return names;
}

bool IsRegularFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

int OpenRegularFileForReading(const std::string& path) {
  // Without O_NONBLOCK the open of a FIFO waits for a writer, for ever if none comes.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info;
  int flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 ||
      fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::optional<std::string> ReadFile(const std::string& path, size_t max_bytes) {
  int fd = OpenRegularFileForReading(path);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> bytes = ReadToEnd(fd, max_bytes);
  close(fd);
  return bytes;
}

PrivateFile ReadPrivateFile(const std::string& path, size_t max_bytes) {
  PrivateFile file;
  int fd = OpenRegularFileForReading(path);
  if (fd < 0) return file;
  // The mode of what was opened, not of the name: the name may be changed meanwhile.
  struct stat info;
  if (fstat(fd, &info) != 0) {
    close(fd);
    return file;
  }
  if ((info.st_mode & (S_IRWXO | S_IWGRP)) != 0) {
    close(fd);
    file.state = PrivateFileState::kOpenToOthers;
    return file;
  }
  std::optional<std::string> bytes = ReadToEnd(fd, max_bytes);
  close(fd);
  if (!bytes) return file;
  file.state = PrivateFileState::kRead;
  file.bytes = std::move(*bytes);
  return file;
}

namespace {

// Writes a new file beside `path` through `fill` and puts it in place; see
// WriteFileAtomically.
bool ReplaceThroughTemporary(const std::string& path, unsigned mode,
                             const std::function<bool(int fd)>& fill) {
  if (path.empty() || path.back() == '/') return false;
  std::string dir = FolderOf(path);
  // The dot keeps the half-written file out of plain listings; mkstemp makes the name
  // unique, so two writers of the same file never share a temporary file.
  std::string temp = JoinPath(dir, "." + path.substr(path.rfind('/') + 1) + ".XXXXXX");
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fchmod(fd, static_cast<mode_t>(mode & 07777)) == 0 && fill(fd) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (ok) ok = rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    unlink(temp.c_str());
    return false;
  }
  // The new content is in place; a failed flush of the folder only risks losing the
  // rename on a power cut, which leaves the old file: still whole.
  SyncFolder(dir);
  return true;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes, unsigned mode) {
  return ReplaceThroughTemporary(path, mode, [bytes](int fd) { return WriteAll(fd, bytes); });
}

bool WriteFileStreamed(const std::string& path, unsigned mode,
                       const std::function<bool(const AppendToFile& append)>& fill) {
  return ReplaceThroughTemporary(path, mode, [&fill](int fd) {
    return fill([fd](std::string_view piece) { return WriteAll(fd, piece); });
  });
}

bool CopyFileAtomically(const std::string& from, const std::string& to) {
  int in = OpenRegularFileForReading(from);
  if (in < 0) return false;
  struct stat info;
  bool ok = fstat(in, &info) == 0 &&
            ReplaceThroughTemporary(to, info.st_mode & 07777, [in](int fd) {
              char buffer[65536];
              for (;;) {
                ssize_t n = read(in, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) return false;
                if (n == 0) return true;
                if (!WriteAll(fd, std::string_view(buffer, static_cast<size_t>(n)))) return false;
              }
            });
  close(in);
  return ok;
}

bool RemoveFile(const std::string& path) {
  if (unlink(path.c_str()) == 0) {
    SyncFolder(FolderOf(path));
    return true;
  }
  return errno == ENOENT;
}

bool MakeFolder(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  return std::filesystem::is_directory(path, error);
}

bool ReplaceFile(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) return false;
  // Whoever wrote `from` may not have flushed it; the rename must not overtake its content.
  int fd = OpenRegularFileForReading(from);
  if (fd < 0) return false;
  bool flushed = fsync(fd) == 0;
  close(fd);
  if (!flushed) return false;
  if (rename(from.c_str(), to.c_str()) != 0) return false;
  SyncFolder(FolderOf(to));
  if (FolderOf(from) != FolderOf(to)) SyncFolder(FolderOf(from));
  return true;
}

}  // namespace seo5::files
