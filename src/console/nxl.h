// nxl: the worker that fetches the dropdown of one keyword off the UI thread, for a
// command that waits for it on the UI thread.
//
// Ownership: the caller owns the worker and the work table it fills; both live until the
// worker is destroyed. Destroying it cancels the request and waits for its thread.
// Threading: construct, Done, Failed and destroy on the UI thread. The work writes the
// table from its own thread; the caller must not touch the table until Done() is true.
// Done() publishes the rows, and its turning true wakes the loop, so a UiLoop::PumpUntil
// waiting on it re-checks at once.
// Failure: the work always ends and then Done() is true: a failed request (or anything
// thrown inside it) writes no rows and sets Failed(). The request has the client's
// time-outs, so the wait ends; it ends within about a second once `stop` is set.
#pragma once

#include <string>

#include "platform/stop.h"
#include "platform/ui.h"
#include "platform/worker.h"
#include "text/string_grid.h"

namespace seo5 {

class Nxl {
 public:
  // Starts the work at once. `table` is prepared by the caller (rows cleared, its
  // caption in cell (0, 0), row count 2); with n words it ends with n + 1 rows, word i in
  // cell (0, i); with none it is left as it was. `keyword` is GBK. The request watches
  // `stop`, which must outlive the worker.
  Nxl(std::string keyword, StringGrid& table, UiLoop& loop, const StopFlag& stop);
  Nxl(const Nxl&) = delete;
  Nxl& operator=(const Nxl&) = delete;

  bool Done() const { return worker_.ended(); }
  // True when the request failed; meaningful once Done() is true.
  bool Failed() const { return failed_; }

 private:
  void Execute(const Worker::Link& link);

  const std::string keyword_;
  StringGrid& table_;
  bool failed_ = false;
  Worker worker_;  // last: destroyed first, so the work ends before what it writes
};

}  // namespace seo5
