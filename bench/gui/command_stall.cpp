// How long the window goes without handling events while console commands wait on the
// search engine: the longest gap between two firings of a 10 ms timeout on the UI
// thread (the main loop's longest iteration, near enough), from the moment the page
// raises a natural-rank listing (tmr1) and a site rank (tmr5) together until both have
// ended.
//
// Two engines on loopback:
//   - slow: every result page is answered after 3 s (a "no results" page, so the site
//     rank ends as "not found" after one page and the listing after one);
//   - stalling: headers at once, then nothing, until the client's own low-speed window
//     (30 s without 300 bytes) cuts each request.
// The client is TFmain with the real Console on a minimal console page of the mailbox
// fields, under a private Xvfb unless DISPLAY is set; message boxes are logged, not
// shown.
//
// usage: seo5-command-stall-bench [--skip-stalling]
#include <gtk/gtk.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config/config.h"
#include "gtk/main_window.h"
#include "bench_display.h"
#include "gui_support.h"
#include "quiet_ui.h"
#include "slow_peers.h"
#include "test_server.h"
#include "text/gbk.h"
#include "xvfb.h"

namespace {

using seo5::testing::EvalText;
using seo5::testing::MailboxConsolePage;
using seo5::testing::RunFor;
using seo5::testing::RunUntil;

using seo5::bench::QuietUi;

// Whether a box since `from` said that the site rank could not look.
bool RankSaid(const QuietUi& ui, size_t from) {
  static const std::string kRank = seo5::Gbk("排名未查到");
  for (size_t i = from; i < ui.texts.size(); ++i)
    if (ui.texts[i].find(kRank) != std::string::npos) return true;
  return false;
}

struct Probe {
  gint64 last_us = 0;
  gint64 worst_us = 0;
  static gboolean Fire(gpointer data) {
    auto* p = static_cast<Probe*>(data);
    gint64 now = g_get_monotonic_time();
    if (p->last_us != 0) p->worst_us = std::max(p->worst_us, now - p->last_us);
    p->last_us = now;
    return G_SOURCE_CONTINUE;
  }
};

// Raises both requests and runs the main loop until both commands have ended (the
// listing wrote its rows; the site rank wrote "FirstPM" or said it could not look).
// Returns the worst gap in ms and the time until both ended in `took_s`; -1 on time-out.
double Measure(seo5::gtk::MainWindow& main, QuietUi& ui, double* took_s) {
  WebKitWebView* view = main.wb1();
  EvalText(view,
           "['sb','sugsb'].forEach(function (i) { document.getElementById(i).value = '0'; });"
           "document.getElementById('key100pm').innerHTML = '';"
           "document.getElementById('FirstPM').value = 'x'; ''");
  struct State {
    WebKitWebView* view;
    QuietUi* ui;
    size_t boxes_before;
    bool done = false;
  } state{view, &ui, ui.texts.size()};
  Probe probe;
  guint probe_source = g_timeout_add(10, &Probe::Fire, &probe);
  auto started = std::chrono::steady_clock::now();
  std::string raise =
      "(function () { var f = function (i, v) { document.getElementById(i).value = v; };"
      "f('sokey', 'kw'); f('sugsokey', 'kw'); f('sugurl', 'www.a.com/');"
      "f('sb', '1'); f('sugsb', '1'); })();";
  webkit_web_view_evaluate_javascript(view, raise.data(), static_cast<gssize>(raise.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
  // Checked from a source of its own: the commands run nested in the loop, and an outer
  // RunUntil would only see them end.
  guint check = g_timeout_add(
      250,
      [](gpointer data) -> gboolean {
        auto* s = static_cast<State*>(data);
        std::string state =
            EvalText(s->view,
                     "document.getElementById('key100pm').innerHTML + '|' +"
                     "document.getElementById('FirstPM').value")
                .value_or("");
        bool listed = state.rfind("100|", 0) == 0;
        bool ranked = state.find('|') != std::string::npos &&
                      state.substr(state.find('|') + 1) != "x";
        // The site rank that could not look says so and leaves the field alone.
        if (listed && (ranked || RankSaid(*s->ui, s->boxes_before))) {
          s->done = true;
          return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
      },
      &state);
  bool ended = RunUntil([&] { return state.done; }, 400'000);
  if (!ended) g_source_remove(check);
  *took_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  g_source_remove(probe_source);
  return ended ? probe.worst_us / 1000.0 : -1;
}

}  // namespace

int main(int argc, char** argv) {
  bool stalling = !(argc > 1 && std::strcmp(argv[1], "--skip-stalling") == 0);
  signal(SIGPIPE, SIG_IGN);
  seo5::testing::Xvfb xvfb;
  if (!seo5::bench::OpenDisplay(xvfb)) return 1;
  seo5::testing::TestServer page;
  page.server().Get(".*", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(MailboxConsolePage(), "text/html; charset=utf-8");
  });
  page.Start();
  seo5::testing::TestServer slow;
  slow.server().Get("/s", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::seconds(3));
    res.set_content(
        "<html><head><title>kw</title></head><body>"
        "\xE6\x8A\xB1\xE6\xAD\x89\xEF\xBC\x8C\xE6\xB2\xA1\xE6\x9C\x89\xE6\x89\xBE\xE5\x88\xB0"
        "\xE4\xB8\x8E kw</body></html>",
        "text/html; charset=utf-8");
  });
  slow.Start();
  seo5::testing::SlowServer stalled("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", "",
                                    std::chrono::milliseconds(0));

  seo5::config::SetServerUrl(page.BaseUrl());
  seo5::config::SetSession("demo", "0123456789ABCDEF0123456789ABCDEF");
  QuietUi ui;
  int rc = 0;
  {
    seo5::gtk::MainWindow main(ui);
    main.OpenWB();
    main.Show();
    if (!RunUntil(
            [&] {
              return !webkit_web_view_is_loading(main.wb1()) &&
                     EvalText(main.wb1(), "document.getElementById('sb') ? 'y' : 'n'") == "y";
            },
            20000)) {
      std::printf("the console page did not load\n");
      return 1;
    }
    RunFor(1000);
    std::printf("worst UI-thread stall while a listing and a site rank wait (10 ms probe)\n");
    struct Engine {
      const char* name;
      std::string host;
    } engines[] = {{"engine answering each page after 3 s", slow.HostPort()},
                   {"engine that sends headers, then stalls",
                    "127.0.0.1:" + std::to_string(stalled.port())}};
    for (const Engine& e : engines) {
      if (!stalling && e.host != slow.HostPort()) continue;
      seo5::config::SetSearchHost(e.host);
      double took = 0;
      double worst = Measure(main, ui, &took);
      if (worst < 0) {
        std::printf("  %-40s: did not end within 400 s\n", e.name);
        rc = 1;
        continue;
      }
      std::printf("  %-40s: worst stall %9.1f ms (both ended after %.1f s)\n", e.name, worst,
                  took);
      std::fflush(stdout);
    }
  }
  return rc;
}
