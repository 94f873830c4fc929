// Progress: what long work (a result-page walk, a batch of keywords) reports to, and
// where it learns that it is to stop. It replaces a Ui& in code that may run either on
// the UI thread or on a worker: the same finder then serves both.
//
// Threading: Report and Pause are called on the thread that does the work; stopped()
// and stop_flag() from any thread. What Report does with the note is the
// implementation's business (pump UI events, post to the UI thread, print a line).
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/stop.h"

namespace seo5 {

class Progress {
 public:
  virtual ~Progress() = default;

  // A step of the work has ended; `note` says what, for a person (GBK, may be empty).
  // Returns false once the work is to stop; the work then ends as soon as it can.
  virtual bool Report(const std::string& note) = 0;
  // True once the work is to stop.
  virtual bool stopped() const = 0;
  // Waits `duration`, ending early when the work is to stop; false when it is.
  virtual bool Pause(std::chrono::milliseconds duration) = 0;
  // The flag that HTTP clients of this work watch (HttpClient::SetStopFlag); never null,
  // lives as long as this object.
  virtual const StopFlag* stop_flag() const = 0;
};

// A Progress on a StopFlag of the caller's, with an optional callback for each report.
class FlagProgress final : public Progress {
 public:
  using OnReport = std::function<void(const std::string& note)>;
  // `stop` must outlive this object.
  explicit FlagProgress(const StopFlag& stop, OnReport on_report = nullptr)
      : stop_(stop), on_report_(std::move(on_report)) {}

  bool Report(const std::string& note) override {
    if (on_report_) on_report_(note);
    return !stop_.stopped();
  }
  bool stopped() const override { return stop_.stopped(); }
  bool Pause(std::chrono::milliseconds duration) override { return stop_.Sleep(duration); }
  const StopFlag* stop_flag() const override { return &stop_; }

 private:
  const StopFlag& stop_;
  OnReport on_report_;
};

}  // namespace seo5
