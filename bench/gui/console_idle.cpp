// What the console costs while nothing happens, and how soon a request is taken.
//
// Loads a console-like page into the console view (wb1's settings) in a 1041 x 619
// window, under its own Xvfb unless DISPLAY is set, with the eight pollers ticking every
// 100 ms as the console's do: Busy, then the flag (FindMailboxField, TakeCommandFlag) or
// the mode field (ReadFieldValue). For each way of reading the mailbox (the watcher's
// hints; every tick a round trip, the reference) it reports:
//   - CPU of this process and its WebKit processes over the idle window, from
//     /proc/PID/stat of the process tree (the X server is shown apart);
//   - their proportional resident memory (Pss);
//   - the time from a flag set by the page's script to the poller taking it.
//
// usage: seo5-console-idle-bench [--seconds N] [--samples N]
#include <gtk/gtk.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gtk/console_view.h"
#include "gtk/pollers.h"
#include "gtk/webkit_page.h"
#include "gui_support.h"
#include "xvfb.h"

namespace {

using seo5::Poller;
using seo5::gtk::WebKitPage;
using seo5::testing::RunFor;
using seo5::testing::RunUntil;

// ---------------------------------------------------------------- the page

std::string ConsolePage() {
  std::ostringstream html;
  html << R"(<!doctype html><html><head><meta charset="utf-8"><title>控制台</title>
<style>
body { font: 12px "AR PL UMing CN", serif; margin: 0; background: #f3f5f8; }
header { background: #2b5797; color: #fff; padding: 8px 16px; font-size: 16px; }
section { background: #fff; margin: 8px; padding: 8px; border: 1px solid #d0d7e2; }
table { border-collapse: collapse; width: 100%; }
td, th { border-bottom: 1px solid #e5e9f0; padding: 2px 6px; }
#ziran20pm { display: none; }
</style></head><body>
<header>关键词排名控制台</header>
<section><form onsubmit="return false">
关键词 <input id="kw" value="手机"> 网址 <input id="site" value="www.example.com">
<button onclick="document.getElementById('sokey').value=kw.value;sb.value='1'">查询</button>
</form></section>
<div style="display:none">
<input type="hidden" id="sb" value="0"><input type="hidden" id="sokey" value="">
<input type="hidden" id="nxlsb" value="0"><input type="hidden" id="nxlkey" value="">
<input type="hidden" id="sugsb" value="0"><input type="hidden" id="sugsokey" value="">
<input type="hidden" id="sugurl" value=""><input type="hidden" id="FirstPM" value="">
<input type="hidden" id="szs" value="0"><input type="hidden" id="zhishu" value="">
<input type="hidden" id="DayNum" value=""><input type="hidden" id="ExeType" value="0">
<input type="hidden" id="Gx_ZiRan" value="0"><input type="hidden" id="Gx_Xg" value="0">
<input type="hidden" id="Gx_SugZiRan" value="0"><input type="hidden" id="Id" value="">
<input type="hidden" id="stamp" value="">
</div>
<section id="ziran20pm"><table>)";
  for (int r = 1; r <= 100; ++r)
    html << "<tr><td id=\"key" << r << "pm\"></td><td id=\"key" << r << "url\"></td><td id=\"key"
         << r << "title\"></td></tr>\n";
  html << R"(</table></section>
<section><table id="DataList">
<tr><th></th><th>编号</th><th>关键词</th><th>网址</th><th>排名</th></tr>
<tr><td colspan="5">批量更新</td></tr><tr><td colspan="5"></td></tr>
<tr><td colspan="5"></td></tr><tr><td colspan="5"></td></tr>
)";
  for (int r = 1; r <= 100; ++r)
    html << "<tr><td><input type=\"checkbox\" value=\"" << r << "\"></td><td>" << r
         << "</td><td>关键词" << r << "</td><td>www.site" << r << ".com</td><td>0</td></tr>\n";
  html << R"(</table></section>
<script>
function sProcessMessage(t) {}
function sProcessMessageMsgTxt(a, b, c, d, e) {}
function raiseLater(ms) {
  setTimeout(function () {
    document.getElementById('stamp').value = String(performance.timeOrigin + performance.now());
    document.getElementById('sb').value = '1';
  }, ms);
}
</script></body></html>)";
  return html.str();
}

// ---------------------------------------------------------------- the pollers

const std::map<Poller, const char*> kFlags = {
    {Poller::kTmr1, "sb"},      {Poller::kTmr2, "Gx_ZiRan"},        {Poller::kTmr3, "Gx_Xg"},
    {Poller::kTmr4, "szs"},     {Poller::kTmrSugZr, "Gx_SugZiRan"}, {Poller::kTmr5, "sugsb"},
    {Poller::kTmrNxl, "nxlsb"},
};

struct ConsoleTicks {
  WebKitPage* page;
  std::vector<double> latencies_ms;

  void Tick(Poller poller) {
    if (page->Busy()) return;
    if (poller == Poller::kTmr6) {
      std::optional<std::string> mode = page->ReadFieldValue("ExeType");
      if (mode && *mode != "0") page->SetElementValue("ExeType", "0");
      return;
    }
    const char* flag = kFlags.at(poller);
    if (!page->FindMailboxField(flag)) return;
    std::optional<seo5::Page::TakenFlag> taken = page->TakeCommandFlag(flag, {"stamp"});
    if (!taken || poller != Poller::kTmr1) return;
    double now_ms = g_get_real_time() / 1000.0;
    latencies_ms.push_back(now_ms - std::atof(taken->params[0].c_str()));
  }
};

// ---------------------------------------------------------------- the process tree

struct Proc {
  int pid = 0, ppid = 0;
  std::string name;
  long long ticks = 0;  // utime + stime
};

std::map<int, Proc> ReadProcs() {
  std::map<int, Proc> procs;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string pid = entry.path().filename();
    if (pid.empty() || !std::all_of(pid.begin(), pid.end(), ::isdigit)) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;
    size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    Proc p;
    p.pid = std::stoi(pid);
    p.name = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    std::vector<std::string> f;
    while (rest >> field) f.push_back(field);
    if (f.size() < 13) continue;
    p.ppid = std::stoi(f[1]);                         // field 4
    p.ticks = std::stoll(f[11]) + std::stoll(f[12]);  // fields 14, 15
    procs[p.pid] = p;
  }
  return procs;
}

// Processes of this bench that are not the client: the X server and the web server.
struct Helpers {
  int x_server = -1;
  int web_server = -1;
  bool Has(int pid) const { return pid == x_server || pid == web_server; }
};

// This process and everything below it but the helpers.
std::vector<int> Tree(const std::map<int, Proc>& procs, const Helpers& helpers) {
  std::vector<int> tree{getpid()};
  for (size_t i = 0; i < tree.size(); ++i)
    for (const auto& [pid, p] : procs)
      if (p.ppid == tree[i] && !helpers.Has(pid)) tree.push_back(pid);
  return tree;
}

long long PssKb(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("Pss:", 0) == 0) return std::atoll(line.c_str() + 4);
  return 0;
}

