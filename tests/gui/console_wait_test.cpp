// TFmain while console commands wait on a search engine that never answers: the window
// keeps handling events, another poller's request is served meanwhile, nothing is
// written for the commands that wait, and closing the window ends the waits and the main
// loop promptly.
//
// The commands run nested inside the main loop, so the test drives them from inside it:
// a step source raises the requests and watches, and the test's own gtk_main() returns
// once the window is closed and every nested wait has unwound. A guard of its own ends
// the test (it lets the engine go, then quits) should that not happen.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "config/config.h"
#include "gtk/gtk_ui.h"
#include "gtk/main_window.h"
#include "gui_support.h"
#include "sync/mutex.h"
#include "test_server.h"

namespace seo5::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Sets fields in the page, the way its script raises requests; waits for nothing (a
// command taken meanwhile may wait on the engine for good, and must not hold this up).
void Raise(WebKitWebView* view, const std::string& sets) {
  std::string script =
      "(function () { var f = function (i, v) { document.getElementById(i).value = v; };" + sets +
      "})();";
  webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

// A search engine that takes every request and answers none until released.
class StallingEngine {
 public:
  StallingEngine() {
    server_.server().Get("/s", [this](const httplib::Request&, httplib::Response& res) {
      MutexLock hold(&mu_);
      ++taken_;
      ++in_flight_;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
      while (!released_ && released_cv_.WaitUntil(mu_, deadline)) {
      }
      --in_flight_;
      res.status = 503;
    });
    server_.Start();
  }
  ~StallingEngine() {
    Release();
    server_.Stop();
  }
  void Release() {
    {
      MutexLock hold(&mu_);
      released_ = true;
    }
    released_cv_.SignalAll();
  }
  int in_flight() {
    MutexLock hold(&mu_);
    return in_flight_;
  }
  int taken() {
    MutexLock hold(&mu_);
    return taken_;
  }
  std::string HostPort() { return server_.HostPort(); }

 private:
  TestServer server_;
  Mutex mu_;
  CondVar released_cv_;
  bool released_ GUARDED_BY(mu_) = false;
  int in_flight_ GUARDED_BY(mu_) = 0;
  int taken_ GUARDED_BY(mu_) = 0;
};

// The longest gap between two firings of a 20 ms timeout: how long the main loop went
// without handling events.
struct Probe {
  gint64 last_us = 0;
  gint64 worst_us = 0;
  bool measuring = false;
  static gboolean Fire(gpointer data) {
    auto* p = static_cast<Probe*>(data);
    gint64 now = g_get_monotonic_time();
    if (p->measuring && p->last_us != 0) p->worst_us = std::max(p->worst_us, now - p->last_us);
    p->last_us = now;
    return G_SOURCE_CONTINUE;
  }
};

class ConsoleWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    page_server_.server().Get(".*", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(MailboxConsolePage(), "text/html; charset=utf-8");
    });
    page_server_.Start();
    config::ResetForTesting();
    config::SetServerUrl(page_server_.BaseUrl());
    config::SetSession("demo", "0123456789ABCDEF0123456789ABCDEF");
    config::SetSearchHost(engine_.HostPort());
  }
  void TearDown() override {
    engine_.Release();
    page_server_.Stop();
    config::ResetForTesting();
  }

  TestServer page_server_;
  StallingEngine engine_;
};

