// BatchCommands: the three batch update commands (tmr2Timer, tmr3Timer, tmrsugzrTimer)
// behind the console's batch pollers.
//
// One run at a time, across the three: a batch request that arrives while a run is in
// progress (a poller ticking nested inside the run's waits) is queued and started once
// the run has ended, so it neither disturbs the running batch nor gets lost.
//
// Threading: UI thread only. Stop() may be called from any thread.
// Ownership: the Console, the StopFlag and the Ui outlive this object; the destructor
// removes its handlers from the Console.
#pragma once

#include <deque>
#include <string>

#include "batch/batch_kind.h"
#include "batch/batch_run.h"
#include "console/console.h"
#include "platform/stop.h"

namespace seo5 {

class BatchCommands {
 public:
  // `http` makes every HTTP client of the runs; `stop` ends a run in progress (its worker
  // is told to stop and joined) and refuses later ones: the owner sets it when the main
  // window closes.
  BatchCommands(Console& console, HttpFactory http, const StopFlag& stop,
                PacingPolicy pacing = {});
  ~BatchCommands();
  BatchCommands(const BatchCommands&) = delete;
  BatchCommands& operator=(const BatchCommands&) = delete;

  // The last finished run's summary, for tests and the log.
  const BatchSummary& last() const { return last_; }

 private:
  void Handle(BatchType type, Page& page, Ui& ui, const std::string& ids);

  Console& console_;
  BatchSetup setup_;
  bool running_ = false;
  struct Request {
    BatchType type;
    std::string ids;
  };
  std::deque<Request> queued_;
  BatchSummary last_;
};

}  // namespace seo5
