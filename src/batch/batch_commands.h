// BatchCommands: the three batch update commands (tmr2Timer, tmr3Timer, tmrsugzrTimer)
// behind the console's batch pollers.
//
// One run at a time, across the three: a batch request that arrives while a run is in
// progress (a poller ticking nested inside the run's waits) is queued and started once
// the run has ended, so it neither disturbs the running batch nor gets lost.
//
// Stop: the runs watch the Console's stop flag (Console::stop_flag), the one that ends
// every command: once the Console is stopped, a run in progress tells its worker to stop,
// joins it and ends, and later requests are refused.
//
// Threading: UI thread only.
// Ownership: the Console and the Ui outlive this object; the destructor removes its
// handlers from the Console.
#pragma once

#include <deque>
#include <string>

#include "batch/batch_kind.h"
#include "batch/batch_run.h"
#include "console/console.h"

namespace seo5 {

class BatchCommands {
 public:
  // `http` makes every HTTP client of the runs.
  BatchCommands(Console& console, HttpFactory http, PacingPolicy pacing = {});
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
