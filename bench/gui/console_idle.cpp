// What the console costs while nothing happens, and how soon a request is taken.
//
// Starts the sandbox (seo5-sandbox, a process of its own), logs its demo account in (the
// session values), and opens the sandbox's console in the main window TFmain with the
// real Console behind its eight pollers, under a private Xvfb unless DISPLAY is set.
// Every batch poller gets a handler, so that all eight look at the page at every tick, as
// they will once the batch commands are in. Then, for the design (the mailbox watcher's
// hints) and for the reference (the same parts, every mailbox read a round trip):
//   - CPU of this process and its WebKit processes over the idle window, from
//     /proc/PID/stat of the process tree (the X server and the sandbox are not counted;
//     the X server is shown apart);
//   - their proportional resident memory (Pss);
//   - the time from the page's script setting a request ("ExeType") to its command
//     starting.
// Then, with the main window's own batch commands: the same CPU figure idle, and again
// while a natural-rank batch (job 1) waits on a search engine that holds its first
// search, each over the same window and printed side by side. A run that waits must
// sleep in the event loop; a figure far above idle means something spins.
//
// usage: seo5-console-idle-bench [--seconds N] [--samples N] [--batch-only]
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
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
#include <vector>

#include "../short_run.h"
#include "config/config.h"
#include "console/console.h"
#include "gtk/console_view.h"
#include "gtk/main_window.h"
#include "gtk/pollers.h"
#include "gtk/webkit_page.h"
#include "gui_environment.h"
#include "gui_support.h"
#include "quiet_ui.h"
#include "service/cipher.h"
#include "stalling_engine.h"
#include "xvfb.h"

extern char** environ;

namespace {

using seo5::Poller;
using seo5::gtk::WebKitPage;
using seo5::testing::EvalText;
using seo5::testing::RunFor;
using seo5::testing::RunUntil;

using seo5::bench::QuietUi;

// ---------------------------------------------------------------- the process tree

struct Proc {
  int ppid = 0;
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
    std::istringstream rest(stat.substr(close + 2));
    std::vector<std::string> f;
    for (std::string field; rest >> field;) f.push_back(field);
    if (f.size() < 13) continue;
    Proc p;
    p.name = stat.substr(open + 1, close - open - 1);
    p.ppid = std::stoi(f[1]);                         // field 4
    p.ticks = std::stoll(f[11]) + std::stoll(f[12]);  // fields 14 and 15
    procs[std::stoi(pid)] = p;
  }
  return procs;
}

// Processes of this bench that are not the client.
struct Helpers {
  int x_server = -1;
  int sandbox = -1;
  bool Has(int pid) const { return pid == x_server || pid == sandbox; }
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
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Pss:", 0) == 0) return std::atoll(line.c_str() + 4);
  return 0;
}

// Per cent of one core between two readings, by process name. A process that started in
// between counts from zero; one that ended is left out.
std::map<std::string, double> CpuBetween(const std::map<int, Proc>& a, const std::map<int, Proc>& b,
                                         const Helpers& helpers, double seconds) {
  double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
  auto pct = [&](int pid) {
    long long before = a.count(pid) ? a.at(pid).ticks : 0;
    return (b.at(pid).ticks - before) / hz / seconds * 100.0;
  };
  std::map<std::string, double> out;
  for (int pid : Tree(b, helpers)) {
    double p = pct(pid);
    out[pid == getpid() ? "client (UI process)" : b.at(pid).name] += p;
    out["total"] += p;
  }
  if (helpers.x_server > 0 && b.count(helpers.x_server)) out["(X server)"] = pct(helpers.x_server);
  return out;
}

// ---------------------------------------------------------------- one run

struct Options {
  int seconds = 30;
  int samples = 40;
  bool batch_only = false;
};

// The console's parts, as the main window puts them together; for the reference the
// page adapter reads the mailbox on every tick.
struct ConsoleUnderTest {
  virtual ~ConsoleUnderTest() = default;
  virtual WebKitWebView* view() = 0;
  virtual WebKitPage& page() = 0;
  virtual seo5::Console& console() = 0;
};

