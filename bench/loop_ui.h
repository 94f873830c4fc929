// LoopUi: the Ui of the benches that run the core without a window: an event loop with
// nothing in it but posted tasks and wake-ups. Message boxes are not shown but kept in
// `boxes`; a question is answered with `answer_yes`.
//
// Threading: MessageBox, AskYesNo, ProcessPendingEvents and PumpUntil on the bench's own
// thread; WakeUp and Post from any thread.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "sync/mutex.h"

namespace seo5::bench {

class LoopUi : public Ui {
 public:
  void MessageBox(const GbkText& text, const GbkText&, MessageIcon) override {
    boxes.push_back(text.bytes);
  }
  bool AskYesNo(const GbkText&, const GbkText&) override { return answer_yes; }
  void ShowMessage(const GbkText& text) override { boxes.push_back(text.bytes); }
  void ProcessPendingEvents() override {
    std::deque<std::function<void()>> tasks;
    {
      MutexLock hold(&mu_);
      tasks.swap(tasks_);
    }
    for (auto& t : tasks) t();
  }
  void PumpUntil(const std::function<bool()>& done) override {
    for (;;) {
      ProcessPendingEvents();
      if (done()) return;
      MutexLock hold(&mu_);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
      while (!woken_ && tasks_.empty() && cv_.WaitUntil(mu_, deadline)) {
      }
      woken_ = false;
    }
  }
  void WakeUp() override {
    MutexLock hold(&mu_);
    woken_ = true;
    cv_.SignalAll();
  }
  void Post(std::function<void()> task) override {
    MutexLock hold(&mu_);
    tasks_.push_back(std::move(task));
    cv_.SignalAll();
  }

  bool answer_yes = false;
  std::vector<std::string> boxes;  // GBK, in the order shown

 private:
  Mutex mu_;
  CondVar cv_;
  bool woken_ GUARDED_BY(mu_) = false;
  std::deque<std::function<void()>> tasks_ GUARDED_BY(mu_);
};

}  // namespace seo5::bench
