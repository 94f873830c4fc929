// tmr1Timer's command: the natural-rank list of a keyword, written into the console's
// 100-row result panel.
//
// Threading: UI thread only. The two result pages are fetched on a worker while the UI
// thread keeps handling events, so other pollers (this one's included) may run nested
// meanwhile; the command keeps its own work table, which the worker fills and the UI
// thread reads only once the worker has ended. The rows are written after both pages, in
// row order, as when the pages were fetched on the UI thread.
// Failure: an empty keyword is a message, and the panel keeps what it shows: the user
// typed nothing, so nothing is replaced. When a result page could not be seen (no
// connection, a stalled engine, a page that is not UTF-8 or a verification page) the
// 100 numbered rows are written with what was seen, and an error message says that the
// list is incomplete. Result elements that the page lacks are skipped.
// Stop: once `stop` is set the requests end within about a second, and the command
// writes nothing and shows nothing more.
#pragma once

#include <cstddef>
#include <string>

#include "console/page.h"
#include "platform/stop.h"
#include "platform/ui.h"

namespace seo5 {

// The most characters of one result's address or title that go into the console. Real
// ones are a few dozen; an engine's page is outside input, and one address of 1 MiB
// without a blank kept the console's page busy for minutes laying it out.
inline constexpr size_t kResultTextChars = 256;

// `keyword` is GBK, as read from "sokey". Returns a line for the log.
std::string RunNaturalRankQuery(Page& page, Ui& ui, const StopFlag& stop,
                                const std::string& keyword);

}  // namespace seo5
