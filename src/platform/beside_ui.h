// RunBesideUi: the UI thread's way to wait for work that may take long (a request over
// the network) without freezing the window; a Worker (worker.h) used once.
#pragma once

#include <functional>

#include "platform/ui.h"
#include "platform/worker.h"

namespace seo5 {

// Runs `work` on a worker of its own beside the caller's loop (Worker::RunBeside) and
// returns once it has ended; rethrows what it threw. For work that needs no cancel of its
// own: it must end on its own (clients with time-outs and a stop flag that the owner
// sets when the window closes).
// Threading: UI thread only.
void RunBesideUi(UiLoop& loop, const std::function<void()>& work);

}  // namespace seo5
