// Console: the command mailbox of the web console and the commands behind it.
//
// The front-end owns one Console for its main window, gives it the console Page and the
// Ui, and calls Tick(poller) from each poller's 100 ms timer once OpenWB has enabled them.
// Everything else (which fields a poller looks at, what its command does) lives here and
// is written against Page and Ui only.
//
// Threading: UI thread only. A tick may run nested inside another (a command that pumps
// events lets every poller tick meanwhile); each command run keeps its own work table.
// Failure: an error inside a command ends that command and is shown as a message; the
// pollers keep running.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "console/page.h"
#include "platform/ui.h"

namespace seo5 {

// The eight pollers, in the order OpenWB enables them.
enum class Poller { kTmr1, kTmr2, kTmr3, kTmr4, kTmrSugZr, kTmr5, kTmrNxl, kTmr6 };
inline constexpr std::array<Poller, 8> kPollers = {
    Poller::kTmr1,     Poller::kTmr2, Poller::kTmr3,   Poller::kTmr4,
    Poller::kTmrSugZr, Poller::kTmr5, Poller::kTmrNxl, Poller::kTmr6};
inline constexpr int kPollerIntervalMs = 100;

// The console address for the logged-in session (server URL, sealed login values, time
// token).
std::string ConsoleUrl();

}  // namespace seo5
