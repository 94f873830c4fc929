// The download window of the upgrade: a progress bar with the byte counts and a cancel
// button, above whichever window currently owns the dialogs (GtkUi::owner()). Closing
// it cancels the download too, whichever window is open beside it (it is outside the
// modal grab of the login window). Its role (WM_WINDOW_ROLE) is "Upgrade".
//
// Threading: UI thread only, after gtk_init.
#pragma once

#include <gtk/gtk.h>

#include "app/upgrade.h"
#include "gtk/gtk_ui.h"

namespace seo5::gtk {

class UpgradeWindow : public UpgradeProgressView {
 public:
  explicit UpgradeWindow(GtkUi& ui) : ui_(ui) {}
  ~UpgradeWindow() override { Close(); }
  UpgradeWindow(const UpgradeWindow&) = delete;
  UpgradeWindow& operator=(const UpgradeWindow&) = delete;

  void Open(uint64_t total, std::function<void()> cancel) override;
  void SetReceived(uint64_t received) override;
  void Close() override;

 private:
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
  void Cancel();

  GtkUi& ui_;
  GtkWidget* window_ = nullptr;
  GtkWidget* bar_ = nullptr;
  uint64_t total_ = 0;
  std::function<void()> cancel_;
};

}  // namespace seo5::gtk
