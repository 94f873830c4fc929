#include "gtk/pollers.h"

namespace seo5::gtk {
namespace {

constexpr gint64 kIntervalUs = gint64{kPollerIntervalMs} * 1000;

// The first point of the shared grid after `now`.
gint64 NextTick(gint64 now) { return (now / kIntervalUs + 1) * kIntervalUs; }

}  // namespace

struct Pollers::Source {
  GSource base;
  Pollers* owner;
  Poller poller;
  gint64 due_us;  // monotonic time of its next tick
};

Pollers::Pollers(Tick tick, Hold hold) : tick_(std::move(tick)), hold_(std::move(hold)) {}

Pollers::~Pollers() { Disable(); }

void Pollers::Enable() {
  ui_thread_.Check("Pollers::Enable");
  static GSourceFuncs funcs = {&Pollers::Prepare, &Pollers::Check, &Pollers::Dispatch,
                               nullptr,           nullptr,         nullptr};
  if (enabled()) return;
  gint64 first = NextTick(g_get_monotonic_time());
  for (size_t i = 0; i < kPollers.size(); ++i) {
    GSource* source = g_source_new(&funcs, sizeof(Source));
    auto* s = reinterpret_cast<Source*>(source);
    s->owner = this;
    s->poller = kPollers[i];
    s->due_us = first;
    // A command that pumps events lets every poller tick, its own included.
    g_source_set_can_recurse(source, TRUE);
    g_source_set_name(source, "seo5 poller");
    g_source_attach(source, nullptr);
    sources_[i] = source;
  }
}

void Pollers::Disable() {
  ui_thread_.Check("Pollers::Disable");
  for (GSource*& source : sources_) {
    if (!source) continue;
    g_source_destroy(source);
    g_source_unref(source);
    source = nullptr;
  }
}

gboolean Pollers::Prepare(GSource* source, gint* timeout_ms) {
  auto* s = reinterpret_cast<Source*>(source);
  if (s->owner->hold_()) {
    *timeout_ms = -1;  // the read that holds us ends its own wait
    return FALSE;
  }
  gint64 left = s->due_us - g_source_get_time(source);
  *timeout_ms = left <= 0 ? 0 : static_cast<gint>((left + 999) / 1000);
  return left <= 0;
}

gboolean Pollers::Check(GSource* source) {
  auto* s = reinterpret_cast<Source*>(source);
  return !s->owner->hold_() && g_source_get_time(source) >= s->due_us;
}

gboolean Pollers::Dispatch(GSource* source, GSourceFunc, gpointer) {
  auto* s = reinterpret_cast<Source*>(source);
  // A nested main-loop iteration first dispatches what its outer iteration found ready,
  // without asking Check again: a poller can get here while a read holds them. It stays
  // due and fires once the hold is over.
  if (s->owner->hold_()) return G_SOURCE_CONTINUE;
  // Set before the tick: a tick that pumps events may see this poller fire again.
  s->due_us = NextTick(g_source_get_time(source));
  s->owner->tick_(s->poller);
  return G_SOURCE_CONTINUE;
}

}  // namespace seo5::gtk
