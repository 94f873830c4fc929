// StopFlag: how long work learns that it is to stop, and how it waits without outliving
// that news.
//
// The owner of the work (a window, a batch run, the command-line tool on Ctrl-C) keeps
// one flag and calls Stop(); the work checks stopped() between steps, sleeps only
// through Sleep(), and hands the flag to its HTTP clients (HttpClient::SetStopFlag), so a
// request in flight ends too.
//
// A flag may follow a parent: it is stopped when either is, so a Worker can be cancelled
// on its own while its owner's flag (the window's) still ends it too.
//
// Threading: every member may be called from any thread at any time.
// Ownership: the flag must outlive every piece of work and client that watches it; a
// parent must outlive the flags that follow it.
#pragma once

#include <atomic>
#include <chrono>
#include <vector>

#include "sync/mutex.h"

namespace seo5 {

class StopFlag {
 public:
  StopFlag() = default;
  // A flag that is stopped as soon as `parent` is (at once when it already is); none
  // when null.
  explicit StopFlag(const StopFlag* parent);
  ~StopFlag();
  StopFlag(const StopFlag&) = delete;
  StopFlag& operator=(const StopFlag&) = delete;

  // Sets the flag for good, and those that follow it, and ends their Sleeps at once.
  // The parent is not touched.
  void Stop();
  bool stopped() const { return stopped_.load(std::memory_order_acquire); }
  // Waits `duration`, or less when the flag is set meanwhile. True when the whole
  // duration passed with the flag clear.
  bool Sleep(std::chrono::milliseconds duration) const;

 private:
  const StopFlag* parent_ = nullptr;
  std::atomic<bool> stopped_{false};
  mutable Mutex mu_;
  mutable CondVar cv_;
  mutable std::vector<StopFlag*> children_ GUARDED_BY(mu_);
};

}  // namespace seo5
