// Top-results lister: the first 100 organic results of a keyword into a grid.
#pragma once

#include <string>

#include "platform/http_client.h"
#include "platform/progress.h"
#include "search/result_page.h"
#include "text/gbk_text.h"
#include "text/string_grid.h"

namespace seo5 {

// Fetches two pages of 50, sets the grid to 101 rows and writes row N (1..100):
// column 0 N, column 1 display URL (trimmed), column 2 title. Reports to `progress` once
// after each page, with no note (on the UI thread its Report may handle pending events);
// `client` is set to watch progress.stop_flag(), so a stop also ends a request in flight.
// Rows of today's markup whose only address is the engine's redirect link get it resolved
// on `client` (redirect.h). The outcome is incomplete when some page could not be seen
// (fetch failed, unreadable, block page), a row's address could not be learnt, or the work
// was stopped: the rows then hold only what was seen (after a stop, possibly nothing: the
// grid is left as it was).
// Threading: any one thread; the grid and the client belong to it until the call returns.
ListOutcome ListTopResults(const GbkText& keyword, StringGrid& grid, HttpClient& client,
                           Progress& progress);

}  // namespace seo5
