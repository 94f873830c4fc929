#include "batch/account_update.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

#include "batch/batch_kind.h"
#include "console/messages.h"
#include "console/natural_rank_command.h"
#include "jobs/account_run.h"
#include "platform/progress.h"
#include "platform/worker.h"
#include "search/pattern.h"
#include "service/gateway.h"
#include "text/abridge.h"
#include "text/fields.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

// The most of a keyword that a message quotes.
constexpr size_t kWordChars = 64;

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

// What became of the keywords of one job: why those that went into no list did not (the
// first few reasons kept for the message at the end). How many the back-end took, and
// whether the last upload failed, the run knows.
class JobTally {
 public:
  void Skipped(std::string why) {
    ++skipped_;
    if (reasons_.size() < kListedReasons) reasons_.push_back(std::move(why));
  }
  int skipped() const { return skipped_; }

  // Ok when every keyword's rank was uploaded. Otherwise, with Text() as the message:
  // refused (an error box) when ranks measured were not taken, whatever failed; else not
  // measured (a notice).
  Status Outcome(const AccountRun& run) const {
    if (run.not_uploaded() > 0)
      return Status::Refused(GbkToUtf8(Text(run)));  // shown as an error, whatever failed
    if (skipped_ == 0) return Status::Ok();
    return Status::NotMeasured(GbkToUtf8(Text(run)));
  }
  // The job ended early after unreadable result pages: could not read, the reason first.
  Status UnreadableStopOutcome(const AccountRun& run) const {
    return Status::CouldNotRead(UnreadableStop().message() + "\n" + GbkToUtf8(Text(run)));
  }

 private:
  // "已上传 U 个关键词的排名，N 个未上传：", the failed upload's line, then a line per
  // reason kept.
  std::string Text(const AccountRun& run) const {
    const int not_uploaded = skipped_ + run.not_uploaded();
    std::string text = Gbk("已上传 ") + std::to_string(run.uploaded()) + Gbk(" 个关键词的排名，") +
                       std::to_string(not_uploaded) + Gbk(" 个未上传：");
    if (run.not_uploaded() > 0)
      text += "\n" + std::to_string(run.not_uploaded()) + Gbk(" 个排名上传失败（") +
              ServiceFailureText(run.upload_failure()) + Gbk("）");
    for (const std::string& why : reasons_) text += "\n" + why;
    if (static_cast<size_t>(skipped_) > reasons_.size())
      text += "\n" + Gbk("……等 ") + std::to_string(skipped_) + Gbk(" 个");
    return text;
  }

  static constexpr size_t kListedReasons = 10;
  int skipped_ = 0;
  std::vector<std::string> reasons_;
};

// A keyword as a message quotes it.
std::string Quoted(const std::string& keyword) {
  return Gbk("关键词“") + AbridgeGbk(keyword, kWordChars) + Gbk("”");
}

// The ticks of rows as TableTicks gives them.
std::string TicksOf(const std::vector<Page::TableRow>& rows) {
  std::string ticks;
  for (const Page::TableRow& row : rows) ticks += !row.has_check_box ? '-' : row.checked ? '1' : '0';
  return ticks;
}

// The account-wide job of one mode number (ThreadUpdateBDZR with its Mode). Lives for one
// job, on the UI thread.
class ThreadUpdateBDZR {
 public:
  ThreadUpdateBDZR(Page& page, Ui& ui, const StopFlag& stop, const AccountNetwork& network,
                   const PacingPolicy& policy, const UploadPacing& uploads, int mode)
      : Mode(mode), page_(page), ui_(ui), stop_(stop), network_(network), policy_(policy),
        uploads_(uploads), worker_(ui, stop) {}

