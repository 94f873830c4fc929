// Console: the command mailbox of the web console and the commands behind it.
//
// The front-end owns one Console for its main window, gives it the console Page and the
// Ui, and calls Tick(poller) from each poller's 100 ms timer once OpenWB has enabled them.
// Everything else (which fields a poller looks at, what its command does) lives here and
// is written against Page and Ui only.
//
// Threading: UI thread only. A tick may run nested inside another (a command that pumps
// events lets every poller tick meanwhile); each command run keeps its own work table.
// Failure: an error inside a command ends that command and is shown as a message; the
// pollers keep running.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "console/page.h"
#include "platform/ui.h"

namespace seo5 {

// The eight pollers, in the order OpenWB enables them.
enum class Poller { kTmr1, kTmr2, kTmr3, kTmr4, kTmrSugZr, kTmr5, kTmrNxl, kTmr6 };
inline constexpr std::array<Poller, 8> kPollers = {
    Poller::kTmr1,     Poller::kTmr2, Poller::kTmr3,   Poller::kTmr4,
    Poller::kTmrSugZr, Poller::kTmr5, Poller::kTmrNxl, Poller::kTmr6};
inline constexpr int kPollerIntervalMs = 100;

// The console address for the logged-in session: the server URL, "index.asp", the user
// name, password hash and user type "V5" each sealed with EnvelopeEncrypt (hex, so no
// URL escaping), and a fresh time token. Any thread; reads the session values.
std::string ConsoleUrl();

class Console {
 public:
  // A batch command behind one of the batch pollers, filled in by the batch layer.
  // `request` is the value of "Id" for tmr2, tmr3 and tmrsugzr (their flag is already
  // taken), and the value of the mode field "ExeType" for tmr6 (still set: the handler
  // resets it to "0" once its job has started). Runs on the UI thread inside Tick; may
  // pump events (pollers then tick nested) and may throw (shown like any command error).
  using BatchHandler = std::function<void(Page& page, Ui& ui, const std::string& request)>;

  // Both outlive the Console.
  Console(Page& page, Ui& ui);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // One tick of `poller`: nothing while the page is busy or holds no request; otherwise
  // the request is taken and its command run. A parameter field that is absent (or not
  // an input field) ends the request once its flag is taken: nothing else is read or
  // written and no message is shown, so a broken page cannot cause a loop of messages.
  // An error inside the command is shown as an error message box with its text. Writes
  // one log line per command run. UI thread; may nest (a command that pumps events lets
  // every poller tick meanwhile); each run keeps its own work table.
  void Tick(Poller poller);

  // Sets the command of a batch poller (kTmr2, kTmr3, kTmrSugZr, kTmr6); an empty handler
  // removes it. While a batch poller has no handler its tick leaves the page alone, so a
  // request waits in the page instead of being lost. Throws std::invalid_argument for any
  // other poller. UI thread.
  void SetBatchHandler(Poller poller, BatchHandler handler);

 private:
  void TickFlag(Poller poller);
  void TickMode();
  std::string RunCommand(Poller poller, const std::vector<std::string>& params);
  void Run(const char* handler_name, const std::function<std::string()>& command);

  Page& page_;
  Ui& ui_;
  std::array<BatchHandler, kPollers.size()> batch_handlers_;
  // The mode field stays set until its job has started: a nested tick meanwhile must not
  // start the job a second time.
  bool mode_request_running_ = false;
};

}  // namespace seo5
