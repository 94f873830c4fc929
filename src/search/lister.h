// Top-results lister: the first 100 organic results of a keyword into a grid.
#pragma once

#include <string>

#include "platform/http_client.h"
#include "platform/ui.h"
#include "text/string_grid.h"

namespace seo5 {

// Fetches two pages of 50, sets the grid to 101 rows and writes row N (1..100):
// column 0 N, column 1 display URL (trimmed), column 2 title. Handles pending UI events
// once after each page. Returns false when some page could not be seen (fetch failed,
// unreadable, block page): the rows then hold only what was seen. UI thread (the grid
// belongs to it).
bool ListTopResults(const std::string& keyword, StringGrid& grid, HttpClient& client, Ui& ui);

}  // namespace seo5
