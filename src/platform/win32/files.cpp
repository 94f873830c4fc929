// The Windows form of files.h. Paths are UTF-8 in the program and UTF-16 at the system's
// edge; "/" and "\" both separate folders. Files are replaced the Windows way: the new
// content is flushed (FlushFileBuffers) and moved over the old name with
// MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH), which returns only once
// the move is on the disk. A mode without bits for group and others (0600) becomes an
// access list that lets in the current user alone, inheriting nothing from the folder.
#include <windows.h>
#include <aclapi.h>
#include <fcntl.h>
#include <io.h>

// windows.h renames ReplaceFile to ReplaceFileW; ours is seo5::files::ReplaceFile.
#undef ReplaceFile

#include <atomic>
#include <filesystem>
#include <vector>

#include "platform/files.h"
#include "platform/win32/wide.h"

namespace seo5::files {
namespace {

using win32::Utf8;
using win32::Wide;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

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

// Closes a handle when it goes out of scope.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (ok()) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool ok() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE get() const { return h_; }
  // Closes now; false when closing failed (a write the system could not finish).
  bool Close() {
    HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return h != INVALID_HANDLE_VALUE && CloseHandle(h) != 0;
  }

 private:
  HANDLE h_;
};

bool WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 20));
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

// A security descriptor whose access list admits the current user alone and inherits
// nothing from the folder: what mode 0600 is on a POSIX system.
class UserOnly {
 public:
  UserOnly() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user_.resize(size);
    bool have_user = size > 0 && GetTokenInformation(token, TokenUser, user_.data(), size, &size);
    CloseHandle(token);
    if (!have_user) return;
    PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
    acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid));
    auto* acl = reinterpret_cast<ACL*>(acl_.data());
    ok_ = InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) &&
          AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid) &&
          InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
          SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) &&
          SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
  }
  bool ok() const { return ok_; }
  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

 private:
  bool ok_ = false;
  std::vector<BYTE> user_;  // TOKEN_USER, whose SID the access list points into
  std::vector<BYTE> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
};

bool IsUserOnly(unsigned mode) { return (mode & 077) == 0; }

// Whether the open file's access list is one of its own (not inherited): how a file
// written with a user-only mode is known again when it is copied.
bool HasOwnAccessList(HANDLE file) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                      nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  bool own = GetSecurityDescriptorControl(descriptor, &control, &revision) &&
             (control & SE_DACL_PROTECTED) != 0;
  LocalFree(descriptor);
  return own;
}

std::string BaseName(const std::string& path) {
  size_t at = path.size();
  while (at > 0 && !IsSeparator(path[at - 1])) --at;
  return path.substr(at);
}

