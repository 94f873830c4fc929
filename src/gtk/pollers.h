// Pollers: the main window's eight 100 ms timers, as GLib sources.
//
// They are created disabled; Enable() adds the eight sources in kPollers order, and from
// then on each calls `tick(poller)` every kPollerIntervalMs until the object is destroyed
// or Disable() is called. A tick may run nested inside another (a command that pumps
// events), its own poller's included, as on the platform the console was written for.
//
// The eight fire on one shared grid of kPollerIntervalMs on the monotonic clock, so that
// they wake the process once per interval, not eight times. While `hold()` is true (a
// page read waits for its answer, which takes about a millisecond) none of them fires;
// the ticks that fell due meanwhile run as soon as it is false again, so no poller loses
// its turn to another one's read.
//
// Threading: UI thread (the GLib default main context) only; Enable and Disable check it
// (gtk/ui_thread.h), and the ticks run in that context.
#pragma once

#include <glib.h>

#include <array>
#include <functional>

#include "console/console.h"
#include "gtk/ui_thread.h"

namespace seo5::gtk {

class Pollers {
 public:
  using Tick = std::function<void(Poller)>;
  using Hold = std::function<bool()>;

  explicit Pollers(
      Tick tick, Hold hold = [] { return false; });
  ~Pollers();
  Pollers(const Pollers&) = delete;
  Pollers& operator=(const Pollers&) = delete;

  // Adds the timeouts; does nothing when they run already.
  void Enable();
  // Removes them; a tick that is running finishes.
  void Disable();
  bool enabled() const { return sources_[0] != nullptr; }

 private:
  struct Source;
  static gboolean Prepare(GSource* source, gint* timeout_ms);
  static gboolean Check(GSource* source);
  static gboolean Dispatch(GSource* source, GSourceFunc, gpointer);

  UiThreadCheck ui_thread_;
  Tick tick_;
  Hold hold_;
  std::array<GSource*, kPollers.size()> sources_{};
};

}  // namespace seo5::gtk
