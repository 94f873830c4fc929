/*
 * Runs one row of a batch run on a thread of its own. Start copies the row's id and two texts out
 * of the table, then ThreadMain runs the subclass's Execute only for a usable row, and in every
 * case ends by storing a not-measured result, setting ended_ and waking the UI. Execute searches
 * with a client from NewClient that watches the run's stop flag, records the outcome through
 * StoreResult, and uploads only a measured result. The two organic-rank classes share one Execute
 * and differ only in their Upload call.
 */
#include "batch/batch_worker.h"

#include <exception>

#include "console/messages.h"
#include "platform/progress.h"
#include "search/suggest.h"
#include "service/calls.h"
#include "text/fields.h"
#include "text/gbk.h"

namespace seo5 {

BatchWorker::~BatchWorker() { Release(); }

void BatchWorker::Start() {
  id_ = context_.table.Cell(0, Row);
  text1_ = context_.table.Cell(1, Row);
  text2_ = context_.table.Cell(2, Row);
  thread_ = std::thread([this] { ThreadMain(); });
}

void BatchWorker::Release() {
  // The joinable check lets Release and the destructor both call this: a worker never started, or
  // already joined, is left alone.
  if (thread_.joinable()) thread_.join();
}

bool BatchWorker::RowUsable() const {
  // The id goes into the upload's parameter list; a row without a keyword or a site has
  // nothing to look for.
  return FitsParamList(id_) && !Trim(text1_).empty() && !Trim(text2_).empty();
}

void BatchWorker::ThreadMain() {
  try {
    if (RowUsable())
      Execute();
    else
      LogLine("batch worker, row " + std::to_string(Row) +
              ": no usable id, keyword or site; not searched");
  } catch (const std::exception& thrown) {
    LogLine("batch worker, row " + std::to_string(Row) + ": " + thrown.what());
  } catch (...) {
    LogLine("batch worker, row " + std::to_string(Row) + ": failed");
  }
  // The run waits for this slot: a worker that ended without a result still fills it,
  // as not measured (a second store is ignored).
  context_.slots.Store(Row, RowResult{});
  // Release pairs with the acquire in ended(), so a run that sees true also sees the cell and slot
  // written before.
  ended_.store(true, std::memory_order_release);
  context_.ui.WakeUp();
}

void BatchWorker::StoreResult(const RowResult& result) {
  // The cell first: the slot store publishes it.
  context_.table.SetCell(3, Row, result.measured ? result.rank : std::string());
  context_.slots.Store(Row, result);
  context_.ui.WakeUp();
}

std::unique_ptr<HttpClient> BatchWorker::NewClient() const {
  std::unique_ptr<HttpClient> client = context_.http();
  client->SetStopFlag(&context_.stop);
  return client;
}

void Threadupdate::Execute() {
  std::unique_ptr<HttpClient> client = NewClient();
  const std::string keyword = Trim(text1_);
  const std::string site = Trim(text2_);
  FlagProgress progress(context_.stop, context_.on_note);
  RankResult found = FindSiteRankPatiently(keyword, site, *client, progress, context_.pacing);
  // A stop after a good search also counts as not measured, so nothing is uploaded once the window
  // closes; unreadable is kept only when the search itself failed.
  if (!found.measured() || context_.stop.stopped()) {
    RowResult not_measured;
    not_measured.unreadable = !found.measured() && found.unreadable;
    StoreResult(not_measured);
    return;
  }
  const std::string rank = found.Text();
  // Stored before the upload, so the run can show the row while the upload is still on the
  // network.
  StoreResult(RowResult{true, rank});
  Upload(*client, id_, rank);
}

bool Threadupdate::Upload(HttpClient& client, const std::string& id, const std::string& rank) {
  return UpZRKeyPM(client, id, rank).value_or(false);
}

bool ThreadSugZiRan::Upload(HttpClient& client, const std::string& id, const std::string& rank) {
  return UpSugZRKeyPM(client, id, rank).value_or(false);
}

// Example: words {"ab","cd"} with targets "x|c" gives 2, because only "cd" holds "c"; for "a||b"
// the empty middle piece is skipped.
int DropdownPosition(const std::vector<std::string>& words, const std::string& targets) {
  const std::vector<std::string> target_list = SplitFields(targets, "|");
  for (size_t i = 0; i < words.size(); ++i)
    for (const std::string& target : target_list)
      if (!target.empty() && words[i].find(target) != std::string::npos)
        return static_cast<int>(i) + 1;
  return 0;
}

void ThreadXiaLaupdate::Execute() {
  std::unique_ptr<HttpClient> client = NewClient();
  std::optional<std::vector<std::string>> words = FetchSuggestions(*client, text1_);
  if (!words || context_.stop.stopped()) {
    StoreResult(RowResult{});  // the dropdown could not be fetched: not measured
    return;
  }
  const int position = DropdownPosition(*words, text2_);
  StoreResult(RowResult{true, std::to_string(position)});
  // A position of 0 is stored as "0" for the row but is never uploaded.
  if (position > 0) (void)UpXGKeyPM(*client, id_, std::to_string(position));
}

}  // namespace seo5
