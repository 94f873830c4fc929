// RegWindow: the registration window TFreg, a dialog filled by its own web view `wbreg`
// that shows the back-end's free registration page. It has no logic of its own.
//
// It exists for the whole run (hidden between uses); closing it hides it.
// Threading: UI thread only, after gtk_init.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace seo5::gtk {

class RegWindow {
 public:
  RegWindow();  // hidden; 555 x 521 client area, caption "用户免费注册"
  ~RegWindow();
  RegWindow(const RegWindow&) = delete;
  RegWindow& operator=(const RegWindow&) = delete;

  // Navigates wbreg to `url_utf8` and shows the window modally (centred on the desktop,
  // above whatever it was made transient for); returns when the user closes it. Events
  // keep being handled meanwhile.
  void ShowModal(const std::string& url_utf8);
  GtkWindow* window() { return GTK_WINDOW(window_); }

 private:
  static gboolean OnDelete(GtkWidget* widget, GdkEvent* event, gpointer self);

  GtkWidget* window_ = nullptr;
  GtkWidget* wbreg_ = nullptr;
  GMainLoop* loop_ = nullptr;  // the modal loop while shown
};

}  // namespace seo5::gtk
