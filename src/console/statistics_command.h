// tmr4Timer's command: the keyword statistics (estimated daily clicks) into "DayNum".
//
// Threading: UI thread only; no network, no event handling.
// Failure: a rank or index value that is not a whole number throws std::invalid_argument
// with the platform's text ("'X' is not a valid integer value") before anything is
// written, so "DayNum" keeps its value.
#pragma once

#include <string>

#include "console/page.h"

namespace seo5 {

// `rank_text` and `value_text` are the values of "FirstPM" and "zhishu". Returns a line
// for the log.
std::string RunKeywordStatistics(Page& page, const std::string& rank_text,
                                 const std::string& value_text);

}  // namespace seo5