  // Runs the job that Mode selects; modes other than 1 to 4 run none.
  void Execute() {
    if (Mode >= 1 && Mode <= 4) LogLine("tmr6Timer: job of mode " + std::to_string(Mode) + " started");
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
  bool stopped() const { return stop_.stopped(); }

  void Call(const char* function, const std::vector<Page::ScriptArg>& args) {
    if (!stopped()) page_.CallPageFunction(function, args);
  }
  // The keyword and the site go in cut: the page shows them, a megabyte would stall it.
  void Progress(int total, int index, const std::string& keyword, const std::string& site,
                int finished) {
    Call("sProcessMessageMsgTxt", {total, index, GbkText(AbridgeGbk(keyword, kResultTextChars)),
                                   GbkText(AbridgeGbk(site, kResultTextChars)), finished});
  }

  // The end of a job, whatever ends it: the lists go out (UploadRest), then, unless the
  // job was stopped, the final call with the number of keywords whose ranks were
  // uploaded, and one box when some were not: the reasons, or after unreadable result
  // pages the reason first.
  void End(int total, const JobTally& tally, AccountRun& run, const std::string& keyword,
           const std::string& site) {
    UploadRest(run);
    LogLine("tmr6Timer: job of mode " + std::to_string(Mode) +
            (stopped()           ? " stopped: "
             : unreadable_stop_ ? " ended early after " + std::to_string(kUnreadableInARowToStop) +
                                      " unreadable result pages in a row: "
                                : " ended: ") +
            std::to_string(run.uploaded()) + " uploaded, " +
            std::to_string(tally.skipped() + run.not_uploaded()) + " not uploaded");
    if (stopped()) return;
    Progress(total, run.uploaded(), keyword, site, 1);
    ShowStatus(ui_, unreadable_stop_ ? tally.UnreadableStopOutcome(run) : tally.Outcome(run));
  }

  // The lists on the job's worker; once the job is being stopped, on a worker of their
  // own that the stop does not cancel (the upload then bounds itself, kLastUploadLimit),
  // so a closing window still hands in what the job measured.
  void UploadRest(AccountRun& run) {
    if (run.not_uploaded() == 0) return;
    if (!stopped())
      worker_.RunBeside([&](const Worker::Link& link) { (void)run.UploadRest(&link.stop()); });
    if (run.not_uploaded() > 0 && stopped()) {
      Worker last(ui_);
      last.RunBeside([&](const Worker::Link&) { (void)run.UploadRest(nullptr); });
    }
    if (run.not_uploaded() > 0)
      LogLine("tmr6Timer: " + std::to_string(run.not_uploaded()) + " ranks not uploaded: " +
              run.upload_failure().ToString());
  }

  // Keyword rows are those from row 5 on with a check box in their first cell; a row
  // without one cannot be ticked, so it is no keyword of the job.
  static bool Ticked(const Page::TableRow& row) {
    return !row.cells.empty() && row.has_check_box && row.checked;
  }

  // The rows are read once. After each keyword the ticks are read only when the page says
  // they may have changed (it watches them, so a job of thousands of rows does not read
  // them thousands of times), and the rows again when the ticks show that the user (or
  // the page) changed them meanwhile.
  void UpdateCheckedRows(int type) {
    std::vector<Page::TableRow> rows = page_.TableRows(kKeywordTable);
    std::string ticks = TicksOf(rows);
    int total = 0;
    for (size_t i = kKeywordTableHeaderRows; i < rows.size(); ++i)
      if (Ticked(rows[i])) ++total;
    if (total == 0) return;
    Call("sProcessMessage", {GbkText()});
    JobTally tally;
    AccountRun run(type, network_, policy_, uploads_);
    std::string keyword;
    std::string site;
    int done = 0;
    for (size_t i = kKeywordTableHeaderRows; i < rows.size(); ++i) {
      if (!Ticked(rows[i])) continue;
      ++done;
      const std::string where = Gbk("表格第 ") + std::to_string(i + 1) + Gbk(" 行");
      if (rows[i].cells.size() < 4) {
        tally.Skipped(where + Gbk("没有关键词或网址"));
        continue;
      }
      keyword = CellText(rows[i].cells[2].bytes);
      site = CellText(rows[i].cells[3].bytes);
      KeywordRow row{CellText(rows[i].check_box_value.bytes), keyword, site};
      if (!RankOne(row, total, done, !TickedAfter(rows, i), run, tally)) break;
      if (!page_.TableTicksMayHaveChanged(kKeywordTable)) continue;
      if (page_.TableTicks(kKeywordTable) != ticks) {
        rows = page_.TableRows(kKeywordTable);
        ticks = TicksOf(rows);
      }
    }
    End(total, tally, run, keyword, site);
  }

  static bool TickedAfter(const std::vector<Page::TableRow>& rows, size_t i) {
    for (size_t j = i + 1; j < rows.size(); ++j)
      if (Ticked(rows[j])) return true;
    return false;
  }

  void UpdateAllKeywords(int type) {
    Call("sProcessMessage", {GbkText(Gbk("正在获取所有关键词..."))});
    ui_.ProcessPendingEvents();
    if (stopped()) return;
    AccountRun run(type, network_, policy_, uploads_);
    Result<std::vector<std::string>> replies = Status::CannotConnect("the list was not fetched");
    worker_.RunBeside([&](const Worker::Link& link) { replies = run.FetchKeywords(&link.stop()); });
    if (stopped()) return;
    if (!replies.ok() || replies->empty()) {
      // The page's own end of a job with nothing to do; a list that could not be fetched
      // is no empty account, so the box says why.
      Call("sProcessMessageMsgTxt", {GbkText("0"), GbkText("0"), GbkText(), GbkText(), 1});
      if (!replies.ok()) {
        LogLine("tmr6Timer: the keyword list could not be fetched: " + replies.status().ToString());
        ShowStatus(ui_, Status::CouldNotRead(GbkToUtf8(ListFetchErrorText() + Gbk("（") +
                                                       ServiceFailureText(replies.status()) +
                                                       Gbk("）"))));
      }
      return;
    }
    const int total = static_cast<int>(replies->size());
    int done = 0;
    JobTally tally;
    KeywordRow row;
    for (const std::string& text : *replies) {
      ++done;
      std::optional<KeywordRow> parsed = ParseKeywordRow(text);
      if (!parsed) {
        tally.Skipped(Gbk("第 ") + std::to_string(done) + Gbk(" 个关键词的记录不完整"));
        continue;
      }
      row = *parsed;
      if (!RankOne(row, total, done, done == total, run, tally)) break;
    }
    End(total, tally, run, row.keyword, row.site);
  }

  // The steps of one keyword: progress call, one pass over events, then on a worker the
  // pause, the rank and, when due, the upload. False when the job is to end: a stop, or
  // the last of too many unreadable result pages in a row with keywords still to come
  // (`last`: none are).
  bool RankOne(const KeywordRow& row, int total, int done, bool last, AccountRun& run,
               JobTally& tally) {
    Progress(total, done - 1, row.keyword, row.site, 0);
    ui_.ProcessPendingEvents();
    if (stopped()) return false;
    // Pause notes go to the page as hand-backs of the job's worker, which the job closes
    // before it ends, so a late note never reaches a page the job has left. A note is
    // this keyword's progress call again with the note (which names the keyword) in the
    // keyword's place: the page shows it as the keyword's progress text, and the bar
    // stays. "sProcessMessage" would be taken as the start of a new job.
    Page* page = &page_;
    const StopFlag* stop = &stop_;
    const int index = done - 1;
    const std::string site = AbridgeGbk(row.site, kResultTextChars);
    KeywordRanked ranked;
    worker_.RunBeside([&](const Worker::Link& link) {
      FlagProgress progress(link.stop(), [&link, page, stop, total, index,
                                          site](const std::string& note) {
        if (note.empty()) return;
        link.Post([page, stop, total, index, site, note] {
          if (!stop->stopped())
            page->CallPageFunction("sProcessMessageMsgTxt",
                                   {total, index, GbkText(note), GbkText(site), 0});
        });
      });
      ranked = run.Rank(row, progress).value_or(KeywordRanked{});
    });
    LogLine("tmr6Timer: " + GbkToUtf8(AbridgeGbk(row.keyword, kQuoteChars)) + ": " +
            (!ranked.usable                ? std::string("no usable id, keyword or site")
             : ranked.result.measured() ? "rank " + ranked.result.Text()
                                        : std::string("could not look")) +
            (ranked.listed ? ", listed" : ", not listed"));
    if (stopped()) return false;
    // Every keyword is noted: one that was read ends a streak of unreadable ones.
    const bool too_many_unreadable = run.EndsEarly(ranked) && !last;
    if (ranked.listed) return true;
    if (!ranked.usable)
      tally.Skipped(Quoted(row.keyword) +
                    Gbk(IsListableId(row.id) ? "没有关键词或网址" : "的编号无效"));
    else if (!ranked.result.measured())
      tally.Skipped(Quoted(row.keyword) + Gbk("未能查询排名"));
    else
      tally.Skipped(Quoted(row.keyword) + Gbk("的编号无效"));
    if (too_many_unreadable) unreadable_stop_ = true;
    return !too_many_unreadable;
  }

  Page& page_;
  Ui& ui_;
  const StopFlag& stop_;
  const AccountNetwork& network_;
  const PacingPolicy& policy_;
  const UploadPacing& uploads_;
  bool unreadable_stop_ = false;  // the job ended early: see UnreadableStreak
  // The job's network work, one piece at a time beside the loop; `stop` cancels it. Last:
  // closed (its queued notes dropped) before anything its hand-backs use goes.
  Worker worker_;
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
                                           PacingPolicy policy, UploadPacing uploads) {
  auto shared_network = std::make_shared<const AccountNetwork>(std::move(network));
  return [&stop, shared_network, policy, uploads](Page& page, Ui& ui, const std::string& request) {
    std::optional<int> mode = ParseMode(request);
    // Reset right after the job starts: a request written meanwhile waits for the next
    // tick after this job.
    // Written back the way it was read: a field found by its name alone has no id.
    page.SetFieldValue(FactsOf(Poller::kTmr6).flag, GbkText("0"));
    if (!mode) {
      LogLine("tmr6Timer: mode '" + GbkToUtf8(request) + "' is not a whole number; no job");
      return;
    }
    ThreadUpdateBDZR job(page, ui, stop, *shared_network, policy, uploads, *mode);
    job.Execute();
  };
}

}  // namespace seo5
