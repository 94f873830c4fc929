// Closing TFmain while a batch command waits on a search engine that never answers: the
// sandbox's own console and back-end (in this process), the real MainWindow with its
// Console, batch commands and account-wide job, and an engine that holds every result
// page (in silence, or after the headers). The user starts a natural-rank batch (tmr2)
// or an update of all keywords (tmr6) from the page, and closes the window once the
// first search is at the engine. The main loop must end promptly (the run's worker told
// to stop and joined: gtk_main cannot return before the nested run has unwound), with no
// further search, no upload for the row that was never measured, no box, nothing more
// written to the page.
//
// The commands run nested inside the main loop, so the test drives them from inside it:
// a step source starts the command and closes the window, and the test's own gtk_main()
// returns once everything has unwound. A guard of its own ends the test (it lets the
// engine go, then quits) should that not happen.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "config/config.h"
#include "gtk/gtk_ui.h"
#include "gtk/main_window.h"
#include "gui_support.h"
#include "sandbox.h"
#include "seed.h"
#include "service/cipher.h"
#include "stalling_engine.h"

namespace seo5::testing {
namespace {

using Clock = std::chrono::steady_clock;

struct Case {
  const char* name;
  // What the user does in the console page to start the command.
  const char* start;
  StallingEngine::Stall stall;
};

// Job 1 of the sandbox's demo account is a natural-rank job of three keywords; its
// "all keywords" button asks for mode 2 (the keywords of type 1).
constexpr char kStartNaturalBatch[] =
    "document.querySelectorAll('#jobTable input[type=checkbox]')"
    "  .forEach(function (b) { b.checked = false; });"
    "document.getElementById('Id').value = '1';"
    "document.getElementById('btnGxZiRan').click();";
constexpr char kStartAllKeywords[] = "document.getElementById('btnUpAll').click();";

const Case kCases[] = {
    {"NaturalRankBatchSilentEngine", kStartNaturalBatch, StallingEngine::Stall::kSilent},
    {"NaturalRankBatchEngineStallsAfterHeaders", kStartNaturalBatch,
     StallingEngine::Stall::kAfterHeaders},
    {"AllKeywordsSilentEngine", kStartAllKeywords, StallingEngine::Stall::kSilent},
    {"AllKeywordsEngineStallsAfterHeaders", kStartAllKeywords,
     StallingEngine::Stall::kAfterHeaders},
};

sandbox::SandboxOptions FreePorts() {
  sandbox::SandboxOptions o;
  o.db_path = ":memory:";
  o.main_port = o.backup_port = o.search_port = o.suggest_port = o.cache_port = 0;
  return o;
}

// Message boxes of ours are top-level windows of their own; any such window mapped
// besides the main one counts.
int OtherWindowsMapped(GtkWindow* main) {
  int n = 0;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    auto* w = GTK_WINDOW(l->data);
    if (w == main || GTK_IS_OFFSCREEN_WINDOW(w)) continue;
    if (gtk_window_get_window_type(w) == GTK_WINDOW_TOPLEVEL && gtk_widget_get_mapped(GTK_WIDGET(w)))
      ++n;
  }
  g_list_free(all);
  return n;
}

class BatchCloseTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    sandbox_.Start();
    config::ResetForTesting();
    config::SetServerUrl(sandbox_.MainUrl());
    config::SetSearchHost(engine_.HostPort());
    config::SetSession(sandbox::kDemoUser, PasswordHash(sandbox::kDemoPassword));
  }
  void TearDown() override {
    engine_.Release();
    sandbox_.Stop();
    config::ResetForTesting();
  }

  sandbox::Sandbox sandbox_{FreePorts()};
  StallingEngine engine_{GetParam().stall};
};

TEST_P(BatchCloseTest, ClosingTheWindowMidRunEndsItPromptlyAndQuietly) {
  gtk::GtkUi ui;
  auto main = std::make_unique<gtk::MainWindow>(ui);
  main->OpenWB();
  main->Show();
  WebKitWebView* view = main->wb1();

  enum Phase { kLoading, kStarted, kClosed };
  struct Scenario {
    gtk::MainWindow* main;
    WebKitWebView* view;
    StallingEngine* engine;
    const char* start;
    Phase phase = kLoading;
    Clock::time_point closed_at{};
    int taken_at_close = -1;
    int most_boxes = 0;
  } s{main.get(), view, &engine_, GetParam().start};

  auto step = [](gpointer data) -> gboolean {
    auto* sc = static_cast<Scenario*>(data);
    sc->most_boxes = std::max(sc->most_boxes, OtherWindowsMapped(sc->main->window()));
    switch (sc->phase) {
      case kLoading:
        if (webkit_web_view_is_loading(sc->view) ||
            EvalText(sc->view, "typeof startBatch === 'function' && "
                               "document.getElementById('btnUpAll') ? 'yes' : 'no'") != "yes")
          return G_SOURCE_CONTINUE;
        // Not waited for: the command it starts runs nested in this loop for good.
        webkit_web_view_evaluate_javascript(sc->view, sc->start, -1, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
        sc->phase = kStarted;
        return G_SOURCE_CONTINUE;
      case kStarted:
        if (sc->engine->in_flight() < 1) return G_SOURCE_CONTINUE;
        sc->taken_at_close = sc->engine->taken();
        sc->closed_at = Clock::now();
        gtk_window_close(sc->main->window());  // as the title bar's close button does
        sc->phase = kClosed;
        return G_SOURCE_CONTINUE;
      case kClosed:
        return G_SOURCE_CONTINUE;  // goes on counting boxes until the loop ends
    }
    return G_SOURCE_REMOVE;
  };
  guint step_source = g_timeout_add(20, step, &s);
  // On time-out the engine lets go, and the waits end on their own.
  const bool ended = RunMainLoop(90000, [this] { engine_.Release(); });
  Clock::duration to_end = Clock::now() - s.closed_at;
  // A little longer with the window closed: a late write or box would come now.
  RunFor(500);
  g_source_remove(step_source);

  ASSERT_TRUE(ended) << "phase " << s.phase << ", engine took " << engine_.taken();
  ASSERT_EQ(s.phase, kClosed);
  // A request in flight ends within about a second of the stop; the engine would hold
  // it for two minutes.
  EXPECT_LT(to_end, std::chrono::seconds(15))
      << std::chrono::duration_cast<std::chrono::milliseconds>(to_end).count() << " ms";
  EXPECT_EQ(engine_.taken(), s.taken_at_close);  // no search after the stop
  EXPECT_TRUE(sandbox_.Uploads().empty());       // the row was never measured
  EXPECT_EQ(s.most_boxes, 0);
  EXPECT_EQ(OtherWindowsMapped(main->window()), 0);

  // What the page holds: the run stopped before its first row was shown, and the job
  // never told the page it had finished.
  EXPECT_EQ(EvalText(view, "document.getElementById('ziranklistobo').innerHTML"
                           ".indexOf('title=') < 0 ? 'none' : 'rows'"),
            "none");
  EXPECT_EQ(EvalText(view, "document.getElementById('ziranxggxovernum').innerHTML"), "");
  EXPECT_EQ(EvalText(view, "String(progressLog.filter(function (e) {"
                           "  return e.fn === 'sProcessMessageMsgTxt' && Number(e.args[4]) === 1;"
                           "}).length)"),
            "0");

  Clock::time_point destroy_at = Clock::now();
  main.reset();
  EXPECT_LT(Clock::now() - destroy_at, std::chrono::seconds(5));
}

INSTANTIATE_TEST_SUITE_P(Commands, BatchCloseTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace seo5::testing
