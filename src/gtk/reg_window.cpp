/*
 * Builds the registration dialog once and reuses it. The constructor makes a hidden, fixed-size
 * dialog that holds a web view. ShowModal loads a URL and runs a nested main loop until OnDelete
 * quits it, then hides the window and blanks the page. loop_ is the shared state: it is non-null
 * only while the dialog is shown, which both stops a second ShowModal and tells OnDelete whether
 * there is a loop to quit.
 */
#include "gtk/reg_window.h"

#include <webkit2/webkit2.h>

#include "gtk/look.h"

namespace seo5::gtk {
namespace {

constexpr int kClientWidth = 555;
constexpr int kClientHeight = 521;

}  // namespace

RegWindow::RegWindow() {
  InstallLook();
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // Holds a reference of our own, which the destructor releases after gtk_widget_destroy.
  g_object_ref_sink(window_);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, "用户免费注册");
  SetWindowNames(window, "TFreg");
  gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(window, FALSE);
  wbreg_ = webkit_web_view_new();
  gtk_widget_set_name(wbreg_, "wbreg");
  gtk_widget_set_size_request(wbreg_, kClientWidth, kClientHeight);
  gtk_container_add(GTK_CONTAINER(window_), wbreg_);
  gtk_widget_show(wbreg_);
  g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
}

RegWindow::~RegWindow() {
  gtk_widget_destroy(window_);
  g_object_unref(window_);
}

void RegWindow::ShowModal(const std::string& url_utf8) {
  if (loop_ != nullptr) return;  // already shown
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(wbreg_), url_utf8.c_str());
  gtk_window_set_modal(GTK_WINDOW(window_), TRUE);
  gtk_window_present(GTK_WINDOW(window_));
  loop_ = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop_);
  g_main_loop_unref(loop_);
  loop_ = nullptr;
  gtk_widget_hide(window_);
  // The next registration starts from a clean page, not from this one's leftovers.
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(wbreg_), "about:blank");
}

gboolean RegWindow::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
  RegWindow* reg = static_cast<RegWindow*>(self);
  // A close request while the dialog is not shown has no loop to quit, and returning TRUE keeps
  // GTK from destroying the window either way.
  if (reg->loop_ != nullptr) g_main_loop_quit(reg->loop_);
  return TRUE;  // kept for the next use; ShowModal hides it
}

}  // namespace seo5::gtk
