// TFmain with the real Console: its size and hints, the pollers that stay off until
// OpenWB, the console address it opens, ticks that reach the console's commands, a
// browser that fetches everything afresh, Ctrl+N, and closing that ends the main loop.
#include "gtk/main_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <vector>

#include "config/config.h"
#include "gtk/browser.h"
#include "gtk/gtk_ui.h"
#include "gui_support.h"
#include "recording_ui.h"
#include "sync/mutex.h"
#include "test_server.h"

// From <gdk/gdkx.h>, whose X11 macros (None) break GoogleTest's headers.
extern "C" unsigned long gdk_x11_window_get_xid(GdkWindow* window);

namespace seo5::testing {
namespace {

constexpr char kMailbox[] = R"(<!doctype html><html><head><meta charset="utf-8">
<script src="/s.js"></script></head><body>
<input type="hidden" id="ExeType" value="2">
<script>
var keys = [];
document.addEventListener('keydown', function (e) { if (e.ctrlKey) keys.push(e.key); });
</script>
</body></html>)";

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.server().Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      {
        MutexLock hold(&mu_);
        requests_.push_back(req.path + "?" + Query(req));
      }
      if (req.path == "/s.js") {
        res.set_header("Cache-Control", "max-age=3600");
        res.set_content("var loaded = (window.loaded || 0) + 1;", "text/javascript");
        return;
      }
      MutexLock hold(&mu_);
      res.set_content(console_page_, "text/html; charset=utf-8");
    });
    server_.server().set_keep_alive_timeout(1);
    server_.Start();
    config::ResetForTesting();
    config::SetServerUrl(server_.BaseUrl());
    config::SetSession("demo", "0123456789ABCDEF0123456789ABCDEF");
  }
  void TearDown() override {
    server_.Stop();
    config::ResetForTesting();
  }

  static std::string Query(const httplib::Request& req) {
    std::string q;
    for (const auto& [k, v] : req.params) q += (q.empty() ? "" : "&") + k + "=" + v;
    return q;
  }
  std::vector<std::string> Requests() {
    MutexLock hold(&mu_);
    return requests_;
  }
  size_t Count(const std::string& path) {
    size_t n = 0;
    for (const std::string& r : Requests()) n += r.rfind(path + "?", 0) == 0;
    return n;
  }

  void ServeConsole(std::string html) {
    MutexLock hold(&mu_);
    console_page_ = std::move(html);
  }

  TestServer server_;
  RecordingUi ui_;
  Mutex mu_;
  std::vector<std::string> requests_ GUARDED_BY(mu_);
  std::string console_page_ GUARDED_BY(mu_) = kMailbox;
};

TEST_F(MainWindowTest, FixedClientAreaWithoutMaximise) {
  gtk::MainWindow main(ui_);
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(main.window())));
  main.Show();
  RunUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(main.window())); }, 5000);
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(main.window()));
  ASSERT_NE(gdk, nullptr);
  EXPECT_EQ(gdk_window_get_width(gdk), 1041);
  EXPECT_EQ(gdk_window_get_height(gdk), 619);
  GtkAllocation view;
  gtk_widget_get_allocation(GTK_WIDGET(main.wb1()), &view);
  EXPECT_EQ(view.width, 1041);
  EXPECT_EQ(view.height, 619);
  EXPECT_FALSE(gtk_window_get_resizable(main.window()));
  // Centred on the screen (the tests' X server is 1280 x 1024, with no window manager).
  int x = 0, y = 0;
  gdk_window_get_origin(gdk, &x, &y);
  EXPECT_NEAR(x, (1280 - 1041) / 2, 1);
  EXPECT_NEAR(y, (1024 - 619) / 2, 1);
  // What the window manager is told: the smallest and largest size are the same, so it
  // offers no maximise.
  std::string command =
      "xprop -id " + std::to_string(gdk_x11_window_get_xid(gdk)) + " WM_NORMAL_HINTS";
  std::string hints;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) hints += buf;
    pclose(p);
  }
  EXPECT_NE(hints.find("minimum size: 1041 by 619"), std::string::npos) << hints;
  EXPECT_NE(hints.find("maximum size: 1041 by 619"), std::string::npos) << hints;
}

