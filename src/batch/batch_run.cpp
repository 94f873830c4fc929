#include "batch/batch_run.h"

#include <chrono>
#include <memory>
#include <optional>

#include "batch/batch_row.h"
#include "batch/fragments.h"
#include "console/messages.h"
#include "platform/progress.h"
#include "platform/worker.h"
#include "service/calls.h"
#include "text/abridge.h"
#include "text/escape.h"
#include "text/fields.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

// Waits in the event loop until `done` or a stop; false on a stop, also when `done` came
// true meanwhile: a row stopped by the window closing still hands back a result (as not
// measured), and that row must not be written into a page the user has closed.
bool WaitFor(Ui& ui, const StopFlag& stop, const std::function<bool()>& done) {
  ui.PumpUntil([&] { return done() || stop.stopped(); });
  return !stop.stopped() && done();
}

Result<GridLoad> FetchJob(BatchType type, HttpClient& client, StringGrid& table,
                          const std::string& id) {
  switch (type) {
    case BatchType::kNaturalRank:
      return GetZIRANKeyById(client, table, GbkText(id));
    case BatchType::kDropdown:
      return GetXGKeyById(client, table, GbkText(id));
    case BatchType::kSugNaturalRank:
      return GetSugZIRANKeyById(client, table, GbkText(id));
  }
  return Status::BadInput("no such batch type");
}

// Puts the data rows of one job's grid (caption row, rows, one empty row) in front of the
// table's empty last row, keeping one empty row last.
void AppendJobRows(const StringGrid& job, StringGrid& table) {
  for (int r = 1; r + 1 < job.RowCount(); ++r) {
    int target = table.RowCount() - 1;
    for (int c = 0; c < table.ColCount(); ++c) table.SetCell(c, target, job.Cell(c, r));
    table.SetRowCount(target + 2);
  }
}

// The job fetch: the ids one after another on the run's fetch worker while the UI thread
// pumps, each into a grid of its own, whose rows join the run's table only when the job
// answered with rows: a job without rows ("0") must not drop the rows of the jobs before
// it. The ids whose fetch failed are told together in one box once every id has been
// tried. False on a stop.
bool FetchJobs(BatchType type, Ui& ui, const std::string& ids, const BatchSetup& setup,
               StringGrid& table, BatchSummary& summary) {
  std::vector<std::string> failed;
  // What the work writes, declared before the worker: however this function is left, the
  // worker is closed (its work joined) before they go.
  Result<GridLoad> load = Status::CannotConnect("the job fetch did not run");
  StringGrid job(table.ColCount(), 2);
  Worker fetch(ui, *setup.stop);
  for (const std::string& id : JobIds(ids)) {
    load = Status::CannotConnect("the job fetch did not run");
    job = StringGrid(table.ColCount(), 2);
    fetch.Start([&](const Worker::Link& link) {
      try {
        std::unique_ptr<HttpClient> client = setup.http();
        client->SetStopFlag(&link.stop());
        load = FetchJob(type, *client, job, id);
      } catch (const std::exception& thrown) {
        LogLine(std::string("batch: job fetch: ") + thrown.what());  // told as a failed fetch
      }
    });
    bool finished = WaitFor(ui, *setup.stop, [&] { return fetch.ended(); });
    fetch.Join();  // ends soon after a stop: its client watches the flag
    if (!finished) return false;
    if (!load.ok())
      failed.push_back(id);
    else if (*load == GridLoad::kRows)
      AppendJobRows(job, table);
  }
  summary.failed_fetches = static_cast<int>(failed.size());
  if (!failed.empty()) ShowStatus(ui, FailedFetches(failed));
  return !setup.stop->stopped();
}

void PreparePage(const BatchKind& kind, Page& page) {
  page.ShowElement(kind.progress_panel_id);
  page.ShowElement(kind.list_panel_id);
  page.SetElementWidth(kind.bar_id, "1%");
  page.SetElementHtml(kind.list_id, GbkText());
  page.PrependElementHtml(kind.list_id, GbkText(RowSeparator()));
}