// Writes a new file beside `path` through `fill` and puts it in place; see
// WriteFileAtomically.
template <typename Fill>
bool ReplaceThroughTemporary(const std::string& path, unsigned mode, const Fill& fill) {
  if (path.empty() || IsSeparator(path.back())) return false;
  static std::atomic<unsigned> counter{0};
  UserOnly user_only;
  if (IsUserOnly(mode) && !user_only.ok()) return false;
  SECURITY_ATTRIBUTES* security = IsUserOnly(mode) ? user_only.attributes() : nullptr;
  // CREATE_NEW and a name of this process and call: two writers of the same file never
  // share a temporary file.
  std::wstring temp;
  HANDLE created = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && created == INVALID_HANDLE_VALUE; ++attempt) {
    std::string suffix = "." + std::to_string(GetCurrentProcessId()) + "-" +
                         std::to_string(counter.fetch_add(1)) + "-" +
                         std::to_string(GetTickCount64() % 100000);
    temp = Wide(JoinPath(FolderOf(path), "." + BaseName(path) + suffix));
    created = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, security, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
        GetLastError() != ERROR_ALREADY_EXISTS)
      return false;
  }
  Handle file(created);
  if (!file.ok()) return false;
  bool ok = fill(file.get()) && FlushFileBuffers(file.get());
  ok = file.Close() && ok;
  if (ok)
    ok = MoveFileExW(temp.c_str(), Wide(path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  if (!ok) {
    DeleteFileW(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

std::string ExecutablePath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::string();
    // A result that fills the buffer was cut short: try again with more room.
    if (n < buffer.size()) return Utf8(std::wstring_view(buffer.data(), n));
    if (buffer.size() >= 32768) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

std::string ExecutableDir() { return FolderOf(ExecutablePath()); }

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  if (slash == 0) return path.substr(0, 1);
  if (slash == 2 && path[1] == ':') return path.substr(0, 3);  // "C:\"
  return path.substr(0, slash);
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (IsSeparator(dir.back())) return dir + name;
  return dir + "/" + name;
}

std::optional<std::string> FindInFolder(const std::string& dir, const std::string& name) {
  if (name.empty() || name.find_first_of("/\\") != std::string::npos) return std::nullopt;
  std::wstring pattern = Wide(JoinPath(dir.empty() ? "." : dir, "*"));
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW(pattern.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<std::string> found;
  do {
    std::string entry_name = Utf8(entry.cFileName);
    if (entry_name == name) {
      found = entry_name;
      break;
    }
    if (!found && SameIgnoringAsciiCase(entry_name, name)) found = entry_name;
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  if (!found) return std::nullopt;
  return JoinPath(dir, *found);
}

bool IsRegularFile(const std::string& path) {
  // Opening (not the attributes of the name) follows a link to what it points at.
  Handle file(CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE |
                          FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  return file.ok() && GetFileType(file.get()) == FILE_TYPE_DISK &&
         GetFileInformationByHandle(file.get(), &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

int OpenRegularFileForReading(const std::string& path) {
  // Opening a named pipe does not wait (a busy one fails), and the handle is not
  // inherited: what close-on-exec is elsewhere. A folder does not open without
  // FILE_FLAG_BACKUP_SEMANTICS; a device or a pipe is not of FILE_TYPE_DISK.
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return -1;
  }
  // Without _O_TEXT the descriptor reads bytes as they are; it owns the handle from here.
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_NOINHERIT);
  if (fd < 0) CloseHandle(file);
  return fd;
}

std::optional<std::string> ReadFile(const std::string& path, size_t max_bytes) {
  Handle file(CreateFileW(Wide(path).c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  // A folder does not open without FILE_FLAG_BACKUP_SEMANTICS; a device is not a file.
  if (!file.ok() || GetFileType(file.get()) != FILE_TYPE_DISK) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr)) return std::nullopt;
    if (n == 0) break;
    if (bytes.size() + n > max_bytes) return std::nullopt;
    bytes.append(buffer, n);
  }
  return bytes;
}

PrivateFile ReadPrivateFile(const std::string& path, size_t max_bytes) {
  // Windows has no mode bits to check. What 0600 means here is an access list that lets
  // in the user alone (see UserOnly); files made by other programs seldom carry one, and
  // an access list that also admits the administrators or the system is no sign of a
  // shared secret, so none is refused for its access list: the file is read as it is.
  PrivateFile file;
  std::optional<std::string> bytes = ReadFile(path, max_bytes);
  if (!bytes) return file;
  file.state = PrivateFileState::kRead;
  file.bytes = std::move(*bytes);
  return file;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, unsigned mode) {
  return ReplaceThroughTemporary(path, mode, [bytes](HANDLE file) { return WriteAll(file, bytes); });
}

bool WriteFileStreamed(const std::string& path, unsigned mode,
                       const std::function<bool(const AppendToFile& append)>& fill) {
  return ReplaceThroughTemporary(path, mode, [&fill](HANDLE file) {
    return fill([file](std::string_view piece) { return WriteAll(file, piece); });
  });
}

bool CopyFileAtomically(const std::string& from, const std::string& to) {
  Handle in(CreateFileW(Wide(from).c_str(), GENERIC_READ | READ_CONTROL,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!in.ok() || GetFileType(in.get()) != FILE_TYPE_DISK) return false;
  unsigned mode = HasOwnAccessList(in.get()) ? 0600 : 0644;
  return ReplaceThroughTemporary(to, mode, [&in](HANDLE file) {
    char buffer[65536];
    for (;;) {
      DWORD n = 0;
      if (!::ReadFile(in.get(), buffer, sizeof buffer, &n, nullptr)) return false;
      if (n == 0) return true;
      if (!WriteAll(file, std::string_view(buffer, n))) return false;
    }
  });
}

bool RemoveFile(const std::string& path) {
  if (DeleteFileW(Wide(path).c_str())) return true;
  DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool MakeFolder(const std::string& path) {
  std::error_code error;
  std::filesystem::path folder(Wide(path));
  std::filesystem::create_directories(folder, error);
  return std::filesystem::is_directory(folder, error);
}

bool ReplaceFile(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) return false;
  {
    // Whoever wrote `from` may not have flushed it; the move must not overtake its content.
    Handle file(CreateFileW(Wide(from).c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.ok() || !FlushFileBuffers(file.get())) return false;
  }
  return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace seo5::files
