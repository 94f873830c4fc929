// CountingProgress: a Progress double for tests of long work. It counts the reports and
// keeps their notes, can run a test's action at each report (e.g. to stop the work after
// the second page), and stops on its own StopFlag.
//
// Threading: Report and Pause on the working thread; stopped(), Stop() and the counts
// from any thread once the work has ended (reports() at any time).
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/progress.h"
#include "platform/stop.h"

namespace seo5::testing {

class CountingProgress final : public Progress {
 public:
  bool Report(const std::string& note) override {
    {
      std::lock_guard<std::mutex> hold(mu_);
      notes_.push_back(note);
    }
    int n = reports_.fetch_add(1) + 1;
    if (on_report) on_report(n);
    return !stop_.stopped();
  }
  bool stopped() const override { return stop_.stopped(); }
  bool Pause(std::chrono::milliseconds duration) override { return stop_.Sleep(duration); }
  const StopFlag* stop_flag() const override { return &stop_; }

  void Stop() { stop_.Stop(); }
  int reports() const { return reports_.load(); }
  std::vector<std::string> notes() const {
    std::lock_guard<std::mutex> hold(mu_);
    return notes_;
  }

  // Runs at each report with the count so far (1 for the first), before it answers.
  std::function<void(int)> on_report;

 private:
  StopFlag stop_;
  std::atomic<int> reports_{0};
  mutable std::mutex mu_;
  std::vector<std::string> notes_;
};

}  // namespace seo5::testing
