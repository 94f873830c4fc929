// RunBesideUi: the UI thread's way to wait for work that may take long (a request over
// the network) without freezing the window.
#pragma once

#include <functional>

#include "platform/ui.h"

namespace seo5 {

// Runs `work` on a thread of its own while the UI thread keeps handling events
// (Ui::PumpUntil, so it sleeps in the event loop, never spins), and returns once the
// thread has ended and been joined. An exception thrown by `work` is rethrown here; one
// thrown by an event handler meanwhile waits for the thread, then goes on up.
//
// `work` must end on its own: give it a StopFlag that the owner sets when the window
// closes, and clients with time-outs. Handlers run meanwhile may nest anything, this
// caller's own command included (see console/console.h).
// Threading: UI thread only.
void RunBesideUi(Ui& ui, const std::function<void()>& work);

}  // namespace seo5