TEST_F(MainWindowTest, PollersWaitForOpenWBThenReachTheConsole) {
  gtk::MainWindow main(ui_);
  std::vector<std::string> modes;
  main.console().SetBatchHandler(Poller::kTmr6, [&](Page& page, Ui&, const std::string& mode) {
    modes.push_back(mode);
    page.SetElementValue("ExeType", GbkText("0"));
  });
  RunFor(400);
  EXPECT_TRUE(Requests().empty());
  EXPECT_TRUE(modes.empty());

  main.OpenWB();
  ASSERT_TRUE(RunUntil([&] { return !modes.empty(); }, 10000));
  RunFor(400);
  EXPECT_EQ(modes, std::vector<std::string>{"2"});
  // The console address: sealed values only, and a time token of digits.
  std::string first = Requests().at(0);
  EXPECT_TRUE(std::regex_match(first, std::regex("/index\\.asp\\?PassWord=[0-9A-F]+&T=[0-9]{18}"
                                                 "&UserName=[0-9A-F]+&UserType=[0-9A-F]+")))
      << first;
  EXPECT_EQ(first.find("demo"), std::string::npos);
}

TEST_F(MainWindowTest, EveryLoadFetchesAfresh) {
  gtk::MainWindow main(ui_);
  main.OpenWB();
  ASSERT_TRUE(RunUntil([&] { return EvalJson(main.wb1(), "window.loaded") == "1"; }, 10000));
  RunFor(500);  // a cache would have stored the script by now
  main.OpenWB();
  EXPECT_TRUE(RunUntil([&] { return Count("/s.js") == 2; }, 10000));
  EXPECT_EQ(Count("/index.asp"), 2u);
}

TEST_F(MainWindowTest, CtrlNOpensNothing) {
  gtk::MainWindow main(ui_);
  main.OpenWB();
  main.Show();
  ASSERT_TRUE(RunUntil([&] { return EvalJson(main.wb1(), "window.loaded") == "1"; }, 10000));
  gtk_widget_grab_focus(GTK_WIDGET(main.wb1()));
  auto windows = [] {
    GList* list = gtk_window_list_toplevels();
    guint n = g_list_length(list);
    g_list_free(list);
    return n;
  };
  guint windows_before = windows();
  auto press = [&](guint key) {
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(main.wb1()))));
    event->key.state = GDK_CONTROL_MASK;
    event->key.keyval = key;
    event->key.time = GDK_CURRENT_TIME;
    gdk_event_set_device(
        event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(GTK_WIDGET(main.wb1()), event);
    gdk_event_free(event);
  };
  press(GDK_KEY_n);
  press(GDK_KEY_m);
  // The page sees Ctrl+M, never Ctrl+N, and no second window opens.
  ASSERT_TRUE(RunUntil([&] { return EvalJson(main.wb1(), "keys.join()") == "\"m\""; }, 5000))
      << EvalJson(main.wb1(), "keys.join()").value_or("?");
  RunFor(300);
  EXPECT_EQ(windows(), windows_before);
}

// Links that ask for a new window: a web address goes to the desktop's browser, other
// schemes nowhere, and no window opens.
TEST_F(MainWindowTest, NewWindowLinksOpenWebAddressesInTheBrowserOnly) {
  ServeConsole(R"html(<!doctype html><html><body>
<a id="web" href="http://example.invalid/a?b=1" target="_blank">web</a>
<a id="tls" href="HTTPS://example.invalid/s" target="_blank">tls</a>
<a id="file" href="file:///etc/passwd" target="_blank">file</a>
<a id="custom" href="mailto:a@example.invalid" target="_blank">custom</a>
<button id="open" onclick="window.open('https://example.invalid/w')">open</button>
<button id="openjs" onclick="window.open('javascript:alert(1)')">openjs</button>
</body></html>)html");
  std::vector<std::string> opened;
  gtk::SetBrowserOpener([&](const std::string& uri) {
    opened.push_back(uri);
    return true;
  });
  struct Restore {
    ~Restore() { gtk::SetBrowserOpener(nullptr); }
  } restore;
  gtk::MainWindow main(ui_);
  main.OpenWB();
  main.Show();
  ASSERT_TRUE(RunUntil(
      [&] { return EvalJson(main.wb1(), "!!document.getElementById('web')") == "true"; }, 10000));
  auto windows = [] {
    GList* list = gtk_window_list_toplevels();
    guint n = g_list_length(list);
    g_list_free(list);
    return n;
  };
  guint windows_before = windows();
  for (const char* id : {"file", "custom", "openjs", "web", "tls", "open"}) {
    EvalJson(main.wb1(), std::string("document.getElementById('") + id + "').click()");
    RunFor(200);
  }
  ASSERT_TRUE(RunUntil([&] { return opened.size() >= 3; }, 10000));
  RunFor(300);
  EXPECT_EQ(opened,
            (std::vector<std::string>{"http://example.invalid/a?b=1", "https://example.invalid/s",
                                      "https://example.invalid/w"}));
  EXPECT_EQ(windows(), windows_before);
  // The console itself stayed where it was.
  EXPECT_EQ(EvalJson(main.wb1(), "!!document.getElementById('web')"), "true");
}

