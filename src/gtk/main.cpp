// seo5, the desktop client: the main window and the registration window exist before
// the login gate runs; only a passed gate lets the main loop run.
//
// The windows take their icon from the executable's own resource table. The upgrade
// check belongs to the program, not to the login window: it may still be asking or
// downloading when the main window is up. A restart (of the agent branding or of an
// upgrade) unwinds: the login gate or the main loop ends, the windows and their WebKit
// processes go, the upgrade worker is joined, and only then is the restart script
// started, just before the process exits.
//
// A restart that was cut off before its swap (restart.h) is finished first.
//
// No command-line argument is read. The diagnostic log is off, so the terminal stays
// quiet; for tests and failure reports SEO5_LOG_FILE names a file that it is appended to,
// together with whatever the libraries below print.
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/restart.h"
#include "app/upgrade.h"
#include "gtk/app_icon.h"
#include "gtk/gtk_ui.h"
#include "gtk/login_window.h"
#include "gtk/main_window.h"
#include "gtk/reg_window.h"
#include "gtk/upgrade_window.h"
#include "platform/files.h"
#include "platform/log.h"
#include "search/proxy_list.h"
#include "search/proxy_route.h"
#include "text/gbk.h"

#ifndef SEO5_VERSION
#error "SEO5_VERSION (the program's version, \"5.18\") comes from the build"
#endif

namespace {

// Runs the windows; true when the program is to end for its restart.
bool RunWindows(seo5::gtk::GtkUi& ui, seo5::Upgrader& upgrader, seo5::RestartRequest& restart) {
  seo5::gtk::MainWindow main_window(ui);
  seo5::gtk::RegWindow reg;
  seo5::gtk::LoginGateHooks hooks;
  hooks.restart = &restart;
  hooks.start_upgrade_check = [&upgrader] { upgrader.Start(); };
  seo5::gtk::GateResult gate = seo5::gtk::RunLoginGate(ui, reg, [&] { main_window.OpenWB(); },
                                                       hooks);
  if (gate == seo5::gtk::GateResult::kPassed) {
    ui.SetOwner(main_window.window());
    main_window.Show();
    restart.SetListener([] { gtk_main_quit(); });
    gtk_main();
    restart.SetListener(nullptr);
    ui.SetOwner(nullptr);
  }
  upgrader.Stop();
  return gate == seo5::gtk::GateResult::kRestarting || restart.pending();
}

// Sends the searches through the proxies of `proxies.txt` beside the executable, when
// there is one (found whatever its letter case, like the other local files). False when
// the file is there but cannot be used: the user is told, and the program ends rather
// than search from the address the list was to hide.
bool UseProxyList(seo5::Ui& ui, const std::string& exe_dir) {
  std::optional<std::string> path = seo5::files::FindInFolder(exe_dir, "proxies.txt");
  if (!path) return true;
  seo5::Result<std::vector<seo5::Proxy>> proxies = seo5::ReadProxyList(*path);
  if (!proxies.ok()) {
    seo5::Log("seo5: " + proxies.status().message());
    ui.ShowMessage(seo5::GbkText(seo5::Gbk("代理列表 proxies.txt 无法使用：") +
                                 seo5::Utf8ToGbk(proxies.status().message()) +
                                 seo5::Gbk("。请改正或删除该文件后再启动。")));
    return false;
  }
  seo5::Log("seo5: searching through the " + std::to_string(proxies->size()) + " proxies of " +
            *path);
  seo5::UseProxyPool(std::make_shared<seo5::ProxyPool>(
      std::move(*proxies), seo5::ProxyPoolPolicy{},
      [](const std::string& note) { seo5::Log("seo5: " + seo5::GbkToUtf8(note)); }));
  return true;
}

}  // namespace

int main() {
  if (const char* log = std::getenv("SEO5_LOG_FILE"); log && *log) {
    if (!std::freopen(log, "a", stderr)) return 1;
    std::setvbuf(stderr, nullptr, _IOLBF, 0);
    seo5::SetLogStream(stderr);
  }
  const std::string exe = seo5::files::ExecutablePath();
  seo5::Log(std::string("seo5: version ") + SEO5_VERSION + " (process " +
            std::to_string(getpid()) + ") starting from " + exe);
  if (seo5::FinishInterruptedRestart(exe)) {
    // The program in place is now the one the cut-off restart was for: run that instead.
    seo5::Log("seo5: starting the replaced program");
    execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    seo5::Log("seo5: the replaced program could not be started; going on");
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "seo5: no display to open the windows on\n");
    return 1;
  }
  seo5::gtk::UseExecutableIcon(exe);
  seo5::gtk::GtkUi ui;
  if (!UseProxyList(ui, seo5::files::FolderOf(exe))) return 1;
  seo5::gtk::UpgradeWindow upgrade_window(ui);
  seo5::RestartRequest restart;
  bool restarting;
  {
    seo5::Upgrader upgrader(ui, upgrade_window, restart, exe, SEO5_VERSION);
    restarting = RunWindows(ui, upgrader, restart);
  }
  if (restarting) {
    // Whatever the windows left queued still runs before the process ends.
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    seo5::Log(std::string("seo5: restarting through ") + seo5::kRestartScriptName);
    if (!seo5::StartRestartScript(exe)) seo5::Log("seo5: the restart script could not be started");
  }
  return 0;
}
