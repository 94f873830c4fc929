// ScriptedProgress: a Progress double that never sleeps. Pauses are recorded and end at
// once (or as stopped, when the flag is set); `on_pause` runs inside each pause, where a
// test does what should happen meanwhile (an engine that stops blocking, a stop request).
// Reports are counted; `on_report` runs inside each, before it answers (a stop request
// after the first page, say).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/progress.h"
#include "sync/mutex.h"

namespace seo5::testing {

class ScriptedProgress : public Progress {
 public:
  bool Report(const std::string& note) override {
    {
      MutexLock hold(&mu_);
      ++reports;
      if (!note.empty()) notes.push_back(note);
    }
    if (on_report) on_report();
    return !flag.stopped();
  }
  bool stopped() const override { return flag.stopped(); }
  bool Pause(std::chrono::milliseconds duration) override {
    {
      MutexLock hold(&mu_);
      pauses.push_back(duration);
    }
    if (on_pause) on_pause();
    return !flag.stopped();
  }
  const StopFlag* stop_flag() const override { return &flag; }

  StopFlag flag;
  std::function<void()> on_pause;
  std::function<void()> on_report;
  // Written under mu_; the test reads them directly once the work it watches has ended,
  // holding no lock, so they carry no GUARDED_BY.
  int reports = 0;                                 // every report, empty notes included
  std::vector<std::string> notes;                  // non-empty reports, in order
  std::vector<std::chrono::milliseconds> pauses;  // asked durations, in order

 private:
  Mutex mu_;
};

}  // namespace seo5::testing
