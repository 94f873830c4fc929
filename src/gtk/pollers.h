// Pollers: the main window's eight 100 ms timers, as GLib timeouts.
//
// They are created disabled; Enable() adds the eight timeouts in kPollers order, and
// from then on each calls `tick(poller)` every kPollerIntervalMs until the object is
// destroyed or Disable() is called. A tick may run nested inside another (a command that
// pumps events), its own poller's included, as on the platform the console was written
// for.
//
// Threading: UI thread (the GLib default main context) only.
#pragma once

#include <glib.h>

#include <array>
#include <functional>

#include "console/console.h"

namespace seo5::gtk {

class Pollers {
 public:
  using Tick = std::function<void(Poller)>;

  explicit Pollers(Tick tick);
  ~Pollers();
  Pollers(const Pollers&) = delete;
  Pollers& operator=(const Pollers&) = delete;

  // Adds the timeouts; does nothing when they run already.
  void Enable();
  // Removes them; a tick that is running finishes.
  void Disable();
  bool enabled() const { return sources_[0] != nullptr; }

 private:
  struct Slot {
    Pollers* owner;
    Poller poller;
  };
  static gboolean Fire(gpointer slot);

  Tick tick_;
  std::array<Slot, kPollers.size()> slots_;
  std::array<GSource*, kPollers.size()> sources_{};
};

}  // namespace seo5::gtk