struct Usage {
  std::map<std::string, double> percent_by_name;  // of one core
  double total = 0;
  double x_server = 0;
};

// CPU of the tree between two readings, per process name. A process that started in
// between counts from zero; one that ended is left out.
Usage CpuBetween(const std::map<int, Proc>& a, const std::map<int, Proc>& b, const Helpers& helpers,
                 double seconds) {
  double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  Usage u;
  for (int pid : Tree(b, helpers)) {
    const Proc& now = b.at(pid);
    long long before = a.count(pid) ? a.at(pid).ticks : 0;
    double pct = (now.ticks - before) / tick / seconds * 100.0;
    u.percent_by_name[pid == getpid() ? "client (UI process)" : now.name] += pct;
    u.total += pct;
  }
  int x = helpers.x_server;
  if (x > 0 && a.count(x) && b.count(x))
    u.x_server = (b.at(x).ticks - a.at(x).ticks) / tick / seconds * 100.0;
  return u;
}

// ---------------------------------------------------------------- one run

struct Options {
  int seconds = 30;
  int samples = 40;
};

bool Report(WebKitWebView* view, WebKitPage* page, ConsoleTicks* console, bool watched,
            const Options& options, const Helpers& helpers);

// Returns false when the page did not load or a request was not taken.
bool Measure(const std::string& url, bool watched, const Options& options, const Helpers& helpers) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  WebKitWebView* view = seo5::gtk::NewConsoleView();
  gtk_widget_set_size_request(GTK_WIDGET(view), 1041, 619);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_widget_show_all(window);
  auto page = std::make_unique<WebKitPage>(view, WebKitPage::Options{2000, watched});
  ConsoleTicks console{page.get(), {}};
  seo5::gtk::Pollers pollers([&](Poller p) { console.Tick(p); },
                             [&] { return page->ReadWaiting(); });
  webkit_web_view_load_uri(view, url.c_str());
  pollers.Enable();
  RunFor(500);
  bool ok = RunUntil([&] { return !webkit_web_view_is_loading(view); }, 20000);
  if (!ok) std::printf("the page did not load\n");
  RunFor(5000);  // settle: every poller has looked, the page is painted

  if (ok) ok = Report(view, page.get(), &console, watched, options, helpers);
  pollers.Disable();
  page.reset();
  gtk_widget_destroy(window);
  RunFor(1000);  // let the page's processes go
  return ok;
}

