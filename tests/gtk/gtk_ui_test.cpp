// GtkUi on a real GTK main loop (run under Xvfb): message windows, the question, the
// plain message, event pumping and calls from other threads.
#include "gtk/gtk_ui.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

#include "app/branding_feed.h"
#include "gtk/skin.h"
#include "gui_environment.h"
#include "platform/files.h"
#include "platform/worker.h"
#include "text/gbk.h"

namespace seo5::gtk {
namespace {

// What a message window looked like while it was open.
struct Seen {
  std::string title;
  bool has_icon = false;
  std::string text;
  GtkWindow* transient_for = nullptr;
  int ticks_while_open = 0;
  GdkRectangle window{};     // on the screen
  GdkRectangle ok_button{};  // on the screen; empty when there is none
  GdkRectangle screen{};
};

GtkWindow* OpenMessageWindow() {
  GtkWindow* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next)
    if (GTK_IS_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data)))
      found = GTK_WINDOW(l->data);
  g_list_free(all);
  return found;
}

void Inspect(GtkWidget* widget, gpointer data) {
  Seen* seen = static_cast<Seen*>(data);
  if (GTK_IS_IMAGE(widget)) seen->has_icon = true;
  if (GTK_IS_LABEL(widget) && seen->text.empty() && !GTK_IS_BUTTON(gtk_widget_get_parent(widget)))
    seen->text = gtk_label_get_text(GTK_LABEL(widget));
  if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), Inspect, data);
}

void Measure(GtkWindow* window, Seen& seen) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  gdk_window_get_frame_extents(gdk, &seen.window);
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_display_get_default(), gdk);
  gdk_monitor_get_geometry(monitor, &seen.screen);
  seen.ok_button = GdkRectangle{};
  GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(window), GTK_RESPONSE_OK);
  if (ok == nullptr) return;
  int x = 0, y = 0, origin_x = 0, origin_y = 0;
  gtk_widget_translate_coordinates(ok, GTK_WIDGET(window), 0, 0, &x, &y);
  gdk_window_get_origin(gdk, &origin_x, &origin_y);
  seen.ok_button = {origin_x + x, origin_y + y, gtk_widget_get_allocated_width(ok),
                    gtk_widget_get_allocated_height(ok)};
}

bool Inside(const GdkRectangle& inner, const GdkRectangle& outer) {
  return inner.x >= outer.x && inner.y >= outer.y &&
         inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

// While `show` runs, waits for its message window, notes what it shows once a 10 ms timer
// has ticked a few times under it, then answers with `answer`. A window that is still
// open 5 s after the answer is closed by force and the test fails, so nothing hangs.
void WhileOpen(Seen& seen, const std::function<void(GtkWindow*)>& answer,
               const std::function<void()>& show) {
  int ticks = 0;
  guint timer = g_timeout_add(
      10, +[](gpointer p) -> gboolean { return ++*static_cast<int*>(p), G_SOURCE_CONTINUE; },
      &ticks);
  struct Watch {
    Seen* seen;
    const std::function<void(GtkWindow*)>* answer;
    int* ticks;
    int ticks_at_open = -1;
    gint64 answered_at = 0;
    bool forced = false;
  } watch{&seen, &answer, &ticks};
  guint watcher = g_timeout_add(
      20,
      +[](gpointer p) -> gboolean {
        Watch* w = static_cast<Watch*>(p);
        GtkWindow* window = OpenMessageWindow();
        if (window == nullptr) return G_SOURCE_CONTINUE;
        if (w->answered_at != 0) {
          if (g_get_monotonic_time() - w->answered_at > 5 * G_USEC_PER_SEC) {
            w->forced = true;
            gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_CANCEL);
          }
          return G_SOURCE_CONTINUE;
        }
        if (w->ticks_at_open < 0) w->ticks_at_open = *w->ticks;
        if (*w->ticks - w->ticks_at_open < 5) return G_SOURCE_CONTINUE;
        w->seen->title = gtk_window_get_title(window);
        w->seen->transient_for = gtk_window_get_transient_for(window);
        w->seen->has_icon = false;
        w->seen->text.clear();
        gtk_container_forall(GTK_CONTAINER(window), Inspect, w->seen);
        w->seen->ticks_while_open = *w->ticks - w->ticks_at_open;
        Measure(window, *w->seen);
        w->answered_at = g_get_monotonic_time();
        (*w->answer)(window);
        return G_SOURCE_CONTINUE;
      },
      &watch);
  show();
  g_source_remove(watcher);
  g_source_remove(timer);
  EXPECT_NE(watch.answered_at, 0) << "no message window came";
  EXPECT_FALSE(watch.forced) << "the answer did not close the message window";
}

