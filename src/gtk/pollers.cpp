#include "gtk/pollers.h"

namespace seo5::gtk {

Pollers::Pollers(Tick tick) : tick_(std::move(tick)) {
  for (size_t i = 0; i < kPollers.size(); ++i) slots_[i] = {this, kPollers[i]};
}

Pollers::~Pollers() { Disable(); }

void Pollers::Enable() {
  if (enabled()) return;
  for (size_t i = 0; i < kPollers.size(); ++i) {
    GSource* source = g_timeout_source_new(kPollerIntervalMs);
    // A command that pumps events lets every poller tick, its own included.
    g_source_set_can_recurse(source, TRUE);
    g_source_set_callback(source, &Pollers::Fire, &slots_[i], nullptr);
    g_source_attach(source, nullptr);
    sources_[i] = source;
  }
}

void Pollers::Disable() {
  for (GSource*& source : sources_) {
    if (!source) continue;
    g_source_destroy(source);
    g_source_unref(source);
    source = nullptr;
  }
}

gboolean Pollers::Fire(gpointer data) {
  auto* slot = static_cast<Slot*>(data);
  slot->owner->tick_(slot->poller);
  return G_SOURCE_CONTINUE;
}

}  // namespace seo5::gtk
