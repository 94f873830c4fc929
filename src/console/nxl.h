// nxl: the worker that fetches the dropdown of one keyword on its own thread, for a
// command that waits for it on the UI thread.
//
// Ownership: the caller owns the worker and the work table it fills; both live until the
// worker is destroyed.
// Threading: the worker writes the table from its own thread; the caller must not touch
// the table until Done() is true. Done() publishes the rows (release on the worker,
// acquire here). After setting Done the worker calls ui.WakeUp(), so a Ui::PumpUntil
// waiting on Done() re-checks at once.
// Failure: the worker always ends and always sets Done: a failed request (or anything
// thrown inside it) writes no rows and sets Failed(). The request has the client's
// time-outs, so the wait ends; it ends within about a second once `stop` is set.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "platform/stop.h"
#include "platform/ui.h"
#include "text/string_grid.h"

namespace seo5 {

class Nxl {
 public:
  // Starts the worker at once. `table` is prepared by the caller (rows cleared, its
  // caption in cell (0, 0), row count 2); with n words it ends with n + 1 rows, word i in
  // cell (0, i); with none it is left as it was. `keyword` is GBK. The request watches
  // `stop`, which must outlive the worker.
  Nxl(std::string keyword, StringGrid& table, Ui& ui, const StopFlag& stop);
  // Waits for the worker thread to end.
  ~Nxl();
  Nxl(const Nxl&) = delete;
  Nxl& operator=(const Nxl&) = delete;

  // Any thread.
  bool Done() const { return done_.load(std::memory_order_acquire); }
  // True when the request failed; meaningful once Done() is true.
  bool Failed() const { return failed_; }

 private:
  void Execute();

  const std::string keyword_;
  StringGrid& table_;
  Ui& ui_;
  const StopFlag& stop_;
  bool failed_ = false;
  std::atomic<bool> done_{false};
  std::thread thread_;  // last: starts once every other member is set
};

}  // namespace seo5