// Whether an upload's Status is a failure (the rank was measured, and the back-end does
// not have it), not a row with nothing to upload.
bool UploadFailed(const Status& uploaded) {
  return !uploaded.ok() && uploaded.code() != Status::Code::kBadInput;
}

// Why a row was not measured, in a few words for a person (GBK).
std::string NotMeasuredText(const Status& failure) {
  switch (failure.code()) {
    case Status::Code::kCouldNotRead: return Gbk("结果页无法读取");
    case Status::Code::kBlocked: return Gbk("搜索引擎要求验证");
    case Status::Code::kBadInput: return Gbk("没有可用的编号、关键词或网址");
    case Status::Code::kStopped: return Gbk("已中止");
    default: return Gbk("搜索失败");
  }
}

// The row goes in front of the list in one write that leaves the rows below it alone, so
// writing row 2,000 costs what writing row 1 did.
void ShowRow(const BatchKind& kind, Page& page, const StringGrid& table, int r,
             const RowResult& result, const Status& uploaded) {
  const std::string rank = UploadFailed(uploaded)
                               ? NotUploadedCell(*result, ServiceFailureText(uploaded))
                               : RankCell(result);
  page.PrependElementHtml(kind.list_id, GbkText(RowSeparator() + Column1Cell(kind, table.Cell(1, r)) +
                                                Column2Cell(kind, table.Cell(2, r)) + rank));
}

// The rows kept with their reasons in the box at the end.
constexpr size_t kListedReasons = 10;

// Counts what became of row `r`, and keeps why it was not uploaded.
void NoteRow(int r, const RowTexts& row, const RowResult& result, const Status& uploaded,
             BatchSummary& summary) {
  std::string why;
  if (!result.ok()) {
    ++summary.not_measured;
    why = Gbk("未能查询（") + NotMeasuredText(result.status()) + Gbk("）");
  } else if (UploadFailed(uploaded)) {
    ++summary.not_uploaded;
    why = Gbk("的排名 ") + *result + Gbk(" 上传失败（") + ServiceFailureText(uploaded) + Gbk("）");
  } else if (uploaded.ok()) {
    ++summary.uploaded;
  } else {
    ++summary.not_in_dropdown;
  }
  if (why.empty() || summary.reasons.size() >= kListedReasons) return;
  summary.reasons.push_back(Gbk("第 ") + std::to_string(r) + Gbk(" 行“") +
                            AbridgeGbk(row.text1, kQuoteChars) + Gbk("”") + why);
}

// The box at the end of a run, or ok when every rank measured was uploaded and every row
// measured: refused (an error box) when ranks measured were not taken, else not measured
// (a notice); after too many unreadable pages in a row, could not read with that reason
// first.
Status RunOutcome(const BatchSummary& summary) {
  const int not_uploaded = summary.not_measured + summary.not_uploaded;
  if (not_uploaded == 0 && !summary.unreadable_stop) return Status::Ok();
  std::string text = Gbk("已上传 ") + std::to_string(summary.uploaded) + Gbk(" 个排名，") +
                     std::to_string(not_uploaded) + Gbk(" 个未上传");
  if (summary.unreadable_stop)
    text += Gbk("，") + std::to_string(summary.rows - summary.shown) + Gbk(" 行未查询");
  if (summary.not_in_dropdown > 0)
    text += Gbk("，") + std::to_string(summary.not_in_dropdown) + Gbk(" 个目标词不在下拉框中");
  text += Gbk("：");
  for (const std::string& why : summary.reasons) text += "\n" + why;
  if (static_cast<size_t>(not_uploaded) > summary.reasons.size())
    text += "\n" + Gbk("……等 ") + std::to_string(not_uploaded) + Gbk(" 个");
  if (summary.unreadable_stop)
    return Status::CouldNotRead(UnreadableStop().message() + "\n" + GbkToUtf8(text));
  if (summary.not_uploaded > 0) return Status::Refused(GbkToUtf8(text));
  return Status::NotMeasured(GbkToUtf8(text));
}

// The bar and the counter: written for the first row, then at most every
// kProgressInterval, and always for the last; a pause note shows in the counter until the
// next write.
class ProgressWriter {
 public:
  ProgressWriter(const BatchKind& kind, Page& page, int n) : kind_(kind), page_(page), n_(n) {}