bool Report(WebKitWebView* view, WebKitPage* page, ConsoleTicks* console, bool watched,
            const Options& options, const Helpers& helpers) {
  std::printf("\n== %s\n", watched ? "seo5: mailbox watcher hints (the design)"
                                   : "reference: a round trip on every tick");
  WebKitPage::Stats s0 = page->stats();
  std::map<int, Proc> p0 = ReadProcs();
  RunFor(options.seconds * 1000);
  std::map<int, Proc> p1 = ReadProcs();
  WebKitPage::Stats s1 = page->stats();
  Usage u = CpuBetween(p0, p1, helpers, options.seconds);
  std::printf("idle CPU over %d s, %% of one core: total %.2f\n", options.seconds, u.total);
  for (const auto& [name, pct] : u.percent_by_name)
    std::printf("  %-28s %6.2f\n", name.c_str(), pct);
  if (helpers.x_server > 0) std::printf("  (X server, not counted      %6.2f)\n", u.x_server);
  std::printf("page reads per second: %.1f round trips, %.1f answered without one\n",
              (s1.round_trips - s0.round_trips) / double(options.seconds),
              (s1.answered_here - s0.answered_here) / double(options.seconds));
  long long pss = 0;
  for (int pid : Tree(p1, helpers)) pss += PssKb(pid);
  std::printf("memory (Pss) of the client and its WebKit processes: %.1f MiB\n", pss / 1024.0);

  std::mt19937 rng(7);
  for (int i = 0; i < options.samples; ++i) {
    size_t before = console->latencies_ms.size();
    int delay = std::uniform_int_distribution<int>(0, 250)(rng);
    seo5::testing::EvalText(view, "raiseLater(" + std::to_string(delay) + ");''");
    if (!RunUntil([&] { return console->latencies_ms.size() > before; }, 5000)) {
      std::printf("a request was not taken within 5 s\n");
      return false;
    }
  }
  std::vector<double> l = console->latencies_ms;
  std::sort(l.begin(), l.end());
  if (!l.empty())
    std::printf(
        "flag set by the page -> taken by its poller, %zu samples: median %.1f ms, "
        "p95 %.1f ms, max %.1f ms\n",
        l.size(), l[l.size() / 2], l[l.size() * 95 / 100], l.back());
  return true;
}

// Serves the page from a child process, so that its threads are not the client's.
int StartWebServer(int* port) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    httplib::Server server;
    std::string html = ConsolePage();
    server.Get("/index.asp", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(html, "text/html; charset=utf-8");
    });
    int bound = server.bind_to_any_port("127.0.0.1");
    if (write(fds[1], &bound, sizeof bound) != sizeof bound) _exit(1);
    close(fds[1]);
    server.listen_after_bind();
    _exit(0);
  }
  close(fds[1]);
  if (pid < 0 || read(fds[0], port, sizeof *port) != sizeof *port || *port <= 0) pid = -1;
  close(fds[0]);
  return pid;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--seconds") == 0)
      options.seconds = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--samples") == 0)
      options.samples = std::max(1, std::atoi(argv[i + 1]));
  }
  Helpers helpers;
  int port = 0;
  helpers.web_server = StartWebServer(&port);
  if (helpers.web_server < 0) {
    std::fprintf(stderr, "could not start the web server\n");
    return 1;
  }
  seo5::testing::Xvfb xvfb;
  if (!std::getenv("DISPLAY")) {
    if (!xvfb.Start()) {
      std::fprintf(stderr, "no X server: %s\n", xvfb.error().c_str());
      kill(helpers.web_server, SIGTERM);
      return 1;
    }
    helpers.x_server = xvfb.pid();
  }
  int rc = 0;
  if (gtk_init_check(nullptr, nullptr)) {
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/index.asp";
    std::printf("console idle bench: 8 pollers at %d ms, %d s idle window, %d latency samples\n",
                seo5::kPollerIntervalMs, options.seconds, options.samples);
    if (!Measure(url, true, options, helpers) || !Measure(url, false, options, helpers)) rc = 1;
  } else {
    std::fprintf(stderr, "cannot open the display\n");
    rc = 1;
  }
  kill(helpers.web_server, SIGTERM);
  waitpid(helpers.web_server, nullptr, 0);
  return rc;
}
