// LoopUi: the Ui of the benches that run the core without a window: an event loop with
// nothing in it but posted tasks and wake-ups. Message boxes are not shown but kept in
// `boxes`; a question is answered with `answer_yes`.
//
// Threading: MessageBox, AskYesNo, ProcessPendingEvents and PumpUntil on the bench's own
// thread; WakeUp and Post from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui.h"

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
      std::lock_guard<std::mutex> hold(mu_);
      tasks.swap(tasks_);
    }
    for (auto& t : tasks) t();
  }
  void PumpUntil(const std::function<bool()>& done) override {
    for (;;) {
      ProcessPendingEvents();
      if (done()) return;
      std::unique_lock<std::mutex> hold(mu_);
      cv_.wait_for(hold, std::chrono::milliseconds(500), [&] { return woken_ || !tasks_.empty(); });
      woken_ = false;
    }
  }
  void WakeUp() override {
    std::lock_guard<std::mutex> hold(mu_);
    woken_ = true;
    cv_.notify_all();
  }
  void Post(std::function<void()> task) override {
    std::lock_guard<std::mutex> hold(mu_);
    tasks_.push_back(std::move(task));
    cv_.notify_all();
  }

  bool answer_yes = false;
  std::vector<std::string> boxes;  // GBK, in the order shown

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool woken_ = false;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace seo5::bench
