// TerminalUi: the Ui of the command-line tool. Messages go to stderr in UTF-8; there is
// no event loop, so pending events are none and waits run their task directly.
//
// Threading: MessageBox/ShowMessage/ProcessPendingEvents/PumpUntil from the main thread;
// RunOnUiThread from any thread (tasks are serialised by a lock).
#pragma once

#include <mutex>

#include "platform/ui.h"

namespace seo5::cli {

class TerminalUi : public Ui {
 public:
  void MessageBox(const std::string& text, const std::string& caption, MessageIcon icon) override;
  void ShowMessage(const std::string& text) override;
  void ProcessPendingEvents() override {}
  // Without an event loop only another thread can make `done` true: wait politely.
  void PumpUntil(const std::function<bool()>& done) override;
  void RunOnUiThread(const std::function<void()>& task) override;

 private:
  std::mutex run_mu_;
};

}  // namespace seo5::cli
