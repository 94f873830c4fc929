#include "batch/account_update.h"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

#include "console/messages.h"
#include "platform/beside_ui.h"
#include "platform/progress.h"
#include "platform/ui_inbox.h"
#include "search/pattern.h"
#include "text/fields.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

constexpr std::chrono::milliseconds kPauseBeforeKeyword{10};

// The few character references a table cell shows its text with; the keyword and the
// site are searched for as the user sees them ("A&amp;B" is the keyword "A&B").
std::string DecodeReferences(const std::string& text) {
  static const struct {
    const char* ref;
    char c;
  } kRefs[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'},
               {"&#39;", '\''}, {"&#039;", '\''}, {"&nbsp;", ' '}};
  std::string out;
  for (size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == '&') {
      for (const auto& r : kRefs) {
        if (text.compare(i, std::char_traits<char>::length(r.ref), r.ref) == 0) {
          out += r.c;
          i += std::char_traits<char>::length(r.ref);
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

std::string CellText(const std::string& inner_html) {
  return Trim(DecodeReferences(StripTags(inner_html)));
}

// The account-wide job of one mode number (ThreadUpdateBDZR with its Mode). Lives for one
// job, on the UI thread.
class ThreadUpdateBDZR {
 public:
  ThreadUpdateBDZR(Page& page, Ui& ui, const StopFlag& stop, const AccountNetwork& network,
                   const PacingPolicy& policy, int mode)
      : Mode(mode), page_(page), ui_(ui), stop_(stop), network_(network), policy_(policy),
        inbox_(ui) {}

  // Runs the job that Mode selects; modes other than 1 to 4 run none.
  void Execute() {
    switch (Mode) {
      case 1: return UpdateCheckedRows(1);
      case 2: return UpdateAllKeywords(1);
      case 3: return UpdateCheckedRows(2);
      case 4: return UpdateAllKeywords(2);
      default: LogLine("tmr6Timer: mode " + std::to_string(Mode) + " runs no job");
    }
  }

  const int Mode;

 private:
  // Why a job ended before its final call.
  void Abandon(const std::string& why) {
    LogLine("tmr6Timer: job of mode " + std::to_string(Mode) + " ended: " + why);
  }

  bool stopped() const { return stop_.stopped(); }

  void Call(const char* function, const std::vector<Page::ScriptArg>& args) {
    if (!stopped()) page_.CallPageFunction(function, args);
  }
  void Progress(int total, int index, const std::string& keyword, const std::string& site,
                int finished) {
    Call("sProcessMessageMsgTxt", {total, index, keyword, site, finished});
  }

  // A keyword row from row 5 on: its check box is in its first cell. nullopt (job ends)
  // for a row without one.
  static std::optional<bool> Ticked(const Page::TableRow& row) {
    if (row.cells.empty() || !row.has_check_box) return std::nullopt;
    return row.checked;
  }

  void UpdateCheckedRows(int type) {
    std::vector<Page::TableRow> rows = page_.TableRows(kKeywordTable);
    int total = 0;
    for (size_t i = kKeywordTableHeaderRows; i < rows.size(); ++i) {
      std::optional<bool> ticked = Ticked(rows[i]);
      if (!ticked) return Abandon("row " + std::to_string(i) + " has no check box");
      if (*ticked) ++total;
    }
    if (total == 0) return;
    Call("sProcessMessage", {std::string()});
    int done = 0;
    RankLists lists;
    std::string keyword;
    std::string site;
    // Each row is read again when its turn comes: the ticks are live.
    for (size_t i = kKeywordTableHeaderRows;; ++i) {
      if (stopped()) return;
      rows = page_.TableRows(kKeywordTable);
      if (i >= rows.size()) break;
      std::optional<bool> ticked = Ticked(rows[i]);
      if (!ticked) return Abandon("row " + std::to_string(i) + " has no check box");
      if (!*ticked) continue;
      ++done;
      if (rows[i].cells.size() < 4)
        return Abandon("row " + std::to_string(i) + " has no keyword or site cell");
      keyword = CellText(rows[i].cells[2]);
      site = CellText(rows[i].cells[3]);
      KeywordRow row{CellText(rows[i].check_box_value), keyword, site};
      if (!RankOne(row, total, done, type, lists)) return;
    }
    Progress(total, done, keyword, site, 1);
  }

  void UpdateAllKeywords(int type) {
    Call("sProcessMessage", {Gbk("正在获取所有关键词...")});
    ui_.ProcessPendingEvents();
    if (stopped()) return;
    std::string reply;
    RunBesideUi(ui_, [&] { reply = network_.get_all_keys(type, &stop_); });
    if (stopped()) return;
    if (reply == "-1" || reply == "0") {
      Call("sProcessMessageMsgTxt", {"0", "0", "", "", 1});
      return;
    }
    std::vector<std::string> replies = SplitFields(reply, "[#]");
    int total = static_cast<int>(replies.size());
    int done = 0;
    RankLists lists;
    KeywordRow row;
    for (const std::string& text : replies) {
      ++done;
      std::optional<KeywordRow> parsed = ParseKeywordRow(text);
      if (!parsed) return Abandon("reply row " + std::to_string(done) + " has fewer than 3 fields");
      row = *parsed;
      if (!RankOne(row, total, done, type, lists)) return;
    }
    Progress(total, done, row.keyword, row.site, 1);
  }

  // The steps of one keyword: progress call, one pass over events, then on a worker the
  // pause, the rank and the upload. False when the job is to end.
  bool RankOne(const KeywordRow& row, int total, int done, int type, RankLists& lists) {
    Progress(total, done - 1, row.keyword, row.site, 0);
    ui_.ProcessPendingEvents();
    if (stopped()) return false;
    // Pause notes from the worker go to the page through the inbox, which this job
    // closes before it ends, so a late note never reaches a page the job has left.
    UiInbox::Sender notes = inbox_.sender();
    Page* page = &page_;
    const StopFlag* stop = &stop_;
    FlagProgress progress(stop_, [notes, page, stop](const std::string& note) {
      if (note.empty()) return;
      notes.Post([page, stop, note] {
        if (!stop->stopped()) page->CallPageFunction("sProcessMessage", {note});
      });
    });
    KeywordRanked ranked;
    RunBesideUi(ui_, [&] {
      if (!progress.Pause(kPauseBeforeKeyword)) return;
      ranked = RankAndUpload(row, type, lists, network_, progress, policy_);
    });
    LogLine("tmr6Timer: " + GbkToUtf8(row.keyword) + ": " +
            (ranked.result.measured() ? "rank " + ranked.result.Text() : "could not look") +
            (ranked.listed ? (ranked.uploaded ? ", uploaded" : ", upload refused") : ", not listed"));
    return !stopped();
  }

  Page& page_;
  Ui& ui_;
  const StopFlag& stop_;
  const AccountNetwork& network_;
  const PacingPolicy& policy_;
  UiInbox inbox_;
};

}  // namespace

std::optional<int> ParseMode(const std::string& text) {
  size_t digits = text.find_first_not_of("+-") ;
  if (digits > 1 || digits == std::string::npos || digits == text.size()) return std::nullopt;
  if (text.find_first_not_of("0123456789", digits) != std::string::npos) return std::nullopt;
  if (text.size() - digits > 10) return std::nullopt;
  long long value = std::strtoll(text.c_str() + digits, nullptr, 10);
  if (text[0] == '-') value = -value;
  if (value < INT_MIN || value > INT_MAX) return std::nullopt;
  return static_cast<int>(value);
}

Console::BatchHandler AccountUpdateHandler(const StopFlag& stop, AccountNetwork network,
                                           PacingPolicy policy) {
  auto shared_network = std::make_shared<const AccountNetwork>(std::move(network));
  return [&stop, shared_network, policy](Page& page, Ui& ui, const std::string& request) {
    std::optional<int> mode = ParseMode(request);
    // Reset right after the job starts: a request written meanwhile waits for the next
    // tick after this job.
    page.SetElementValue(kModeField, "0");
    if (!mode) {
      LogLine("tmr6Timer: mode '" + GbkToUtf8(request) + "' is not a whole number; no job");
      return;
    }
    ThreadUpdateBDZR job(page, ui, stop, *shared_network, policy, *mode);
    job.Execute();
  };
}

}  // namespace seo5
