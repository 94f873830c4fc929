#include "console/console.h"

#include <exception>
#include <optional>
#include <stdexcept>

#include "console/dropdown_command.h"
#include "console/mailbox.h"
#include "console/messages.h"
#include "console/natural_rank_command.h"
#include "console/site_rank_command.h"
#include "console/statistics_command.h"
#include "text/gbk.h"

namespace seo5 {

// In the order of Poller.
const PollerFacts& FactsOf(Poller poller) {
  static const std::array<PollerFacts, kPollers.size()> kFacts = {{
      {"tmr1Timer", "sb", {"sokey"}, false},
      {"tmr2Timer", "Gx_ZiRan", {"Id"}, true},
      {"tmr3Timer", "Gx_Xg", {"Id"}, true},
      {"tmr4Timer", "szs", {"FirstPM", "zhishu"}, false},
      {"tmrsugzrTimer", "Gx_SugZiRan", {"Id"}, true},
      {"tmr5Timer", "sugsb", {"sugsokey", "sugurl"}, false},
      {"tmrNXLTimer", "nxlsb", {"nxlkey"}, false},
      {"tmr6Timer", "ExeType", {}, true},
  }};
  return kFacts[static_cast<size_t>(poller)];
}

Console::Console(Page& page, Ui& ui) : page_(page), ui_(ui) {}

void Console::SetBatchHandler(Poller poller, BatchHandler handler) {
  if (!FactsOf(poller).batch) throw std::invalid_argument("not a batch poller");
  batch_handlers_[static_cast<size_t>(poller)] = std::move(handler);
}

void Console::Tick(Poller poller) {
  if (stop_.stopped()) return;
  bool& running = running_[static_cast<size_t>(poller)];
  if (running) return;  // the request waits in the page until this run has ended
  running = true;
  struct Ended {
    bool& running;
    ~Ended() { running = false; }
  } ended{running};
  if (poller == Poller::kTmr6)
    TickMode();
  else
    TickFlag(poller);
}

void Console::TickFlag(Poller poller) {
  const PollerFacts& mailbox = FactsOf(poller);
  if (mailbox.batch && !batch_handlers_[static_cast<size_t>(poller)]) return;
  std::optional<Page::TakenFlag> request = TakeRequest(page_, mailbox.flag, mailbox.params);
  if (!request) return;
  if (!request->all_params_present) {
    LogLine(std::string(mailbox.handler_name) + ": request dropped, a parameter field is missing");
  } else {
    std::vector<std::string> params;
    for (const GbkText& p : request->params) params.push_back(p.bytes);
    Run(mailbox.handler_name, [&] { return RunCommand(poller, params); });
    // A batch command tells the page itself once its run has ended, which may be long
    // after this tick when the request had to wait behind another run.
    if (mailbox.batch) return;
  }
  if (!stop_.stopped()) page_.MarkCommandEnded(mailbox.flag);
}

void Console::TickMode() {
  const PollerFacts& mailbox = FactsOf(Poller::kTmr6);
  BatchHandler handler = batch_handlers_[static_cast<size_t>(Poller::kTmr6)];
  if (!handler) return;
  std::optional<std::string> mode = PeekModeRequest(page_, mailbox.flag);
  if (!mode) return;
  // The handler logs which job the mode ran, and how it ended, or that it ran none.
  Run(mailbox.handler_name, [&] {
    handler(page_, ui_, *mode);
    return "mode request '" + GbkToUtf8(*mode) + "' done";
  });
}

std::string Console::RunCommand(Poller poller, const std::vector<std::string>& params) {
  switch (poller) {
    case Poller::kTmr1:
      return RunNaturalRankQuery(page_, ui_, stop_, params[0]);
    case Poller::kTmr4:
      return RunKeywordStatistics(page_, params[0], params[1]);
    case Poller::kTmr5:
      return RunSuggestionSiteRank(page_, ui_, stop_, params[0], params[1]);
    case Poller::kTmrNxl:
      return RunDropdownDisplay(ui_, stop_, params[0]);
    case Poller::kTmr2:
    case Poller::kTmr3:
    case Poller::kTmrSugZr: {
      // A copy: the handler may replace itself while it runs.
      BatchHandler handler = batch_handlers_[static_cast<size_t>(poller)];
      if (!handler) {
        if (!stop_.stopped()) page_.MarkCommandEnded(FactsOf(poller).flag);
        return "request dropped, no batch command";
      }
      handler(page_, ui_, params[0]);
      return "batch request handed over";
    }
    case Poller::kTmr6:
      break;
  }
  return "no command";
}

void Console::Run(const char* handler_name, const std::function<std::string()>& command) {
  std::string name = handler_name;
  std::optional<std::string> error;
  try {
    LogLine(name + ": " + command());
  } catch (const std::exception& thrown) {
    error = thrown.what();
  } catch (...) {
    error = Gbk("未知错误");
  }
  if (!error) return;
  LogLine(name + ": failed: " + GbkToUtf8(*error));
  // The window is closing: a box now would hold the process open.
  if (stop_.stopped()) return;
  // Shown after the handler, not inside it: the box pumps events and pollers may nest.
  ShowError(ui_, GbkText(*error));
}

}  // namespace seo5