// The key press as GDK delivers it to the window that has the keyboard focus.
void PressEnter(GtkWindow* window) {
  GdkKeymapKey* keys = nullptr;
  gint n_keys = 0;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  ASSERT_TRUE(gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), GDK_KEY_Return,
                                                &keys, &n_keys));
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window))));
  event->key.send_event = TRUE;
  event->key.time = GDK_CURRENT_TIME;
  event->key.keyval = GDK_KEY_Return;
  event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
  event->key.group = static_cast<guint8>(keys[0].group);
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
  g_free(keys);
  gtk_main_do_event(event);
  gdk_event_free(event);
}
void CloseWindow(GtkWindow* window) { gtk_window_close(window); }

TEST(GtkUi, MessageBoxIsAWindowOfItsOwnTitledByTheCaptionAndEnterClosesIt) {
  GtkUi ui;
  Seen seen;
  WhileOpen(seen, PressEnter, [&] {
    ui.MessageBox(GbkText(Gbk("错误的用户名或密码，请重新输入!")), GbkText(Gbk("错误")),
                  MessageIcon::kError);
  });
  EXPECT_EQ(seen.title, "错误");
  EXPECT_EQ(seen.text, "错误的用户名或密码，请重新输入!");
  EXPECT_TRUE(seen.has_icon);
  EXPECT_GE(seen.ticks_while_open, 5);  // timers keep firing under the box
  EXPECT_EQ(OpenMessageWindow(), nullptr);
}

TEST(GtkUi, MessageBoxWithoutIconAndOwnedByTheOwnerWindow) {
  GtkUi ui;
  GtkWidget* owner = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(owner);
  ui.SetOwner(GTK_WINDOW(owner));
  Seen seen;
  WhileOpen(seen, PressEnter,
            [&] { ui.MessageBox(GbkText("plain"), GbkText("caption"), MessageIcon::kNone); });
  EXPECT_EQ(seen.title, "caption");
  EXPECT_FALSE(seen.has_icon);
  EXPECT_EQ(seen.transient_for, GTK_WINDOW(owner));
  ui.SetOwner(nullptr);
  gtk_widget_destroy(owner);
}

TEST(GtkUi, ShowMessageIsTitledWithTheApplicationTitle) {
  GtkUi ui;
  Seen seen;
  WhileOpen(seen, PressEnter, [&] { ui.ShowMessage(GbkText(Gbk("读取配置文件失败"))); });
  EXPECT_EQ(seen.title, kAppTitle);
  EXPECT_EQ(seen.text, "读取配置文件失败");
  EXPECT_FALSE(seen.has_icon);

  ui.SetAppTitle("代理标题");
  WhileOpen(seen, PressEnter, [&] { ui.ShowMessage(GbkText("x")); });
  EXPECT_EQ(seen.title, "代理标题");
}

// The application title follows the agent's branding, and goes back without one.
TEST(GtkUi, TheApplicationTitleFollowsTheBranding) {
  GtkUi ui;
  Brandings().Publish({Gbk("星辰排名助手"), "", "", ""});
  EXPECT_EQ(ui.app_title(), "星辰排名助手");
  Brandings().Publish(Branding());
  EXPECT_EQ(ui.app_title(), kAppTitle);
}

