// TFmain with the real Console: its size and hints, the pollers that stay off until
// OpenWB, the console address it opens, ticks that reach the console's commands, a
// browser that fetches everything afresh, Ctrl+N, and closing that ends the main loop.
#include "gtk/main_window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <regex>

#include "config/config.h"
#include "gui_support.h"
#include "recording_ui.h"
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
        std::lock_guard<std::mutex> hold(mu_);
        requests_.push_back(req.path + "?" + Query(req));
      }
      if (req.path == "/s.js") {
        res.set_header("Cache-Control", "max-age=3600");
        res.set_content("var loaded = (window.loaded || 0) + 1;", "text/javascript");
        return;
      }
      res.set_content(kMailbox, "text/html; charset=utf-8");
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
    std::lock_guard<std::mutex> hold(mu_);
    return requests_;
  }
  size_t Count(const std::string& path) {
    size_t n = 0;
    for (const std::string& r : Requests()) n += r.rfind(path + "?", 0) == 0;
    return n;
  }

  TestServer server_;
  RecordingUi ui_;
  std::mutex mu_;
  std::vector<std::string> requests_;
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
    page.SetElementValue("ExeType", "0");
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

TEST_F(MainWindowTest, ClosingTheWindowEndsTheMainLoop) {
  gtk::MainWindow main(ui_);
  main.OpenWB();
  main.Show();
  bool gave_up = false;
  g_timeout_add(
      300,
      [](gpointer w) -> gboolean {
        gtk_window_close(GTK_WINDOW(w));
        return G_SOURCE_REMOVE;
      },
      main.window());
  guint guard = g_timeout_add(
      10000,
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      &gave_up);
  gtk_main();
  EXPECT_FALSE(gave_up);
  if (!gave_up) g_source_remove(guard);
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
