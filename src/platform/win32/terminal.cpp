// The Windows form of terminal.h: the console's wide functions, its control handler for
// Ctrl-C and the window's close, and UTF-8 written as bytes.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <atomic>

#include "platform/terminal.h"
#include "platform/win32/wide.h"
#include "sync/mutex.h"

namespace seo5::terminal {

using win32::Utf8;
using win32::Wide;

std::vector<std::string> PrepareArguments(int argc, char** argv) {
  // The program's text is UTF-8: the console shows it as such, and the streams must not
  // turn "\n" into "\r\n" (output piped to a file or another program stays as on Linux).
  SetConsoleOutputCP(CP_UTF8);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return argc < 2 ? std::vector<std::string>() : std::vector<std::string>(argv + 1, argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(Utf8(wide[i]));
  LocalFree(wide);
  return args;
}

bool IsTerminal(std::FILE* stream) {
  // _isatty is true for any character device, the NUL device too; a console has a mode.
  auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

std::optional<std::string> ReadPassword(const std::string& prompt) {
  HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return std::nullopt;
  HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD saved = 0;
  if (!GetConsoleMode(in, &saved)) {
    CloseHandle(in);
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    return std::nullopt;
  }
  SetConsoleMode(in, (saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT |
                         ENABLE_PROCESSED_INPUT);
  auto write = [out](const std::wstring& text) {
    DWORD written = 0;
    if (out != INVALID_HANDLE_VALUE)
      WriteConsoleW(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  };
  write(Wide(prompt));
  std::wstring line;
  bool ended = false;
  for (;;) {
    wchar_t buffer[256];
    DWORD n = 0;
    if (!ReadConsoleW(in, buffer, 256, &n, nullptr) || n == 0) break;
    line.append(buffer, n);
    if (line.find(L'\n') != std::wstring::npos) {
      ended = true;
      break;
    }
  }
  SetConsoleMode(in, saved);
  write(L"\r\n");
  CloseHandle(in);
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  size_t end = line.find_first_of(L"\r\n");
  if (end != std::wstring::npos) line.resize(end);
  if (!ended && line.empty()) return std::nullopt;
  return Utf8(line);
}

// The system calls the handler on a thread it makes for each event. After the watch is
// destroyed a late event must not reach `on_stop` (whose flags are gone), and a handler
// may be waiting for the lock at that moment: so the state is never freed (one small
// object per watch, and a program has one watch).
struct StopRequests::State {
  Mutex mu;
  bool active GUARDED_BY(mu) = true;
  int count GUARDED_BY(mu) = 0;
  std::function<void(int count)> on_stop;
  HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
};

namespace {

std::atomic<StopRequests::State*>* g_state_slot() {
  static std::atomic<StopRequests::State*> slot{nullptr};
  return &slot;
}

BOOL WINAPI StopRequestsHandler(DWORD event) {
  StopRequests::State* state = g_state_slot()->load();
  if (!state) return FALSE;
  {
    MutexLock hold(&state->mu);
    if (!state->active) return FALSE;
    state->on_stop(++state->count);
  }
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    // The process ends as soon as this returns: hold it while the keyword in flight ends
    // and its upload is made, as far as the system's grace allows.
    WaitForSingleObject(state->ended, INFINITE);
  }
  return TRUE;
}

}  // namespace

StopRequests::StopRequests(std::function<void(int count)> on_stop) : state_(new State) {
  state_->on_stop = std::move(on_stop);
  g_state_slot()->store(state_);
  SetConsoleCtrlHandler(StopRequestsHandler, TRUE);
}

StopRequests::~StopRequests() {
  SetConsoleCtrlHandler(StopRequestsHandler, FALSE);
  {
    MutexLock hold(&state_->mu);
    state_->active = false;
  }
  g_state_slot()->store(nullptr);
  SetEvent(state_->ended);
}

}  // namespace seo5::terminal
