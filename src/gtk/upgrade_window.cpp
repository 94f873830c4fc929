/*
 * Shows the download progress of an upgrade. Open builds a fresh window with its own window group,
 * a label, a progress bar and a cancel button, closing any earlier window first. SetReceived
 * updates the bar's fraction and byte text, and Close destroys the window and drops the callback.
 * Cancelling, by button or close box, runs the cancel callback at most once and leaves the window
 * up, showing a cancelling message, until the owner calls Close.
 */
#include "gtk/upgrade_window.h"

#include <cstdio>
#include <string>

#include "gtk/look.h"

namespace seo5::gtk {
namespace {

std::string Megabytes(uint64_t bytes) {
  char text[32];
  // Binary megabytes with one decimal: for example, 1572864 bytes gives "1.5 MB".
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return text;
}

}  // namespace

void UpgradeWindow::Open(uint64_t total, std::function<void()> cancel) {
  // Reopening replaces the old window and its callback instead of stacking a second one.
  Close();
  total_ = total;
  cancel_ = std::move(cancel);
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // A window group of its own: the modal grab of the login window (the offer comes
  // while it is open) would otherwise swallow the clicks on 取消 and on the close box.
  GtkWindowGroup* group = gtk_window_group_new();
  gtk_window_group_add_window(group, GTK_WINDOW(window_));
  g_object_unref(group);  // the window keeps it
  SetWindowNames(GTK_WINDOW(window_), "Upgrade");
  gtk_window_set_title(GTK_WINDOW(window_), "升级");
  gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window_), 360, -1);
  if (GtkWindow* owner = ui_.owner()) {
    gtk_window_set_transient_for(GTK_WINDOW(window_), owner);
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER_ON_PARENT);
  } else {
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  }
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 10);
  gtk_container_set_border_width(GTK_CONTAINER(box), 14);
  gtk_container_add(GTK_CONTAINER(window_), box);
  GtkWidget* label = gtk_label_new("正在下载新版本……");
  gtk_widget_set_halign(label, GTK_ALIGN_START);
  gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
  bar_ = gtk_progress_bar_new();
  gtk_progress_bar_set_show_text(GTK_PROGRESS_BAR(bar_), TRUE);
  gtk_box_pack_start(GTK_BOX(box), bar_, FALSE, FALSE, 0);
  GtkWidget* cancel_button = gtk_button_new_with_label("取消");
  gtk_widget_set_name(cancel_button, "cancel");
  gtk_widget_set_halign(cancel_button, GTK_ALIGN_END);
  g_signal_connect_swapped(cancel_button, "clicked",
                           G_CALLBACK(+[](UpgradeWindow* w) { w->Cancel(); }), this);
  gtk_box_pack_start(GTK_BOX(box), cancel_button, FALSE, FALSE, 0);
  g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
  // Starts the bar empty, with text reading 0.0 MB over the total, before the window appears.
  SetReceived(0);
  gtk_widget_show_all(window_);
}

void UpgradeWindow::SetReceived(uint64_t received) {
  if (bar_ == nullptr) return;
  // A total of 0 shows an empty bar. More received than the total is clamped to full: 12 of 10
  // bytes shows 1.0, while the text still gives the real counts.
  double fraction = total_ == 0 ? 0.0 : static_cast<double>(received) / static_cast<double>(total_);
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar_), fraction > 1.0 ? 1.0 : fraction);
  std::string text = Megabytes(received) + " / " + Megabytes(total_);
  gtk_progress_bar_set_text(GTK_PROGRESS_BAR(bar_), text.c_str());
}

void UpgradeWindow::Close() {
  if (window_ == nullptr) return;
  gtk_widget_destroy(window_);
  window_ = nullptr;
  bar_ = nullptr;
  cancel_ = nullptr;
}

void UpgradeWindow::Cancel() {
  // The callback is taken out before it runs, so a second click or close runs nothing. The
  // explicit reset matters because a moved-from std::function need not be empty.
  std::function<void()> cancel = std::move(cancel_);
  cancel_ = nullptr;
  if (cancel) cancel();
  // bar_ is null here when the callback closed the window.
  if (bar_ != nullptr) gtk_progress_bar_set_text(GTK_PROGRESS_BAR(bar_), "正在取消……");
}

gboolean UpgradeWindow::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<UpgradeWindow*>(self)->Cancel();
  return TRUE;  // closed when the download has ended
}

}  // namespace seo5::gtk