// A skin is applied only when it is a plain style sheet of ours: anything larger, not
// UTF-8, broken, naming other files, or hiding or blowing up a window is ignored whole.
TEST(Skin, OnlyAPlainStyleSheetIsApplied) {
  std::string dir = "/tmp/seo5-skin-XXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  struct Case {
    const char* what;
    std::string css;
    bool applied;
  } cases[] = {
      {"a style sheet", "window#TFmain { background-color: #2a0b47; }\n", true},
      {"empty", "", true},
      {"broken", "window { color: ; } }}} {", false},
      {"an unknown property", "window { made-up: 1; }", false},
      {"a picture from a file", "window { background-image: url(\"/dev/zero\"); }", false},
      {"an import", "@import \"/etc/passwd\";", false},
      {"an escaped url", "window { background-image: \\75rl(/dev/zero); }", false},
      {"not UTF-8", "window { color: red; } /* \xB0\xA1 */", false},
      {"huge", "window { color: red; }" + std::string(300 << 10, ' '), false},
      {"a transparent window", "* {opacity:0}", false},
      {"invisible text", "label, entry { color: rgba(0,0,0,0); }", false},
      {"a window larger than the screen", "* {min-width:20000px; min-height:20000px}", false},
      {"margins that add up", "box { margin: 900px; }", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = dir + "/skins.skn";
    ASSERT_TRUE(files::WriteFileAtomically(path, c.css));
    EXPECT_EQ(ApplySkin(path), c.applied);
  }
  EXPECT_FALSE(ApplySkin(dir + "/missing.skn"));
  files::RemoveFile(dir + "/skins.skn");
  rmdir(dir.c_str());
}

// Texts of any size (a field of 100 KiB without a blank, 20,000 lines) give a window that
// shows at once, fits on the screen and has its OK button on the screen.
TEST(GtkUi, MessageOfAnySizeFitsOnTheScreen) {
  GtkUi ui;
  std::string lines;
  for (int i = 0; i < 20000; ++i) lines += "word" + std::to_string(i) + "\r\n";
  const std::string texts[] = {std::string(100 << 10, 'x'), lines, Gbk("短")};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.size());
    Seen seen;
    WhileOpen(seen, PressEnter, [&] { ui.ShowMessage(GbkText(text)); });
    EXPECT_GT(seen.window.height, 0);
    EXPECT_TRUE(Inside(seen.window, seen.screen)) << seen.window.x << "," << seen.window.y << " "
                                                  << seen.window.width << "x" << seen.window.height;
    EXPECT_GT(seen.ok_button.height, 0);
    EXPECT_TRUE(Inside(seen.ok_button, seen.screen));
    EXPECT_LE(seen.text.size(), 2000u * 3);  // a bounded part of the text, in UTF-8
    EXPECT_GE(seen.ticks_while_open, 5);     // the loop kept running
  }
}

TEST(GtkUi, AskYesNoIsYesOnEnterAndNoWhenClosed) {
  GtkUi ui;
  Seen seen;
  bool answer = false;
  WhileOpen(seen, PressEnter,
            [&] { answer = ui.AskYesNo(GbkText(Gbk("升级吗？")), GbkText(Gbk("升级"))); });
  EXPECT_TRUE(answer);
  EXPECT_EQ(seen.title, "升级");
  EXPECT_TRUE(seen.has_icon);
  WhileOpen(seen, CloseWindow, [&] { answer = ui.AskYesNo(GbkText("q"), GbkText("c")); });
  EXPECT_FALSE(answer);
  WhileOpen(
      seen, [](GtkWindow* w) { gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_NO); },
      [&] { answer = ui.AskYesNo(GbkText("q"), GbkText("c")); });
  EXPECT_FALSE(answer);
}

TEST(GtkUi, PumpUntilSleepsUntilWokenFromAnotherThread) {
  GtkUi ui;
  std::atomic<bool> flag{false};
  std::thread worker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    flag = true;
    ui.WakeUp();
  });
  int checks = 0;
  ui.PumpUntil([&] {
    ++checks;
    return flag.load();
  });
  worker.join();
  EXPECT_TRUE(flag);
  // A spinning loop would have checked thousands of times in 300 ms.
  EXPECT_LT(checks, 50);

  checks = 0;
  ui.PumpUntil([&] { return ++checks > 0; });
  EXPECT_EQ(checks, 1);
}

