// The Windows form of process.h: CreateProcessW with no handles inherited and no console
// (DETACHED_PROCESS), in a process group of its own so that the caller's Ctrl-C does not
// reach it. A started program is nobody's child to reap on Windows: its handles are
// closed at once.
#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include "platform/process.h"
#include "platform/win32/wide.h"

namespace seo5::process {
namespace {

using win32::Utf8;
using win32::Wide;

// One argument quoted as the C runtime's parser (CommandLineToArgvW) reads it back.
std::wstring Quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  for (size_t i = 0;; ++i) {
    size_t backslashes = 0;
    while (i < arg.size() && arg[i] == L'\\') {
      ++backslashes;
      ++i;
    }
    if (i == arg.size()) {
      // Doubled, so that the closing quote stays a quote.
      out.append(backslashes * 2, L'\\');
      break;
    }
    if (arg[i] == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    out.push_back(arg[i]);
  }
  out.push_back(L'"');
  return out;
}

std::wstring CommandLine(const std::vector<std::string>& argv) {
  std::wstring line;
  for (const std::string& arg : argv) {
    if (!line.empty()) line.push_back(L' ');
    line += Quoted(Wide(arg));
  }
  return line;
}

using Query = LONG(WINAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);

Query NtQuery() {
  static const auto query = reinterpret_cast<Query>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
  return query;
}

// A UNICODE_STRING as the system lays it out on x64.
struct SystemText {
  USHORT length;  // bytes
  USHORT room;
  PWSTR text;
};

// The command line of `process` as the system keeps it: asked for directly (Windows 8.1
// and later), else read from the process's parameter block (older systems, and wine,
// which does not answer the direct question).
bool ReadCommandLine(HANDLE process, std::wstring& line) {
  Query query = NtQuery();
  if (!query) return false;
  constexpr ULONG kProcessCommandLineInformation = 60;
  std::vector<BYTE> buffer(4096);
  ULONG needed = 0;
  LONG status = query(process, kProcessCommandLineInformation, buffer.data(),
                      static_cast<ULONG>(buffer.size()), &needed);
  if (status != 0 && needed > buffer.size()) {
    buffer.resize(needed);
    status = query(process, kProcessCommandLineInformation, buffer.data(),
                   static_cast<ULONG>(buffer.size()), &needed);
  }
  if (status == 0) {
    const auto* text = reinterpret_cast<const SystemText*>(buffer.data());
    line.assign(text->text, text->length / sizeof(wchar_t));
    return true;
  }
  // PROCESS_BASIC_INFORMATION: the second pointer is the PEB; the PEB holds the
  // parameters' address at 0x20, the parameters the command line at 0x70 (x64 layouts).
  PVOID basic[6] = {};
  if (query(process, 0, basic, sizeof basic, &needed) != 0 || !basic[1]) return false;
  PVOID parameters = nullptr;
  SystemText text{};
  SIZE_T got = 0;
  if (!ReadProcessMemory(process, static_cast<BYTE*>(basic[1]) + 0x20, &parameters,
                         sizeof parameters, &got) ||
      !ReadProcessMemory(process, static_cast<BYTE*>(parameters) + 0x70, &text, sizeof text,
                         &got))
    return false;
  line.assign(text.length / sizeof(wchar_t), L'\0');
  return text.length == 0 ||
         ReadProcessMemory(process, text.text, line.data(), text.length, &got);
}

// The command line of process `pid` split into its arguments; false when it cannot be
// read (another user's process, or one that has ended).
bool ReadArguments(DWORD pid, std::vector<std::string>& args) {
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  if (!process) return false;
  std::wstring text;
  bool read = ReadCommandLine(process, text);
  CloseHandle(process);
  if (!read) return false;
  int count = 0;
  LPWSTR* parts = CommandLineToArgvW(text.c_str(), &count);
  if (!parts) return false;
  args.clear();
  for (int i = 0; i < count; ++i) args.push_back(Utf8(parts[i]));
  LocalFree(parts);
  return true;
}

}  // namespace

bool StartDetached(const std::vector<std::string>& argv, const std::string& working_dir,
                   Priority priority) {
  if (argv.empty() || argv[0].empty()) return false;
  std::wstring program = Wide(argv[0]);
  std::wstring line = CommandLine(argv);  // CreateProcessW may write into it
  std::wstring dir = Wide(working_dir.empty() ? "." : working_dir);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // The idle class is what the programs this one starts inherit too.
  DWORD flags = DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT |
                (priority == Priority::kLow ? IDLE_PRIORITY_CLASS : 0);
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, flags, nullptr,
                      dir.c_str(), &startup, &info))
    return false;
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return true;
}

bool IsRunning(const std::vector<std::string>& argv) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  bool found = false;
  const DWORD self = GetCurrentProcessId();
  std::vector<std::string> args;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !found;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == self || entry.th32ProcessID == 0) continue;
    found = ReadArguments(entry.th32ProcessID, args) && args == argv;
  }
  CloseHandle(snapshot);
  return found;
}

}  // namespace seo5::process
