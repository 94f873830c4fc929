// tmr1Timer's command: the natural-rank list of a keyword, written into the console's
// 100-row result panel.
//
// Threading: UI thread only. Handles pending events after each result page, so other
// pollers may run nested inside it; the command keeps its own work table.
// Failure: an empty keyword is a message; pages that cannot be fetched leave empty rows.
// Result elements that the page lacks are skipped (the page ignores writes to them).
#pragma once

#include <cstddef>
#include <string>

#include "console/page.h"
#include "platform/ui.h"

namespace seo5 {

// The most characters of one result's address or title that go into the console. Real
// ones are a few dozen; an engine's page is outside input, and one address of 1 MiB
// without a blank kept the console's page busy for minutes laying it out.
inline constexpr size_t kResultTextChars = 256;

// `keyword` is GBK, as read from "sokey". Returns a line for the log.
std::string RunNaturalRankQuery(Page& page, Ui& ui, const std::string& keyword);

}  // namespace seo5
