// TerminalUi: the Ui of the command-line tool. Messages go to stderr in UTF-8, controls
// escaped (terminal_text.h); there is no event loop, so pending events are none and a
// wait sleeps until it is woken.
//
// Threading: MessageBox/AskYesNo/ShowMessage/ProcessPendingEvents/PumpUntil from the main
// thread; WakeUp and RunOnUiThread from any thread (tasks are serialised by a lock).
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/ui.h"

namespace seo5::cli {

class TerminalUi : public Ui {
 public:
  void MessageBox(const std::string& text, const std::string& caption, MessageIcon icon) override;
  // There is nobody to ask in a script: the answer is always No.
  bool AskYesNo(const std::string& text, const std::string& caption) override;
  void ShowMessage(const std::string& text) override;
  // The only events are posted tasks: runs those queued now.
  void ProcessPendingEvents() override;
  // Runs posted tasks as they come until `done`; otherwise only another thread can make
  // `done` true, and it calls WakeUp().
  void PumpUntil(const std::function<bool()>& done) override;
  void WakeUp() override;
  void RunOnUiThread(const std::function<void()>& task) override;
  void Post(std::function<void()> task) override;

 private:
  std::deque<std::function<void()>> posted_;  // guarded by wake_mu_
  std::mutex run_mu_;
  std::mutex wake_mu_;
  std::condition_variable wake_;
  unsigned long wakes_ = 0;
};

}  // namespace seo5::cli
