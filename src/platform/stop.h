// StopFlag: how long work learns that it is to stop, and how it waits without outliving
// that news.
//
// The owner of the work (a window, a batch run, the command-line tool on Ctrl-C) keeps
// one flag and calls Stop(); the work checks stopped() between steps, sleeps only
// through Sleep(), and hands the flag to its HTTP clients (HttpClient::SetStopFlag), so a
// request in flight ends too.
//
// Threading: every member may be called from any thread at any time.
// Ownership: the flag must outlive every piece of work and client that watches it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace seo5 {

class StopFlag {
 public:
  StopFlag() = default;
  StopFlag(const StopFlag&) = delete;
  StopFlag& operator=(const StopFlag&) = delete;

  // Sets the flag for good and ends every Sleep at once.
  void Stop();
  bool stopped() const { return stopped_.load(std::memory_order_acquire); }
  // Waits `duration`, or less when the flag is set meanwhile. True when the whole
  // duration passed with the flag clear.
  bool Sleep(std::chrono::milliseconds duration) const;

 private:
  std::atomic<bool> stopped_{false};
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
};

}  // namespace seo5
