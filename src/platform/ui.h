// Ui: what the core needs from the user interface, so that the core never includes GTK.
//
// The GTK front-end implements it on the main loop; the CLI implements it on the
// terminal; unit tests use a recording double. Texts are GBK; implementations convert
// at their edge.
//
// Threading: MessageBox, ShowMessage, ProcessPendingEvents and PumpUntil are called on the
// UI thread only. RunOnUiThread may be called from any thread.
#pragma once

#include <functional>
#include <string>

namespace seo5 {

enum class MessageIcon { kNone, kError, kWarning, kInformation, kQuestion };

class Ui {
 public:
  virtual ~Ui() = default;

  // A modal message box with caption and icon; returns when the user closes it.
  virtual void MessageBox(const std::string& text, const std::string& caption,
                          MessageIcon icon) = 0;
  // The plain message dialog (no caption of ours, an OK button).
  virtual void ShowMessage(const std::string& text) = 0;
  // Handles the events that are pending now, once, and returns.
  virtual void ProcessPendingEvents() = 0;
  // Keeps handling events until `done` returns true. Blocks in the event loop (woken by
  // the worker that makes `done` true), never spins.
  virtual void PumpUntil(const std::function<bool()>& done) = 0;
  // Runs `task` on the UI thread and waits until it has run.
  virtual void RunOnUiThread(const std::function<void()>& task) = 0;
};

}  // namespace seo5