  void Row(int r) {
    const Clock::time_point now = Clock::now();
    if (r != 1 && r != n_ && now - last_ < kProgressInterval) return;
    last_ = now;
    page_.SetElementWidth(kind_.bar_id, BarWidth(r, n_));
    Counter(CounterText(r, n_));
  }
  void Note(int done, const std::string& note) {
    Counter(CounterText(done, n_) + " " + HtmlEscape(AbridgeGbk(note, kQuoteChars)));
  }
  // The counter's last text as this run wrote it, or nullopt when it wrote none.
  const std::optional<std::string>& counter() const { return counter_; }

 private:
  using Clock = std::chrono::steady_clock;
  void Counter(std::string text) {
    page_.SetElementHtml(kind_.counter_id, GbkText(text));
    counter_ = std::move(text);
  }

  const BatchKind& kind_;
  Page& page_;
  const int n_;
  Clock::time_point last_;
  std::optional<std::string> counter_;
};

// The row's search, on the run's worker. It always has a result: a failure when the row is
// unusable, the search failed, or something threw.
RowResult MeasureOnWorker(BatchType type, int r, const RowTexts& row, const BatchSetup& setup,
                          const Worker::Link& link, FlagProgress::OnReport on_note) {
  try {
    if (!RowUsable(row)) {
      LogLine("batch: row " + std::to_string(r) + ": no usable id, keyword or site; not searched");
      return Status::BadInput("no usable id, keyword or site");
    }
    std::unique_ptr<HttpClient> client = setup.search ? setup.search() : setup.http();
    client->SetStopFlag(&link.stop());
    FlagProgress progress(link.stop(), std::move(on_note));
    return MeasureRow(type, row, *client, progress, setup.pacing);
  } catch (const std::exception& thrown) {
    LogLine("batch: row " + std::to_string(r) + ": " + thrown.what());
    return Status::NotMeasured(thrown.what());
  } catch (...) {
    LogLine("batch: row " + std::to_string(r) + ": failed");
  }
  return Status::NotMeasured("the search failed");
}

// The row's upload, on the run's worker: UploadRow's Status (kBadInput: nothing to
// upload), or why it failed when the client threw.
Status UploadOnWorker(BatchType type, int r, const RowTexts& row, const RowResult& result,
                      const BatchSetup& setup, const Worker::Link& link) {
  Status uploaded = Status::CouldNotRead("the upload failed");
  try {
    std::unique_ptr<HttpClient> client = setup.http();
    client->SetStopFlag(&link.stop());
    uploaded = UploadRow(type, row, result, *client);
  } catch (const std::exception& thrown) {
    uploaded = Status::CouldNotRead(thrown.what());
  } catch (...) {
  }
  if (!uploaded.ok())
    LogLine("batch: row " + std::to_string(r) + ": nothing uploaded: " + uploaded.ToString());
  return uploaded;
}

