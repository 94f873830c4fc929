// tmr1Timer's command: the natural-rank list of a keyword, written into the console's
// 100-row result panel.
//
// Threading: UI thread only. Handles pending events after each result page, so other
// pollers may run nested inside it; the command keeps its own work table.
// Failure: an empty keyword is a message; pages that cannot be fetched leave empty rows.
// Result elements that the page lacks are skipped (the page ignores writes to them).
#pragma once

#include <string>

#include "console/page.h"
#include "platform/ui.h"

namespace seo5 {

// `keyword` is GBK, as read from "sokey". Returns a line for the log.
std::string RunNaturalRankQuery(Page& page, Ui& ui, const std::string& keyword);

}  // namespace seo5
