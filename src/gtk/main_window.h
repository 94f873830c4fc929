// MainWindow: TFmain, the main window, whose whole client area is the web console.
//
// A fixed client area of 1041 x 619 pixels, centred, not resizable (so the window
// manager offers no maximise); the console browser wb1 fills it. The eight pollers are
// created disabled; OpenWB enables them. A flag the page raises makes its poller tick at
// once, on the page adapter's word (gtk/pollers.h); their timers are the safety net.
// Closing the window hides it, stops the pollers, stops the Console and ends gtk_main.
// The Console's stop flag is the only one: every command watches it, the batch runs and
// the account-wide job included, so a command that waits on the network ends within
// about a second (its requests watch the flag and its worker is joined), writes nothing
// more and shows nothing, and gtk_main returns promptly.
//
// Creating it applies the installed skin (gtk/skin.h). Its caption is the agent's title
// (BrandingFeed), the program's name while there is none.
//
// Threading: UI thread only, after gtk_init.
// Ownership: owns the window, the view, its page adapter and the Console; `ui` must
// outlive the MainWindow.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "batch/batch_commands.h"
#include "app/branding_feed.h"
#include "console/console.h"
#include "gtk/pollers.h"
#include "gtk/webkit_page.h"
#include "platform/ui.h"

namespace seo5::gtk {

class MainWindow {
 public:
  explicit MainWindow(Ui& ui);  // hidden, pollers disabled
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Navigates wb1 to the console address of the logged-in session and enables the
  // pollers in kPollers order; returns at once. A second call navigates again.
  void OpenWB();
  // Shows the window; from then on closing it ends gtk_main.
  void Show();

  GtkWindow* window() { return GTK_WINDOW(window_); }
  WebKitWebView* wb1() { return wb1_; }
  Page& page() { return *page_; }
  // For the batch commands' seams.
  Console& console() { return *console_; }

 private:
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                               gpointer);

  GtkWidget* window_;
  WebKitWebView* wb1_;
  std::unique_ptr<WebKitPage> page_;
  std::unique_ptr<Console> console_;
  Pollers pollers_;
  std::unique_ptr<BatchCommands> batch_;
  BrandingFeed::Subscription branding_;  // the caption follows the agent's title
};

}  // namespace seo5::gtk
