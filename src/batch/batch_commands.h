// BatchCommands: the three batch update commands (tmr2Timer, tmr3Timer, tmrsugzrTimer)
// behind the console's batch pollers.
//
// One run at a time, across the three: a batch request that arrives while a run is in
// progress (a poller ticking nested inside the run's waits) waits and is started once
// the run has ended, so it neither disturbs the running batch nor gets lost.
//
// The wait is bounded: at most one request of each batch waits. A request of a batch that
// already has one waiting is folded into it (its job ids are added to the waiting ones,
// each id once), so a page that raises a flag again and again during a run gets at most
// one more run of that batch, and no job is fetched or uploaded twice by it. The waiting
// requests run in the order their batches first asked.
//
// The page is told that a command ended (Page::MarkCommandEnded on its flag) when its run
// has ended, queued or not; a queued request is not told on its way into the queue.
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
#include <vector>

#include "batch/batch_kind.h"
#include "batch/batch_run.h"
#include "console/console.h"

namespace seo5 {

// The most job ids one waiting request holds; ids beyond it are left out (and logged).
inline constexpr size_t kMaxWaitingJobIds = 1000;

class BatchCommands {
 public:
  // `http` makes the HTTP clients of the back-end's calls, `search` those of the rows'
  // searches (empty: `http` makes them too).
  BatchCommands(Console& console, HttpFactory http, PacingPolicy pacing = {},
                HttpFactory search = {});
  ~BatchCommands();
  BatchCommands(const BatchCommands&) = delete;
  BatchCommands& operator=(const BatchCommands&) = delete;

  // The last finished run's summary, for tests and the log.
  const BatchSummary& last() const { return last_; }
  // How many runs have ended since construction, for tests and the log.
  int runs() const { return runs_; }

 private:
  struct Request {
    BatchType type;
    std::vector<std::string> ids;
  };

  void Handle(BatchType type, Page& page, Ui& ui, const std::string& ids);
  void Enqueue(BatchType type, const std::string& ids);
  void RunAndTell(const Request& request, Page& page, Ui& ui);
  // Tells the page of every request still waiting that it ended, and forgets them.
  void DropWaiting(Page& page);

  Console& console_;
  BatchSetup setup_;
  bool running_ = false;
  std::deque<Request> waiting_;  // at most one per batch type
  BatchSummary last_;
  int runs_ = 0;
};

}  // namespace seo5
