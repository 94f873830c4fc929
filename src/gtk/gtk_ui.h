// GtkUi: the Ui of the desktop client, on the GTK main loop.
//
// Message boxes, the yes/no question and the plain message dialog are each a top-level
// window of their own: its title is the caption (the plain dialog's is the application
// title), it is transient for the owner window when one is set, the Enter key presses its
// default button, and it runs a nested main loop, so GLib timers (the console's pollers)
// keep firing while it is open. Each one writes a line to the client's diagnostic log
// (platform/log.h) when it is shown: `seo5: message "TITLE" "TEXT"`, both JSON-quoted
// UTF-8 and cut to kQuoteChars characters.
//
// Threading: construct on the thread that runs the GTK main loop (the UI thread). Every
// member but WakeUp and Post is UI thread only (the dialogs and the pumps check it, and
// stop the program when called from another thread); those two may be called from any
// thread.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "app/branding_feed.h"
#include "gtk/ui_thread.h"
#include "platform/ui.h"

namespace seo5::gtk {

// The application title until the agent's branding sets another (UTF-8).
inline constexpr char kAppTitle[] = "seo5";

class GtkUi : public Ui {
 public:
  GtkUi();
  GtkUi(const GtkUi&) = delete;
  GtkUi& operator=(const GtkUi&) = delete;

  // The window that owns the dialogs (they stay above it); null for none. The owner must
  // outlive its use here: set null before destroying it.
  void SetOwner(GtkWindow* owner) { owner_ = owner; }
  GtkWindow* owner() const { return owner_; }
  // The application title shown on the plain message dialog (UTF-8).
  void SetAppTitle(std::string title_utf8) { app_title_ = std::move(title_utf8); }
  const std::string& app_title() const { return app_title_; }

  void MessageBox(const GbkText& text, const GbkText& caption, MessageIcon icon) override;
  bool AskYesNo(const GbkText& text, const GbkText& caption) override;
  void ShowMessage(const GbkText& text) override;
  // Dispatches what is pending now without waiting, and returns.
  void ProcessPendingEvents() override;
  // Blocking iterations of the default main context until `done()`; sleeps in poll().
  void PumpUntil(const std::function<bool()>& done) override;
  // g_main_context_wakeup(NULL).
  void WakeUp() override;
  // An idle source on the default main context that owns the task.
  void Post(std::function<void()> task) override;

 private:
  UiThreadCheck ui_thread_;
  GtkWindow* owner_ = nullptr;
  std::string app_title_ = kAppTitle;
  // The application title and the windows' icon follow the agent's branding.
  BrandingFeed::Subscription branding_;
};

}  // namespace seo5::gtk