// A console whose script raises "szs" again every 50 ms, with a rank that is no number:
// the error box of tmr4 is open while the pollers keep ticking under it. One box at a
// time, however long it stays open; closing it lets the request raised meanwhile in.
TEST_F(MainWindowTest, FlagRaisedBehindItsOwnBoxOpensNoSecondBox) {
  ServeConsole(R"(<!doctype html><html><body>
<input type="hidden" id="szs" value="0">
<input type="hidden" id="FirstPM" value="">
<input type="hidden" id="zhishu" value="1000">
<input type="hidden" id="DayNum" value="">
<script>
var raised = 0;
var timer = setInterval(function () {
  document.getElementById('szs').value = '1';
  raised++;
}, 50);
</script>
</body></html>)");
  gtk::GtkUi ui;
  gtk::MainWindow main(ui);
  main.OpenWB();
  main.Show();
  struct Watch {
    WebKitWebView* view;
    int state = 0;  // 0: no box yet; 1: the first box is open; 2: closed; 3: the next one
    gint64 first_opened = 0;
    int most_open = 0;
    int boxes = 0;
  } watch{main.wb1()};
  guint watcher = g_timeout_add(
      20,
      [](gpointer data) -> gboolean {
        auto* w = static_cast<Watch*>(data);
        std::vector<GtkWidget*> open;
        GList* all = gtk_window_list_toplevels();
        for (GList* l = all; l; l = l->next)
          if (GTK_IS_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data)))
            open.push_back(GTK_WIDGET(l->data));
        g_list_free(all);
        w->most_open = std::max(w->most_open, static_cast<int>(open.size()));
        if (open.empty()) return G_SOURCE_CONTINUE;
        for (GtkWidget* box : open) {
          if (g_object_get_data(G_OBJECT(box), "counted")) continue;
          g_object_set_data(G_OBJECT(box), "counted", GINT_TO_POINTER(1));
          ++w->boxes;
        }
        gint64 now = g_get_monotonic_time();
        if (w->state == 0) {
          w->state = 1;
          w->first_opened = now;
        } else if (w->state == 1 && now - w->first_opened > 2 * G_USEC_PER_SEC) {
          w->state = 2;
          gtk_dialog_response(GTK_DIALOG(open.back()), GTK_RESPONSE_OK);
        } else if (w->state == 2 && w->boxes == 2) {
          w->state = 3;
          webkit_web_view_evaluate_javascript(w->view, "clearInterval(timer)", -1, nullptr, nullptr,
                                              nullptr, nullptr, nullptr);
          gtk_dialog_response(GTK_DIALOG(open.back()), GTK_RESPONSE_OK);
        } else if (w->state == 3) {
          gtk_dialog_response(GTK_DIALOG(open.back()), GTK_RESPONSE_OK);
        }
        return G_SOURCE_CONTINUE;
      },
      &watch);
  bool done = RunUntil([&] { return watch.state == 3; }, 60000);
  RunFor(500);  // a box raised just before the script stopped is closed too
  g_source_remove(watcher);
  ASSERT_TRUE(done) << "state " << watch.state;
  EXPECT_EQ(watch.most_open, 1);
  // The page went on raising the flag while the first box was open.
  EXPECT_GE(std::stoi(EvalJson(main.wb1(), "raised").value_or("0")), 10);
}

TEST_F(MainWindowTest, ClosingTheWindowEndsTheMainLoop) {
  gtk::MainWindow main(ui_);
  main.OpenWB();
  main.Show();
  g_timeout_add(
      300,
      [](gpointer w) -> gboolean {
        gtk_window_close(GTK_WINDOW(w));
        return G_SOURCE_REMOVE;
      },
      main.window());
  EXPECT_TRUE(RunMainLoop(10000));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(main.window())));
  // The pollers stopped with it: the page is not asked any more.
  auto asked = [&] {
    const gtk::WebKitPage::Stats& s = static_cast<gtk::WebKitPage&>(main.page()).stats();
    return s.round_trips + s.answered_here;
  };
  long long before = asked();
  RunFor(400);
  EXPECT_EQ(asked(), before);
}

}  // namespace
}  // namespace seo5::testing
