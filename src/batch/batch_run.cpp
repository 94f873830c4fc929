#include "batch/batch_run.h"

#include <chrono>
#include <memory>
#include <optional>

#include "batch/fragments.h"
#include "batch/result_slots.h"
#include "console/messages.h"
#include "platform/ui_inbox.h"
#include "platform/worker.h"
#include "service/calls.h"
#include "text/abridge.h"
#include "text/escape.h"
#include "text/fields.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

// Waits in the event loop until `done` or a stop; false on a stop, also when `done` came
// true meanwhile: a worker stopped by the window closing still fills its slot (as not
// measured), and that row must not be written into a page the user has closed.
bool WaitFor(Ui& ui, const StopFlag& stop, const std::function<bool()>& done) {
  ui.PumpUntil([&] { return done() || stop.stopped(); });
  return !stop.stopped() && done();
}

Result<GridLoad> FetchJob(BatchType type, HttpClient& client, StringGrid& table,
                          const std::string& id) {
  switch (type) {
    case BatchType::kNaturalRank:
      return GetZIRANKeyById(client, table, id);
    case BatchType::kDropdown:
      return GetXGKeyById(client, table, id);
    case BatchType::kSugNaturalRank:
      return GetSugZIRANKeyById(client, table, id);
  }
  return Status::BadInput("no such batch type");
}

std::unique_ptr<BatchWorker> NewWorker(BatchType type, const BatchWorker::Context& context) {
  switch (type) {
    case BatchType::kNaturalRank:
      return std::make_unique<Threadupdate>(context);
    case BatchType::kDropdown:
      return std::make_unique<ThreadXiaLaupdate>(context);
    case BatchType::kSugNaturalRank:
      return std::make_unique<ThreadSugZiRan>(context);
  }
  return nullptr;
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

// The job fetch: each id on a thread of its own while the UI thread pumps, into a grid of
// its own, whose rows join the run's table only when the job answered with rows: a job
// without rows ("0") must not drop the rows of the jobs before it. The ids whose fetch
// failed are told together in one box once every id has been tried. False on a stop.
bool FetchJobs(BatchType type, Ui& ui, const std::string& ids, const BatchSetup& setup,
               StringGrid& table, BatchSummary& summary) {
  std::vector<std::string> failed;
  for (const std::string& id : JobIds(ids)) {
    Result<GridLoad> load = Status::CannotConnect("the job fetch did not run");
    StringGrid job(table.ColCount(), 2);
    Worker fetch(ui, *setup.stop);  // after what it writes: destroyed (and joined) first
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
  if (!failed.empty()) ShowError(ui, FailedFetchesText(failed));
  return !setup.stop->stopped();
}

void PreparePage(const BatchKind& kind, Page& page) {
  page.ShowElement(kind.progress_panel_id);
  page.ShowElement(kind.list_panel_id);
  page.SetElementWidth(kind.bar_id, "1%");
  page.SetElementHtml(kind.list_id, "");
  page.PrependElementHtml(kind.list_id, RowSeparator());
}

// The row goes in front of the list in one write that leaves the rows below it alone, so
// writing row 2,000 costs what writing row 1 did.
void ShowRow(const BatchKind& kind, Page& page, const StringGrid& table, int r,
             const RowResult& result) {
  page.PrependElementHtml(kind.list_id, RowSeparator() + Column1Cell(kind, table.Cell(1, r)) +
                                            Column2Cell(kind, table.Cell(2, r)) + RankCell(result));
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
    page_.SetElementHtml(kind_.counter_id, text);
    counter_ = std::move(text);
  }

  const BatchKind& kind_;
  Page& page_;
  const int n_;
  Clock::time_point last_;
  std::optional<std::string> counter_;
};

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

  ResultSlots slots(n + 1);
  // Pause notes from the worker go into the counter while the row waits; the inbox is
  // closed when the run ends, so a late note never reaches a later run's page.
  UiInbox inbox(ui);
  int row_in_progress = 0;
  ProgressWriter progress(kind, page, n);
  UiInbox::Sender sender = inbox.sender();
  auto on_note = [sender, &progress, &row_in_progress](const std::string& note) {
    sender.Post([&progress, &row_in_progress, note] { progress.Note(row_in_progress - 1, note); });
  };
  // The lambda above captures references to locals of this run; they live until the
  // inbox closes at the end of this function, and posted tasks run only while it is open.
  BatchWorker::Context context{table, slots, setup.http, *setup.stop, setup.pacing, ui, on_note};

  UnreadableStreak unreadable;
  for (int r = 1; r <= n; ++r) {
    row_in_progress = r;
    std::unique_ptr<BatchWorker> worker = NewWorker(type, context);
    worker->Row = r;
    worker->Start();
    if (!WaitFor(ui, *setup.stop, [&] { return slots.Filled(r); })) {
      worker->Release();  // the stop ends its requests and pauses
      summary.stopped = true;
      break;
    }
    const RowResult& result = slots.Result(r);
    if (!result.measured) ++summary.not_measured;
    ShowRow(kind, page, table, r, result);
    progress.Row(r);
    ++summary.shown;
    // Release after display, waiting for its upload in the event loop, not in join.
    WaitFor(ui, *setup.stop, [&] { return worker->ended(); });
    worker->Release();
    if (setup.stop->stopped()) {
      summary.stopped = true;
      break;
    }
    if (unreadable.Note(result.unreadable) && r < n) {
      summary.unreadable_stop = true;
      break;
    }
  }
  inbox.Close();
  if (summary.stopped) return summary;
  if (summary.unreadable_stop) {
    progress.Note(summary.shown, UnreadableStopNote());
    ShowError(ui, UnreadableStopNote());
    return summary;
  }
  // The counter as this run left it needs no read; without rows it holds what it held.
  const std::string counter =
      progress.counter() ? *progress.counter() : page.ElementHtml(kind.counter_id).value_or("");
  page.SetElementHtml(kind.counter_id, counter + CompletionText());
  return summary;
}

}  // namespace seo5
