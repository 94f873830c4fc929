#include "gtk/pollers.h"

#include <algorithm>

namespace seo5::gtk {
namespace {
constexpr gint64 kNever = G_MAXINT64;
constexpr gint64 kMinPokeGapUs = gint64{kMinPokeGapMs} * 1000;
}  // namespace

struct Pollers::Source {
  GSource base;
  Pollers* owner;
  Poller poller;
  gint64 due_us;         // monotonic time of its next tick
  gint64 began_us;       // when its last tick began
  int depth;             // its ticks on the stack (a command that pumps nests them)
  bool poked_meanwhile;  // poked while its own tick ran: tick again once it has returned
};

Pollers::Pollers(Tick tick, Hold hold, int interval_ms)
    : tick_(std::move(tick)),
      hold_(std::move(hold)),
      interval_us_(interval_ms > 0 ? gint64{interval_ms} * 1000 : 0) {}

Pollers::~Pollers() { Disable(); }

// The first point of the shared grid after `now`.
gint64 Pollers::NextTick(gint64 now) const {
  if (interval_us_ == 0) return kNever;
  return (now / interval_us_ + 1) * interval_us_;
}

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
    s->began_us = 0;
    s->depth = 0;
    s->poked_meanwhile = false;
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

void Pollers::Poke(Poller poller) {
  ui_thread_.Check("Pollers::Poke");
  GSource* source = sources_[static_cast<size_t>(poller)];
  if (!source) return;
  auto* s = reinterpret_cast<Source*>(source);
  if (s->depth > 0) {
    // Its command is still running and would not be re-entered: the request waits in the
    // page, and is looked for the moment the command has ended.
    s->poked_meanwhile = true;
    return;
  }
  s->due_us = std::min(s->due_us, std::max(g_get_monotonic_time(), s->began_us + kMinPokeGapUs));
  g_main_context_wakeup(g_source_get_context(source));
}

void Pollers::PokeFields(const std::vector<std::string>& field_ids) {
  for (Poller p : kPollers)
    if (field_ids.empty() ||
        std::find(field_ids.begin(), field_ids.end(), FactsOf(p).flag) != field_ids.end())
      Poke(p);
}

gboolean Pollers::Prepare(GSource* source, gint* timeout_ms) {
  auto* s = reinterpret_cast<Source*>(source);
  if (s->owner->hold_()) {
    *timeout_ms = -1;  // the read that holds us ends its own wait
    return FALSE;
  }
  if (s->due_us == kNever) {
    *timeout_ms = -1;
    return FALSE;
  }
  gint64 left = s->due_us - g_source_get_time(source);
  *timeout_ms = left <= 0 ? 0 : static_cast<gint>(std::min<gint64>((left + 999) / 1000, G_MAXINT));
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
  gint64 now = g_source_get_time(source);
  s->due_us = s->owner->NextTick(now);
  s->began_us = now;
  if (s->depth == 0) s->poked_meanwhile = false;
  ++s->depth;
  // The source outlives the tick even when the tick disables the pollers (GLib holds it
  // while it dispatches); the owner may not, so it is not touched afterwards.
  s->owner->tick_(s->poller);
  --s->depth;
  if (s->depth == 0 && s->poked_meanwhile) {
    s->poked_meanwhile = false;
    s->due_us = std::min(s->due_us, g_get_monotonic_time());
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace seo5::gtk