struct Product : ConsoleUnderTest {
  explicit Product(seo5::Ui& ui) : main(ui) {
    main.OpenWB();
    main.Show();
  }
  WebKitWebView* view() override { return main.wb1(); }
  WebKitPage& page() override { return static_cast<WebKitPage&>(main.page()); }
  seo5::Console& console() override { return main.console(); }
  seo5::gtk::MainWindow main;
};

// A top-level window, destroyed after everything declared after it.
struct Window {
  Window() : widget(gtk_window_new(GTK_WINDOW_TOPLEVEL)) {}
  ~Window() { gtk_widget_destroy(widget); }
  GtkWidget* widget;
};

struct Reference : ConsoleUnderTest {
  explicit Reference(seo5::Ui& ui)
      : wb1(seo5::gtk::NewConsoleView()),
        adapter(wb1, WebKitPage::Options{2000, false}),
        con(adapter, ui),
        pollers([this](Poller p) { con.Tick(p); }, [this] { return adapter.ReadWaiting(); }) {
    gtk_widget_set_size_request(GTK_WIDGET(wb1), 1041, 619);
    gtk_container_add(GTK_CONTAINER(window.widget), GTK_WIDGET(wb1));
    gtk_window_set_resizable(GTK_WINDOW(window.widget), FALSE);
    std::string url = seo5::ConsoleUrl();
    webkit_web_view_load_uri(wb1, url.c_str());
    pollers.Enable();
    gtk_widget_show_all(window.widget);
  }
  WebKitWebView* view() override { return wb1; }
  WebKitPage& page() override { return adapter; }
  seo5::Console& console() override { return con; }
  Window window;
  WebKitWebView* wb1;
  WebKitPage adapter;
  seo5::Console con;
  seo5::gtk::Pollers pollers;
};

bool Report(ConsoleUnderTest& c, const Options& options, const Helpers& helpers) {
  // Every batch poller has a command, so all eight read the mailbox at every tick; the
  // account-wide one notes when its command starts.
  std::vector<double> started_ms;
  auto nothing = [](seo5::Page&, seo5::Ui&, const std::string&) {};
  c.console().SetBatchHandler(Poller::kTmr2, nothing);
  c.console().SetBatchHandler(Poller::kTmr3, nothing);
  c.console().SetBatchHandler(Poller::kTmrSugZr, nothing);
  c.console().SetBatchHandler(Poller::kTmr6, [&](seo5::Page& page, seo5::Ui&, const std::string&) {
    started_ms.push_back(g_get_real_time() / 1000.0);
    page.SetElementValue("ExeType", seo5::GbkText("0"));
  });
  if (!RunUntil([&] { return !webkit_web_view_is_loading(c.view()); }, 20000) ||
      EvalText(c.view(), "document.getElementById('ExeType') ? 'yes' : 'no'") != "yes") {
    std::printf("the console did not load\n");
    return false;
  }
  // Settled: every poller has looked, the page is painted.
  RunFor(seo5::bench::Scaled(5000, 500));

  WebKitPage::Stats s0 = c.page().stats();
  std::map<int, Proc> p0 = ReadProcs();
  RunFor(options.seconds * 1000);
  std::map<int, Proc> p1 = ReadProcs();
  WebKitPage::Stats s1 = c.page().stats();
  std::map<std::string, double> cpu = CpuBetween(p0, p1, helpers, options.seconds);
  std::printf("idle CPU over %d s, %% of one core: %.2f\n", options.seconds, cpu["total"]);
  for (const auto& [name, pct] : cpu)
    if (name != "total") std::printf("  %-24s %6.2f\n", name.c_str(), pct);
  std::printf("mailbox reads per second: %.1f round trips, %.1f answered without one\n",
              (s1.round_trips - s0.round_trips) / double(options.seconds),
              (s1.answered_here - s0.answered_here) / double(options.seconds));
  long long pss = 0;
  for (int pid : Tree(p1, helpers)) pss += PssKb(pid);
  std::printf("memory (Pss) of the client and its WebKit processes: %.1f MiB\n", pss / 1024.0);

  std::mt19937 rng(7);
  std::vector<double> latencies;
  for (int i = 0; i < options.samples; ++i) {
    size_t before = started_ms.size();
    int delay = std::uniform_int_distribution<int>(0, 250)(rng);
    EvalText(c.view(),
             "setTimeout(function () { window.raisedAt = performance.timeOrigin + "
             "performance.now(); document.getElementById('ExeType').value = '1'; }, " +
                 std::to_string(delay) + "); ''");
    if (!RunUntil([&] { return started_ms.size() > before; }, 5000)) {
      std::printf("a request was not taken within 5 s\n");
      return false;
    }
    std::optional<std::string> raised = EvalText(c.view(), "String(window.raisedAt)");
    if (raised) latencies.push_back(started_ms.back() - std::atof(raised->c_str()));
  }
  std::sort(latencies.begin(), latencies.end());
  if (!latencies.empty())
    std::printf(
        "request set by the page -> its command starts, %zu samples: median %.1f ms, "
        "p95 %.1f ms, max %.1f ms\n",
        latencies.size(), latencies[latencies.size() / 2], latencies[latencies.size() * 95 / 100],
        latencies.back());
  return true;
}

