// Ui: what the core needs from the user interface, so that the core never includes GTK.
// It is two things: the dialogs (Dialogs) and the event loop (UiLoop). Work off the UI
// thread gets neither: it gets a Worker::Link (worker.h), whose posts reach the loop.
//
// The GTK front-end implements it on the main loop; unit tests use a recording double.
// Texts are GbkText (text/gbk_text.h); implementations convert at their edge.
//
// Threading: every member is called on the UI thread only, except UiLoop::WakeUp and
// UiLoop::Post, which may be called from any thread.
// Re-entrancy: every call that shows a box or handles events may run any event handler
// nested inside it (the console's pollers among them); see console/console.h.
// Lifetime: the Ui outlives every thread that may call it (owners join their workers
// before the Ui goes away).
#pragma once

#include <functional>
#include <string>

#include "text/gbk_text.h"

namespace seo5 {

enum class MessageIcon { kNone, kError, kWarning, kInformation, kQuestion };

// The modal dialogs. Each one handles other events (timers included) while it is open.
class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // A modal message box with caption and icon; returns when the user closes it.
  virtual void MessageBox(const GbkText& text, const GbkText& caption, MessageIcon icon) = 0;
  // A modal question with Yes and No; true when the user answers Yes. Closing the box
  // without an answer is No.
  virtual bool AskYesNo(const GbkText& text, const GbkText& caption) = 0;
  // The plain message dialog: the application title as its caption, an OK button.
  virtual void ShowMessage(const GbkText& text) = 0;
};

// The UI thread's event loop.
class UiLoop {
 public:
  virtual ~UiLoop() = default;

  // Handles the events that are pending now, once, and returns.
  virtual void ProcessPendingEvents() = 0;
  // Keeps handling events until `done` returns true. Sleeps in the event loop between
  // checks, never spins: whoever makes `done` true from another thread calls WakeUp()
  // afterwards so that the wait re-checks at once.
  virtual void PumpUntil(const std::function<bool()>& done) = 0;
  // Makes a running PumpUntil re-check its condition. Any thread; harmless when nothing
  // waits.
  virtual void WakeUp() = 0;
  // Queues `task` to run on the UI thread, in the order posted, and returns at once; it
  // never waits for the UI thread. Wakes a waiting PumpUntil. A task still queued when
  // the event loop ends is destroyed unrun. Any thread. Callers want a UiInbox
  // (ui_inbox.h) or a Worker (worker.h), whose owner can close it, rather than this.
  virtual void Post(std::function<void()> task) = 0;
};

class Ui : public Dialogs, public UiLoop {};

}  // namespace seo5
