// Console: the command mailbox of the web console and the commands behind it.
//
// The front-end owns one Console for its main window, gives it the console Page and the
// Ui, and calls Tick(poller) once OpenWB has enabled the pollers: as soon as it learns
// that the page changed the poller's flag, and from each poller's timer as a safety net
// for a change it did not learn of.
// Everything else (which fields a poller looks at, what its command does) lives here and
// is written against Page and Ui only.
//
// Threading: UI thread only.
//
// Re-entrancy. Every Ui call that shows a box or handles events (Ui::MessageBox,
// ShowMessage, PumpUntil, RunBesideUi...) and every page read may run any poller's tick
// nested inside it. The rules that make this safe:
//   - A poller never re-enters its own command. While a poller's command runs (waiting
//     for its worker, or behind its message box) that poller's ticks leave the page
//     alone: a request the page raises meanwhile waits in the page, and the first tick
//     after the command has ended takes it. So a page that raises a flag again and again
//     gets one box of that poller at a time, never a stack of them.
//   - Other pollers' commands may run nested inside it, and the outer command goes on
//     when they have ended.
//   - Each command run keeps its own work table, so a nested run never touches the rows
//     of an outer one.
//   - Hold no reference into shared state across a call that may nest: read what you
//     need, then call.
//   - Network requests never run on the UI thread: a command hands them to a worker and
//     keeps handling events until it has ended (RunBesideUi), so the window stays
//     responsive while it waits.
// Failure: an error inside a command ends that command and is shown as a message; the
// pollers keep running.
// Stop: Stop() (the window is closing) ends every running command promptly, the batch
// commands included, which watch stop_flag(): their requests end within about a second,
// their waits unwind, and none of them writes to the page or shows a box afterwards.
// End of a command: once a flag command has ended (its message box closed included), the
// page is told so through its flag (Page::MarkCommandEnded), whatever the command wrote;
// for a batch command, by its handler when its run has ended (see BatchHandler).
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "console/page.h"
#include "platform/stop.h"
#include "platform/ui.h"

namespace seo5 {

// The eight pollers, in the order OpenWB enables them.
enum class Poller { kTmr1, kTmr2, kTmr3, kTmr4, kTmrSugZr, kTmr5, kTmrNxl, kTmr6 };
inline constexpr std::array<Poller, 8> kPollers = {
    Poller::kTmr1,     Poller::kTmr2, Poller::kTmr3,   Poller::kTmr4,
    Poller::kTmrSugZr, Poller::kTmr5, Poller::kTmrNxl, Poller::kTmr6};
// The pollers' timers. A flag raised by the page is normally taken at once, on the page's
// word (the front-end's flag events); the timers catch what that word misses.
inline constexpr int kPollerIntervalMs = 1000;

// What a poller looks for in the page: one table for the console's mailbox and the batch
// layer. Constants; any thread.
struct PollerFacts {
  const char* handler_name;         // its name in the diagnostic log
  const char* flag;                 // its mailbox flag; for kTmr6 the mode field
  std::vector<std::string> params;  // the parameter fields read with the flag
  bool batch;                       // its command is a batch handler (SetBatchHandler)
};
const PollerFacts& FactsOf(Poller poller);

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
  // A handler of tmr2, tmr3 or tmrsugzr tells the page itself when the run of a request
  // has ended (Page::MarkCommandEnded on its flag), since it may keep the request waiting
  // behind another run and return at once; the Console does not tell the page for it.
  using BatchHandler = std::function<void(Page& page, Ui& ui, const std::string& request)>;

  // Both outlive the Console.
  Console(Page& page, Ui& ui);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // One tick of `poller`: nothing while the page is busy, holds no request, or while this
  // poller's own command still runs (see Re-entrancy above); otherwise the request is
  // taken and its command run. A parameter field that is absent (or not an input field)
  // ends the request once its flag is taken: nothing else is read or written and no
  // message is shown, so a broken page cannot cause a loop of messages. An error inside
  // the command is shown as an error message box with its text. Writes one log line per
  // command run. UI thread; other pollers may tick nested inside it.
  void Tick(Poller poller);

  // Sets the command of a batch poller (kTmr2, kTmr3, kTmrSugZr, kTmr6); an empty handler
  // removes it. While a batch poller has no handler its tick leaves the page alone, so a
  // request waits in the page instead of being lost. Throws std::invalid_argument for any
  // other poller. UI thread.
  void SetBatchHandler(Poller poller, BatchHandler handler);

  // Ends every running command for good (see Stop above); later ticks do nothing. Call it
  // before the page's view goes away. UI thread.
  void Stop() { stop_.Stop(); }
  // The flag that every command's requests and waits watch; the batch handlers are built
  // on it and hand it to their workers and clients, so this one flag stops them all.
  // Lives as long as the Console.
  const StopFlag& stop_flag() const { return stop_; }

 private:
  void TickFlag(Poller poller);
  void TickMode();
  std::string RunCommand(Poller poller, const std::vector<std::string>& params);
  void Run(const char* handler_name, const std::function<std::string()>& command);

  Page& page_;
  Ui& ui_;
  StopFlag stop_;
  std::array<BatchHandler, kPollers.size()> batch_handlers_;
  // Per poller: its tick is running, so a nested tick of the same poller does nothing.
  // This also keeps the mode field, which stays set until its job has started, from
  // starting the job a second time.
  std::array<bool, kPollers.size()> running_{};
};

}  // namespace seo5
