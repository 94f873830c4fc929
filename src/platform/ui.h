// Ui: what the core needs from the user interface, so that the core never includes GTK.
//
// The GTK front-end implements it on the main loop; the CLI implements it on the
// terminal; unit tests use a recording double. Texts are GBK; implementations convert
// at their edge.
//
// Threading: MessageBox, AskYesNo, ShowMessage, ProcessPendingEvents and PumpUntil are
// called on the UI thread only. WakeUp and RunOnUiThread may be called from any thread.
#pragma once

#include <functional>
#include <string>

namespace seo5 {

enum class MessageIcon { kNone, kError, kWarning, kInformation, kQuestion };

class Ui {
 public:
  virtual ~Ui() = default;

  // A modal message box with caption and icon; returns when the user closes it. Other
  // events (timers included) keep being handled while it is open.
  virtual void MessageBox(const std::string& text, const std::string& caption,
                          MessageIcon icon) = 0;
  // A modal question with Yes and No; true when the user answers Yes. Closing the box
  // without an answer is No.
  virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;
  // The plain message dialog: the application title as its caption, an OK button.
  virtual void ShowMessage(const std::string& text) = 0;
  // Handles the events that are pending now, once, and returns.
  virtual void ProcessPendingEvents() = 0;
  // Keeps handling events until `done` returns true. Sleeps in the event loop between
  // checks, never spins: whoever makes `done` true from another thread calls WakeUp()
  // afterwards so that the wait re-checks at once.
  virtual void PumpUntil(const std::function<bool()>& done) = 0;
  // Makes a running PumpUntil re-check its condition. Any thread; harmless when nothing
  // waits.
  virtual void WakeUp() = 0;
  // Runs `task` on the UI thread and waits until it has run.
  virtual void RunOnUiThread(const std::function<void()>& task) = 0;
};

}  // namespace seo5