TEST(GtkUi, PumpUntilKeepsTimersFiring) {
  GtkUi ui;
  int ticks = 0;
  guint timer = g_timeout_add(
      5, +[](gpointer p) -> gboolean { return ++*static_cast<int*>(p), G_SOURCE_CONTINUE; },
      &ticks);
  ui.PumpUntil([&] { return ticks >= 10; });
  g_source_remove(timer);
  EXPECT_GE(ticks, 10);
}

TEST(GtkUi, ProcessPendingEventsRunsWhatIsPendingAndDoesNotWait) {
  GtkUi ui;
  ui.ProcessPendingEvents();  // nothing pending: returns
  int ran = 0;
  g_idle_add(
      +[](gpointer p) -> gboolean { return ++*static_cast<int*>(p), G_SOURCE_REMOVE; }, &ran);
  ui.ProcessPendingEvents();
  EXPECT_EQ(ran, 1);
  // A source that is always ready does not keep the caller inside.
  int spins = 0;
  guint always = g_idle_add(
      +[](gpointer p) -> gboolean { return ++*static_cast<int*>(p), G_SOURCE_CONTINUE; }, &spins);
  ui.ProcessPendingEvents();
  g_source_remove(always);
  EXPECT_GT(spins, 0);
}

// The route off the UI thread on the real main loop: the work runs on a thread of its
// own, its hand-backs run on the UI thread in the order posted, and a closed worker's
// queued hand-backs never run (each would touch what its owner has let go).
TEST(GtkUi, WorkerHandBacksRunOnTheUiThreadInOrderAndNotAfterClose) {
  GtkUi ui;
  const std::thread::id ui_thread = std::this_thread::get_id();
  std::vector<int> order;
  bool all_on_ui_thread = true;
  std::thread::id work_thread;
  {
    Worker worker(ui);
    worker.RunBeside([&](const Worker::Link& link) {
      work_thread = std::this_thread::get_id();
      for (int i = 1; i <= 3; ++i)
        link.Post([&, i] {
          all_on_ui_thread = all_on_ui_thread && std::this_thread::get_id() == ui_thread;
          order.push_back(i);
        });
    });
    ui.PumpUntil([&] { return order.size() == 3; });
  }
  EXPECT_NE(work_thread, ui_thread);
  EXPECT_TRUE(all_on_ui_thread);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

  bool late_ran = false;
  {
    Worker worker(ui);
    worker.Start([&](const Worker::Link& link) { link.Post([&] { late_ran = true; }); });
    // Waits without running the main loop, so the hand-back stays queued on it.
    for (int i = 0; i < 6000 && !worker.ended(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(worker.ended());
    worker.Close();
  }
  ui.ProcessPendingEvents();
  EXPECT_FALSE(late_ran);
}

// GTK is touched from the UI thread alone: a dialog or a pump asked for from a worker
// stops the program at once, naming the call, instead of corrupting GTK's state later.
TEST(GtkUiDeathTest, DialogsAndPumpsStopTheProgramWhenCalledOffTheUiThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  GtkUi ui;
  struct Call {
    const char* name;
    std::function<void()> call;
  };
  const Call calls[] = {
      {"GtkUi::MessageBox",
       [&] { ui.MessageBox(GbkText("t"), GbkText("c"), MessageIcon::kInformation); }},
      {"GtkUi::AskYesNo", [&] { (void)ui.AskYesNo(GbkText("t"), GbkText("c")); }},
      {"GtkUi::ShowMessage", [&] { ui.ShowMessage(GbkText("t")); }},
      {"GtkUi::ProcessPendingEvents", [&] { ui.ProcessPendingEvents(); }},
      {"GtkUi::PumpUntil", [&] { ui.PumpUntil([] { return true; }); }},
  };
  for (const Call& c : calls) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(std::thread(c.call).join(), std::string(c.name) + " called off the UI thread");
  }
  // On the UI thread the same calls go on.
  ui.ProcessPendingEvents();
  ui.PumpUntil([] { return true; });
}

}  // namespace
}  // namespace seo5::gtk

int main(int argc, char** argv) {
  seo5::testing::SetGuiTestEnvironment();
  gtk_init(&argc, &argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
