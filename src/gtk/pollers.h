// Pollers: the main window's eight timers, as GLib sources, and the flag events that make
// one of them look at once.
//
// They are created disabled; Enable() adds the eight sources in kPollers order, and from
// then on each calls `tick(poller)` every `interval_ms` (kPollerIntervalMs in the client)
// until the object is destroyed or Disable() is called. A tick may run nested inside
// another (a command that pumps events), its own poller's included, as on the platform
// the console was written for.
//
// The timers are the safety net. The page adapter learns from its watcher in the page
// that a flag field changed, and Poke() then makes that flag's poller tick as soon as the
// main loop comes round, out of its turn: the same tick, so the same command, the same
// take of the flag (test "1", set "0", read the parameters in one script) and the same
// refusal to re-enter a command that is still running. Pokes coalesce: any number of
// them before a poller's tick gives one tick, and a poller ticks for a poke no sooner
// than kMinPokeGapMs after its last tick began, so that a page raising a flag thousands
// of times a second costs a bounded number of ticks. A poke that comes while the
// poller's own tick is running (its command pumps events) is kept and served as soon as
// that tick has returned, when the command has ended. Pollers poked together tick in
// kPollers order, as they do on their timer.
//
// The eight fire on one shared grid of the interval on the monotonic clock, so that they
// wake the process once per interval, not eight times. While `hold()` is true (a page
// read waits for its answer, which takes about a millisecond) none of them fires, poked
// or not; the ticks that fell due meanwhile run as soon as it is false again, so no
// poller loses its turn to another one's read.
//
// Threading: UI thread (the GLib default main context) only; Enable, Disable and the
// pokes check it (gtk/ui_thread.h), and the ticks run in that context.
#pragma once

#include <glib.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "gtk/ui_thread.h"

namespace seo5::gtk {

inline constexpr int kMinPokeGapMs = 5;

class Pollers {
 public:
  using Tick = std::function<void(Poller)>;
  using Hold = std::function<bool()>;

  // `interval_ms` 0 or less: no timer at all, the pollers tick only when poked (a test of
  // the flag events alone).
  explicit Pollers(
      Tick tick, Hold hold = [] { return false; }, int interval_ms = kPollerIntervalMs);
  ~Pollers();
  Pollers(const Pollers&) = delete;
  Pollers& operator=(const Pollers&) = delete;

  // Adds the sources; does nothing when they run already.
  void Enable();
  // Removes them; a tick that is running finishes.
  void Disable();
  bool enabled() const { return sources_[0] != nullptr; }

  // Makes `poller` tick soon (see above); nothing while disabled.
  void Poke(Poller poller);
  // Pokes the pollers whose flag (FactsOf) is among `field_ids`; every poller when the
  // list is empty. Fits WebKitPage::OnFieldsChanged.
  void PokeFields(const std::vector<std::string>& field_ids);

 private:
  struct Source;
  static gboolean Prepare(GSource* source, gint* timeout_ms);
  static gboolean Check(GSource* source);
  static gboolean Dispatch(GSource* source, GSourceFunc, gpointer);
  gint64 NextTick(gint64 now) const;

  UiThreadCheck ui_thread_;
  Tick tick_;
  Hold hold_;
  gint64 interval_us_;
  std::array<GSource*, kPollers.size()> sources_{};
};

}  // namespace seo5::gtk
