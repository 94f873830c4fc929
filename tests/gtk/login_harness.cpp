// A test-only program: the login gate of the desktop client against an in-process
// sandbox, for tests that drive the real window from outside (xdotool) and for looking at
// it. It reports on stdout, one line each:
//   READY <main url> <backup url>   the sandbox listens; the gate starts
//   WINDOW TFLogin                  the login window is shown
//   FOCUS <control>                 the keyboard focus moved to a control of the window
//   TEXT <control> <utf-8 text>     the user name box changed (the password box: its length)
//   REGPAGE <status> <url>          the registration window finished loading a page
//   OPENWB <user>                   the gate called open_wb after a successful login
//   GATE PASSED | GATE FAILED       the gate ended; the exit status is 0 or 1
// SEO5_HARNESS_NOTICE, when set, is put into lbl1 (UTF-8) to look at the notice.
// SEO5_HARNESS_MAIN_DOWN=1 points the main server at a loopback port that refuses
// connections; the backup server stays the sandbox.
// It ends by itself after SEO5_HARNESS_TIMEOUT seconds (default 120) with status 3.
#include <arpa/inet.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/config.h"
#include "gtk/gtk_ui.h"
#include "gtk/login_window.h"
#include "gtk/reg_window.h"
#include "gui_environment.h"
#include "sandbox.h"
#include "text/gbk.h"

namespace {

using seo5::gtk::GtkUi;

const char* const kControls[] = {"edtUserName", "edtPasswd", "chk1", "cbb1"};

// The control that `widget` belongs to (a combo box's inner button belongs to cbb1).
const char* ControlOf(GtkWidget* widget) {
  for (; widget != nullptr; widget = gtk_widget_get_parent(widget))
    for (const char* control : kControls)
      if (std::string(gtk_widget_get_name(widget)) == control) return control;
  return "other";
}

void OnSetFocus(GtkWindow*, GtkWidget* widget, gpointer) {
  if (widget != nullptr) std::printf("FOCUS %s\n", ControlOf(widget));
}

void OnChanged(GtkEditable* editable, gpointer) {
  GtkWidget* widget = GTK_WIDGET(editable);
  const char* text = gtk_entry_get_text(GTK_ENTRY(widget));
  if (std::string(gtk_widget_get_name(widget)) == "edtPasswd")
    std::printf("TEXT edtPasswd %zu\n", std::string(text).size());
  else
    std::printf("TEXT %s %s\n", gtk_widget_get_name(widget), text);
}

void WatchControls(GtkWidget* widget, gpointer) {
  if (GTK_IS_ENTRY(widget)) g_signal_connect(widget, "changed", G_CALLBACK(OnChanged), nullptr);
  const char* notice = std::getenv("SEO5_HARNESS_NOTICE");
  if (notice != nullptr && GTK_IS_LABEL(widget) &&
      std::string(gtk_widget_get_name(widget)) == "lbl1")
    gtk_label_set_text(GTK_LABEL(widget), notice);
  if (GTK_IS_CONTAINER(widget))
    gtk_container_foreach(GTK_CONTAINER(widget), WatchControls, nullptr);
}

// Waits for the login window (the Ui's owner while the gate runs) and watches it.
gboolean WatchForLoginWindow(gpointer data) {
  GtkUi* ui = static_cast<GtkUi*>(data);
  GtkWindow* window = ui->owner();
  if (window == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(window))) return G_SOURCE_CONTINUE;
  std::printf("WINDOW %s\n", gtk_widget_get_name(GTK_WIDGET(window)));
  if (GtkWidget* focus = gtk_window_get_focus(window)) std::printf("FOCUS %s\n", ControlOf(focus));
  g_signal_connect(window, "set-focus", G_CALLBACK(OnSetFocus), nullptr);
  WatchControls(GTK_WIDGET(window), nullptr);
  return G_SOURCE_REMOVE;
}

// A loopback URL whose port refuses connections: bound once, then closed again.
std::string RefusingUrl() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
}

void OnRegistrationLoad(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (uri == nullptr || std::string(uri) == "about:blank") return;
  WebKitWebResource* page = webkit_web_view_get_main_resource(view);
  WebKitURIResponse* response = page ? webkit_web_resource_get_response(page) : nullptr;
  std::printf("REGPAGE %u %s\n", response ? webkit_uri_response_get_status_code(response) : 0, uri);
}

gboolean GiveUp(gpointer) {
  std::printf("TIMEOUT\n");
  std::fflush(stdout);
  std::_Exit(3);
}

}  // namespace

int main(int argc, char** argv) {
  seo5::testing::SetGuiTestEnvironment();
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  seo5::sandbox::SandboxOptions options;
  options.db_path = ":memory:";
  options.main_port = options.backup_port = options.search_port = options.suggest_port =
      options.cache_port = 0;
  seo5::sandbox::Sandbox sandbox(options);
  sandbox.Start();
  const char* main_down = std::getenv("SEO5_HARNESS_MAIN_DOWN");
  std::string main_url =
      main_down && std::string(main_down) == "1" ? RefusingUrl() : sandbox.MainUrl();
  seo5::config::SetMainServerUrl(main_url);
  seo5::config::SetBackupServerUrl(sandbox.BackupUrl());
  seo5::config::SetServerUrl(main_url);

  gtk_init(&argc, &argv);
  const char* timeout = std::getenv("SEO5_HARNESS_TIMEOUT");
  g_timeout_add_seconds(timeout ? std::atoi(timeout) : 120, GiveUp, nullptr);
  GtkUi ui;
  seo5::gtk::RegWindow reg;
  g_signal_connect(gtk_bin_get_child(GTK_BIN(reg.window())), "load-changed",
                   G_CALLBACK(OnRegistrationLoad), nullptr);
  g_timeout_add(20, WatchForLoginWindow, &ui);
  std::printf("READY %s %s\n", main_url.c_str(), sandbox.BackupUrl().c_str());

  bool passed = seo5::gtk::RunLoginGate(ui, reg, [] {
    std::printf("OPENWB %s\n", seo5::GbkToUtf8(seo5::config::SessionUser()).c_str());
  }) == seo5::gtk::GateResult::kPassed;
  std::printf("GATE %s\n", passed ? "PASSED" : "FAILED");
  sandbox.Stop();
  return passed ? 0 : 1;
}
