// RecordingUi: a Ui double for unit tests. Message boxes are recorded, not shown;
// events are "handled" by counting; RunOnUiThread runs the task at once on the caller.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui.h"

namespace seo5::testing {

class RecordingUi : public Ui {
 public:
  struct Box {
    std::string text;
    std::string caption;
    MessageIcon icon;
  };

  void MessageBox(const std::string& text, const std::string& caption, MessageIcon icon) override {
    std::lock_guard<std::mutex> hold(mu_);
    boxes.push_back({text, caption, icon});
  }
  void ShowMessage(const std::string& text) override {
    std::lock_guard<std::mutex> hold(mu_);
    messages.push_back(text);
  }
  void ProcessPendingEvents() override {
    std::lock_guard<std::mutex> hold(mu_);
    ++pumps;
  }
  void PumpUntil(const std::function<bool()>& done) override {
    while (!done()) ProcessPendingEvents();
  }
  void RunOnUiThread(const std::function<void()>& task) override { task(); }

  std::vector<Box> boxes;
  std::vector<std::string> messages;
  int pumps = 0;

 private:
  std::mutex mu_;
};

}  // namespace seo5::testing