// The rows, one at a time on one worker that the run's stop cancels: the search is handed
// back to this thread, which writes the rank cell; a measured rank is uploaded, and then
// the row is shown, with NotUploadedMark() and the reason when the back-end does not have
// it. Every wait is in the event loop. Ends early on a stop (the row in flight is not
// shown) or after too many unreadable rows in a row, unless no row is left.
void RunRows(BatchType type, Page& page, Ui& ui, const BatchSetup& setup, StringGrid& table,
             ProgressWriter& progress, BatchSummary& summary) {
  const BatchKind& kind = KindOf(type);
  const StopFlag& stop = *setup.stop;
  const int n = table.RowCount() - 1;
  std::optional<RowResult> arrived;
  Status uploaded;  // written by the row's upload, read once it has been joined
  // Its hand-backs refer to the locals above and to the caller's; it is closed (and so
  // runs none of them) before any of those goes.
  Worker rows(ui, stop);
  UnreadableStreak unreadable;
  for (int r = 1; r <= n; ++r) {
    const RowTexts row{table.Cell(0, r), table.Cell(1, r), table.Cell(2, r)};
    arrived.reset();
    rows.Start([&, r, row](const Worker::Link& link) {
      // A pause note shows in the counter while the row waits; after a stop, the page is
      // the closed window's and is not written.
      auto note = [&](const std::string& text) {
        link.Post([&progress, &stop, r, text] {
          if (!stop.stopped()) progress.Note(r - 1, text);
        });
      };
      RowResult result = MeasureOnWorker(type, r, row, setup, link, note);
      link.Post([&arrived, result] { arrived = result; });
    });
    if (!WaitFor(ui, stop, [&] { return arrived.has_value(); })) break;
    const RowResult result = *arrived;
    table.SetCell(3, r, result.value_or(std::string()));
    // The search has handed back its last; it only has to return.
    WaitFor(ui, stop, [&] { return rows.ended(); });
    uploaded = Status::BadInput("not measured");
    if (result.ok() && !stop.stopped()) {
      rows.Start([&, r, row, result](const Worker::Link& link) {
        uploaded = UploadOnWorker(type, r, row, result, setup, link);
      });
      WaitFor(ui, stop, [&] { return rows.ended(); });
    }
    if (stop.stopped()) break;
    rows.Join();  // after which what the upload wrote is this thread's to read
    NoteRow(r, row, result, uploaded, summary);
    ShowRow(kind, page, table, r, result, uploaded);
    progress.Row(r);
    ++summary.shown;
    if (unreadable.Note(UnreadableRow(result)) && r < n) {
      summary.unreadable_stop = true;
      break;
    }
  }
  rows.Close();  // after a stop, waits for the row in flight: the stop ends its requests
  summary.stopped = stop.stopped();
}

}  // namespace

std::vector<std::string> JobIds(const std::string& ids) {
  std::vector<std::string> out;
  for (const std::string& piece : SplitFields(ids, ",")) {
    std::string id = Trim(piece);
    if (id.empty()) continue;
    if (id.find_first_not_of("0123456789") != std::string::npos || id.size() > kMaxJobIdDigits) {
      LogLine("batch: job id \"" + GbkToUtf8(AbridgeGbk(id, kQuoteChars)) +
              "\" is not a record number, left out");
      continue;
    }
    out.push_back(std::move(id));
  }
  return out;
}

BatchSummary RunBatch(BatchType type, Page& page, Ui& ui, const std::string& ids,
                      const BatchSetup& setup) {
  const BatchKind& kind = KindOf(type);
  BatchSummary summary;
  StringGrid table(4, 2);
  table.SetCell(0, 0, CaptionColumn0());
  table.SetCell(1, 0, Gbk(kind.caption1_utf8));
  table.SetCell(2, 0, Gbk(kind.caption2_utf8));
  table.SetCell(3, 0, CaptionColumn3());

  if (!FetchJobs(type, ui, ids, setup, table, summary)) {
    summary.stopped = true;
    return summary;
  }
  table.SetRowCount(table.RowCount() - 1);
  const int n = table.RowCount() - 1;
  summary.rows = n;
  PreparePage(kind, page);

  ProgressWriter progress(kind, page, n);
  RunRows(type, page, ui, setup, table, progress, summary);
  if (summary.stopped) return summary;
  LogLine(std::string("batch: ") + FactsOf(kind.poller).handler_name + ": " +
          std::to_string(summary.uploaded) + " uploaded, " + std::to_string(summary.not_measured) +
          " not measured, " + std::to_string(summary.not_uploaded) + " not taken" +
          (summary.unreadable_stop ? ", ended early after unreadable result pages" : ""));
  if (summary.unreadable_stop) {
    progress.Note(summary.shown, UnreadableStopNote());
  } else {
    // The counter as this run left it needs no read; without rows it holds what it held.
    const std::string counter =
        progress.counter() ? *progress.counter()
                           : page.ElementHtml(kind.counter_id).value_or(GbkText()).bytes;
    page.SetElementHtml(kind.counter_id, GbkText(counter + CompletionText()));
  }
  ShowStatus(ui, RunOutcome(summary));
  return summary;
}

}  // namespace seo5
