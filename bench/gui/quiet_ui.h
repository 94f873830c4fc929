// QuietUi: the Ui of the GUI benches. Events are the real GLib main loop's; message boxes
// are not shown but kept in `texts` and logged to stderr (UTF-8), so a bench never waits
// on a person.
//
// Threading: every method but Post and WakeUp on the thread that owns the default main
// context; Post and WakeUp from any thread.
#pragma once

#include <gtk/gtk.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "text/gbk.h"

namespace seo5::bench {

class QuietUi : public Ui {
 public:
  void MessageBox(const GbkText& text, const GbkText&, MessageIcon) override {
    texts.push_back(text.bytes);
    std::fprintf(stderr, "  (message box: %s)\n", GbkToUtf8(text.bytes).c_str());
  }
  bool AskYesNo(const GbkText&, const GbkText&) override { return false; }
  void ShowMessage(const GbkText& text) override { MessageBox(text, GbkText(), {}); }
  // Bounded, like the real loop's pending-events pass: a source that re-arms itself at
  // once cannot keep it going.
  void ProcessPendingEvents() override {
    for (int i = 0; i < 64 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
  }
  void PumpUntil(const std::function<bool()>& done) override {
    while (!done()) g_main_context_iteration(nullptr, TRUE);
  }
  void WakeUp() override { g_main_context_wakeup(nullptr); }
  void Post(std::function<void()> task) override {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  std::vector<std::string> texts;  // GBK, in the order shown
};

}  // namespace seo5::bench
