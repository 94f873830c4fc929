// RecordingUi: a Ui double for unit tests. Message boxes and questions are recorded, not
// shown; events are "handled" by counting and by running `on_pump`, where a test puts
// what the event loop would have done (a timer tick, say); posted tasks run on the next
// pass. PumpUntil sleeps between passes until WakeUp(), like the real loop.
//
// Every wait has an end: a PumpUntil whose condition does not hold within
// `pump_deadline` fails the test and throws std::runtime_error, so a wait that would
// never end (a worker that never reports) fails that test at once, not at the test
// runner's time-out.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "sync/mutex.h"

namespace seo5::testing {

class RecordingUi : public Ui {
 public:
  struct Box {
    std::string text;
    std::string caption;
    MessageIcon icon;
  };

  void MessageBox(const GbkText& text, const GbkText& caption, MessageIcon icon) override {
    {
      MutexLock hold(&mu_);
      boxes.push_back({text.bytes, caption.bytes, icon});
    }
    if (on_modal) on_modal();
  }
  bool AskYesNo(const GbkText& text, const GbkText& caption) override {
    MutexLock hold(&mu_);
    questions.push_back({text.bytes, caption.bytes, MessageIcon::kQuestion});
    return answer_yes;
  }
  void ShowMessage(const GbkText& text) override {
    {
      MutexLock hold(&mu_);
      messages.push_back(text.bytes);
    }
    if (on_modal) on_modal();
  }
  void ProcessPendingEvents() override {
    std::deque<std::function<void()>> posted;
    {
      MutexLock hold(&mu_);
      ++pumps;
    }
    {
      MutexLock hold(&wake_mu_);
      posted.swap(posted_);
    }
    for (auto& task : posted) task();
    if (on_pump) on_pump();
  }
  void PumpUntil(const std::function<bool()>& done) override {
    auto deadline = std::chrono::steady_clock::now() + pump_deadline;
    for (;;) {
      ProcessPendingEvents();
      if (done()) return;
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "PumpUntil: the condition did not hold within " << pump_deadline.count()
                      << " s";
        throw std::runtime_error("PumpUntil did not end");
      }
      MutexLock hold(&wake_mu_);
      const unsigned long seen = wakes_;
      const auto pass_end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (wakes_ == seen && posted_.empty() && wake_.WaitUntil(wake_mu_, pass_end)) {
      }
    }
  }
  void WakeUp() override {
    {
      MutexLock hold(&wake_mu_);
      ++wakes_;
    }
    wake_.SignalAll();
  }
  // Queued; run by the next ProcessPendingEvents (and so by PumpUntil), in order.
  void Post(std::function<void()> task) override {
    {
      MutexLock hold(&wake_mu_);
      posted_.push_back(std::move(task));
    }
    wake_.SignalAll();
  }

  // Written under mu_; the test reads them directly once the work it watches has ended,
  // holding no lock, so they carry no GUARDED_BY.
  std::vector<Box> boxes;
  std::vector<Box> questions;
  std::vector<std::string> messages;
  int pumps = 0;
  bool answer_yes = false;
  // Far beyond any wait of a test that works (the longest are requests cut by their
  // client's limits after some seconds).
  std::chrono::seconds pump_deadline{60};
  // Run by every ProcessPendingEvents (and so every pass of PumpUntil), on the UI thread.
  std::function<void()> on_pump;
  // Run while a message box or message dialog is "open".
  std::function<void()> on_modal;

 private:
  Mutex mu_;
  // The loop's inbox and wake-ups, shared with any thread that posts or wakes.
  Mutex wake_mu_;
  CondVar wake_;
  std::deque<std::function<void()>> posted_ GUARDED_BY(wake_mu_);
  unsigned long wakes_ GUARDED_BY(wake_mu_) = 0;
};

}  // namespace seo5::testing
