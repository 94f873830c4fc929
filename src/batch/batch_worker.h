// The batch workers: one thread per row of a batch run, started by the run, one at a
// time. A worker finds its row's rank or position, writes it into the row's rank cell,
// stores it into the row's result slot (the hand-over), and uploads it.
//
// A worker stores a result in every case: when its search fails, when it is stopped,
// when something throws. A rank that could not be measured is stored as not measured and
// never uploaded (a "0" would tell the back-end "not in the results"). A row whose id
// cannot stand in the upload's parameter list (empty, or holding its quote or separator)
// or whose keyword or site is blank is not searched: it shows as not measured.
//
// Threading: construct, set Row, Start, Release on the run's thread (the UI thread).
// Execute runs on the worker's own thread and touches only: cell (3, Row) of the run's
// table, slot Row, its own HTTP client, and on_note (which posts pause notes to the UI
// thread). It calls Ui::WakeUp after its store and at its end, so a run waiting in
// Ui::PumpUntil re-checks at once.
// Ownership: the run owns the worker and everything the Context refers to, and outlives
// the thread (Release joins it; the destructor joins too).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "batch/result_slots.h"
#include "platform/http_client.h"
#include "platform/stop.h"
#include "platform/ui.h"
#include "search/pacing.h"
#include "text/string_grid.h"

namespace seo5 {

// Makes the HTTP client of one operation (the real one, or a test's double).
using HttpFactory = std::function<std::unique_ptr<HttpClient>()>;

class BatchWorker {
 public:
  // What the run lends its workers.
  struct Context {
    StringGrid& table;
    ResultSlots& slots;
    const HttpFactory& http;
    const StopFlag& stop;
    const PacingPolicy& pacing;
    Ui& ui;  // WakeUp only
    // Called on the worker's thread with a note for the user (GBK), e.g. a pause the
    // engine's verification page forces; must not block (it posts to the UI thread).
    std::function<void(const std::string&)> on_note;
  };

  explicit BatchWorker(const Context& context) : context_(context) {}
  virtual ~BatchWorker();
  BatchWorker(const BatchWorker&) = delete;
  BatchWorker& operator=(const BatchWorker&) = delete;

  // The work-table row, and at the same time the index of its result slot. Set before
  // Start.
  int Row = 0;

  // Runs Execute on a thread of its own.
  void Start();
  // True once the thread body has returned (its upload included). Any thread.
  bool ended() const { return ended_.load(std::memory_order_acquire); }
  // Joins the thread. Call after ended() (then it does not block) or after a stop.
  void Release();

 protected:
  // The thread body. Must store slot Row before it returns normally; ThreadMain stores
  // "not measured" when it did not (a throw, a stop).
  virtual void Execute() = 0;

  // Cell (3, Row) := rank, then slot Row := result. Once.
  void StoreResult(const RowResult& result);
  std::unique_ptr<HttpClient> NewClient() const;

  Context context_;
  // Copied from the table on the run's thread before Start, so the worker reads nothing
  // the run might touch meanwhile.
  std::string id_, text1_, text2_;

 private:
  void ThreadMain();
  bool RowUsable() const;

  std::thread thread_;
  std::atomic<bool> ended_{false};
};

// Organic rank of the row's site for its keyword, uploaded with UpZRKeyPM.
class Threadupdate : public BatchWorker {
 public:
  using BatchWorker::BatchWorker;
 protected:
  void Execute() override;
  virtual bool Upload(HttpClient& client, const std::string& id, const std::string& rank);
};

// The same for a suggestion keyword, uploaded with UpSugZRKeyPM.
class ThreadSugZiRan : public Threadupdate {
 public:
  using Threadupdate::Threadupdate;
 protected:
  bool Upload(HttpClient& client, const std::string& id, const std::string& rank) override;
};

// Position of the first dropdown word of the guide word that holds one of the target
// words ("a|b|c"), uploaded with UpXGKeyPM only when found.
class ThreadXiaLaupdate : public BatchWorker {
 public:
  using BatchWorker::BatchWorker;
 protected:
  void Execute() override;
};

// The dropdown scan: the 1-based position of the first word that contains any of the
// targets (byte-wise; an empty target matches nothing), or 0.
int DropdownPosition(const std::vector<std::string>& words, const std::string& targets);

}  // namespace seo5
