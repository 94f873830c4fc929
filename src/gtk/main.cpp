// seo5, the desktop client: the main window and the registration window exist before
// the login gate runs; only a passed gate lets the main loop run.
//
// No command-line argument is read. The diagnostic log is off, so the terminal stays
// quiet; for tests and failure reports SEO5_LOG_FILE names a file that it is appended to,
// together with whatever the libraries below print.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

#include "gtk/gtk_ui.h"
#include "gtk/login_window.h"
#include "gtk/main_window.h"
#include "gtk/reg_window.h"
#include "platform/log.h"

int main() {
  if (const char* log = std::getenv("SEO5_LOG_FILE"); log && *log) {
    if (!std::freopen(log, "a", stderr)) return 1;
    std::setvbuf(stderr, nullptr, _IOLBF, 0);
    seo5::SetLogStream(stderr);
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "seo5: no display to open the windows on\n");
    return 1;
  }
  seo5::gtk::GtkUi ui;
  seo5::gtk::MainWindow main_window(ui);
  seo5::gtk::RegWindow reg;
  if (!seo5::gtk::RunLoginGate(ui, reg, [&] { main_window.OpenWB(); })) return 0;
  ui.SetOwner(main_window.window());
  main_window.Show();
  gtk_main();
  ui.SetOwner(nullptr);
  return 0;
}