// CPU of the client's process tree over `seconds` from now, while the main loop runs.
std::map<std::string, double> CpuOver(int seconds, const Helpers& helpers) {
  std::map<int, Proc> p0 = ReadProcs();
  RunFor(seconds * 1000);
  return CpuBetween(p0, ReadProcs(), helpers, seconds);
}

void PrintCpu(const char* what, const std::map<std::string, double>& cpu) {
  std::printf("  %-34s %6.2f %% of one core\n", what, cpu.count("total") ? cpu.at("total") : 0.0);
  for (const auto& [name, pct] : cpu)
    if (name != "total") std::printf("    %-24s %6.2f\n", name.c_str(), pct);
}

// The main window with its real batch commands: idle, then a natural-rank batch whose
// first search the engine holds. The run waits nested inside the event loop, so the
// measurement is driven from a timeout source inside it; closing the window (the
// Console's stop) ends the run.
bool ReportBatchWait(seo5::Ui& ui, const Options& options, const Helpers& helpers) {
  seo5::testing::StallingEngine engine(seo5::testing::StallingEngine::Stall::kSilent,
                                       std::chrono::seconds(options.seconds + 120));
  seo5::config::SetSearchHost(engine.HostPort());
  Product c(ui);
  if (!RunUntil([&] { return !webkit_web_view_is_loading(c.view()); }, 20000) ||
      EvalText(c.view(), "typeof startBatch === 'function' ? 'yes' : 'no'") != "yes") {
    std::printf("the console did not load\n");
    return false;
  }
  RunFor(seo5::bench::Scaled(5000, 500));  // settled, as for the idle figure above
  std::map<std::string, double> idle = CpuOver(options.seconds, helpers);

  struct Measure {
    Product* c;
    seo5::testing::StallingEngine* engine;
    const Helpers* helpers;
    int seconds;
    int phase = 0;  // 0: starting, 1: measuring, 2: done, 3: the search never came
    gint64 since_us = g_get_monotonic_time();
    std::map<int, Proc> p0{};
    std::map<std::string, double> cpu{};
    int taken = 0;
  } m{&c, &engine, &helpers, options.seconds};
  guint source = g_timeout_add(
      100,
      [](gpointer data) -> gboolean {
        auto* m = static_cast<Measure*>(data);
        gint64 now = g_get_monotonic_time();
        if (m->phase == 0 && m->engine->in_flight() >= 1) {
          m->phase = 1;
          m->since_us = now;
          m->p0 = ReadProcs();
        } else if (m->phase == 0 && now - m->since_us > 30 * G_USEC_PER_SEC) {
          m->phase = 3;
          gtk_window_close(m->c->main.window());
        } else if (m->phase == 1 && now - m->since_us >= m->seconds * G_USEC_PER_SEC) {
          m->cpu = CpuBetween(m->p0, ReadProcs(), *m->helpers,
                              static_cast<double>(now - m->since_us) / G_USEC_PER_SEC);
          m->taken = m->engine->taken();
          m->phase = 2;
          gtk_window_close(m->c->main.window());
        }
        return m->phase >= 2 ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
      },
      &m);
  m.since_us = g_get_monotonic_time();
  // Not waited for: the run it starts waits nested in the loop until the window closes.
  webkit_web_view_evaluate_javascript(
      c.view(),
      "document.querySelectorAll('#jobTable input[type=checkbox]')"
      "  .forEach(function (b) { b.checked = false; });"
      "document.getElementById('Id').value = '1';"
      "document.getElementById('btnGxZiRan').click();",
      -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  // Checked only between passes of the outer loop, so once the run has unwound.
  bool ended = RunUntil([&] { return m.phase >= 2; }, (options.seconds + 60) * 1000);
  if (!ended) g_source_remove(source);
  engine.Release();
  if (m.phase != 2) {
    std::printf("the batch's first search never reached the engine\n");
    return false;
  }
  std::printf("over %d s each:\n", options.seconds);
  PrintCpu("idle", idle);
  PrintCpu("a batch waiting on the engine", m.cpu);
  std::printf("  searches the engine took meanwhile: %d\n", m.taken);
  return true;
}

// Starts seo5-sandbox on free ports with a throw-away database; its main URL, or "" .
std::string StartSandbox(pid_t* pid) {
  int fds[2];
  if (pipe(fds) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  const char* argv[] = {SEO5_SANDBOX_PATH,
                        "--db",
                        ":memory:",
                        "--main-port",
                        "0",
                        "--backup-port",
                        "0",
                        "--search-port",
                        "0",
                        "--suggest-port",
                        "0",
                        "--cache-port",
                        "0",
                        nullptr};
  int rc =
      posix_spawn(pid, SEO5_SANDBOX_PATH, &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string url;
  if (rc == 0) {
    FILE* out = fdopen(fds[0], "r");
    char line[512];
    while (url.empty() && out && fgets(line, sizeof line, out))
      if (std::strncmp(line, "main: ", 6) == 0)
        url = std::string(line + 6, std::strcspn(line + 6, "\n"));
    if (out) fclose(out);
  } else {
    close(fds[0]);
    *pid = -1;
  }
  return url;
}

}  // namespace

int main(int argc, char** argv) {
  seo5::testing::SetGuiTestEnvironment();
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--seconds") == 0)
      options.seconds = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--samples") == 0)
      options.samples = std::max(1, std::atoi(argv[i + 1]));
  }
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--batch-only") == 0) options.batch_only = true;
  signal(SIGPIPE, SIG_IGN);
  Helpers helpers;
  pid_t sandbox = -1;
  std::string server = StartSandbox(&sandbox);
  helpers.sandbox = sandbox;
  seo5::testing::Xvfb xvfb;
  int rc = 1;
  if (server.empty()) {
    std::fprintf(stderr, "the sandbox did not start\n");
  } else if (!std::getenv("DISPLAY") && !xvfb.Start()) {
    std::fprintf(stderr, "no X server: %s\n", xvfb.error().c_str());
  } else if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "cannot open the display\n");
  } else {
    helpers.x_server = xvfb.pid();
    seo5::config::SetServerUrl(server);
    seo5::config::SetSession("demo", seo5::PasswordHash("demo123"));
    QuietUi ui;
    std::printf(
        "console idle bench: the sandbox's console, 8 pollers at %d ms, %d s idle "
        "window, %d latency samples\n",
        seo5::kPollerIntervalMs, options.seconds, options.samples);
    rc = 0;
    for (bool design : {true, false}) {
      if (options.batch_only) break;
      std::printf("\n== %s\n", design ? "seo5: TFmain, the mailbox watcher's hints"
                                      : "reference: the same parts, a round trip for every read");
      std::unique_ptr<ConsoleUnderTest> c;
      if (design)
        c = std::make_unique<Product>(ui);
      else
        c = std::make_unique<Reference>(ui);
      if (!Report(*c, options, helpers)) rc = 1;
      c.reset();
      RunFor(1000);  // let the page's processes go
    }
    std::printf("\n== seo5: TFmain idle, then a natural-rank batch waiting on a stalling engine\n");
    if (!ReportBatchWait(ui, options, helpers)) rc = 1;
  }
  if (sandbox > 0) {
    kill(sandbox, SIGTERM);
    waitpid(sandbox, nullptr, 0);
  }
  return rc;
}