TEST_F(ConsoleWaitTest, WindowAnswersWhileCommandsWaitAndClosingEndsThemPromptly) {
  gtk::GtkUi ui;
  auto main = std::make_unique<gtk::MainWindow>(ui);
  main->OpenWB();
  main->Show();
  WebKitWebView* view = main->wb1();

  enum Phase { kLoading, kRaised, kStatsRaised, kServed, kClosed };
  struct Scenario {
    gtk::MainWindow* main = nullptr;
    WebKitWebView* view = nullptr;
    StallingEngine* engine = nullptr;
    Probe* probe = nullptr;
    Phase phase = kLoading;
    Clock::time_point phase_at = Clock::now();
    Clock::time_point closed_at;
    bool both_waited = false;    // both commands had a request at the engine
    bool served_meanwhile = false;
    std::string day_num;
    std::string written_meanwhile;  // what the waiting commands had written by then
  };
  Probe probe;
  Scenario s;
  s.main = main.get();
  s.view = view;
  s.engine = &engine_;
  s.probe = &probe;

  auto step = [](gpointer data) -> gboolean {
    auto* sc = static_cast<Scenario*>(data);
    auto since = Clock::now() - sc->phase_at;
    auto next = [sc](Phase p) {
      sc->phase = p;
      sc->phase_at = Clock::now();
    };
    switch (sc->phase) {
      case kLoading:
        if (webkit_web_view_is_loading(sc->view) ||
            EvalText(sc->view, "document.getElementById('sb') ? 'yes' : 'no'") != "yes")
          return G_SOURCE_CONTINUE;
        Raise(sc->view, "f('sokey', 'kw'); f('sb', '1');"
                        "f('sugsokey', 'kw'); f('sugurl', 'www.a.com/'); f('sugsb', '1');");
        next(kRaised);
        return G_SOURCE_CONTINUE;
      case kRaised:
        // The listing and the site rank each have a page request at the engine.
        if (sc->engine->in_flight() < 2) return G_SOURCE_CONTINUE;
        sc->both_waited = true;
        sc->probe->measuring = true;
        Raise(sc->view, "f('FirstPM', '1'); f('zhishu', '1000'); f('szs', '1');");
        next(kStatsRaised);
        return G_SOURCE_CONTINUE;
      case kStatsRaised:
        sc->day_num = EvalText(sc->view, "document.getElementById('DayNum').value").value_or("?");
        if (sc->day_num != "333") return G_SOURCE_CONTINUE;
        sc->served_meanwhile = sc->engine->in_flight() == 2;
        sc->written_meanwhile =
            EvalText(sc->view,
                     "document.getElementById('key1pm').innerHTML + '|' +"
                     "document.getElementById('ziran20pm').style.display")
                .value_or("?");
        next(kServed);
        return G_SOURCE_CONTINUE;
      case kServed:
        // A while longer with both waits open, for the probe.
        if (since < std::chrono::seconds(2)) return G_SOURCE_CONTINUE;
        sc->probe->measuring = false;
        sc->closed_at = Clock::now();
        gtk_window_close(sc->main->window());
        next(kClosed);
        return G_SOURCE_REMOVE;
      case kClosed:
        break;
    }
    return G_SOURCE_REMOVE;
  };
  guint probe_source = g_timeout_add(20, &Probe::Fire, &probe);
  g_timeout_add(50, step, &s);
  // On time-out the engine lets go, and the waits end on their own.
  const bool ended = RunMainLoop(60000, [this] { engine_.Release(); });
  Clock::duration to_end = Clock::now() - s.closed_at;
  g_source_remove(probe_source);

  ASSERT_TRUE(ended) << "phase " << s.phase << ", DayNum " << s.day_num;
  EXPECT_TRUE(s.both_waited);
  // tmr4 was served while both commands still had their request at the engine, and
  // neither had written anything.
  EXPECT_TRUE(s.served_meanwhile);
  EXPECT_EQ(s.written_meanwhile, "|none");
  // The window never went long without handling events (the probe fires every 20 ms;
  // waiting on the engine on the UI thread would stop it for as long as the engine holds
  // the request).
  EXPECT_LT(probe.worst_us, 1'000'000) << "worst gap " << probe.worst_us / 1000 << " ms";
  // A request in flight ends within about a second of a stop; the engine itself would
  // hold it for two minutes.
  EXPECT_LT(to_end, std::chrono::seconds(8))
      << std::chrono::duration_cast<std::chrono::milliseconds>(to_end).count() << " ms";
  EXPECT_EQ(engine_.taken(), 2);  // no later page was asked for after the stop

  // Nothing was written for the stopped commands, and no box was left open.
  EXPECT_EQ(EvalText(view, "document.getElementById('key1pm').innerHTML + '|' +"
                           "document.getElementById('FirstPM').value"),
            "|1");
  Clock::time_point destroy_at = Clock::now();
  main.reset();
  EXPECT_LT(Clock::now() - destroy_at, std::chrono::seconds(5));
}

}  // namespace
}  // namespace seo5::testing
