// The lister's parse on any two pages: always 101 rows, numbered, with trimmed display
// URLs, within its page budgets (one per page read, one for the search), with a
// redirector that answers every link. Rows of the classic patterns hold no tag starts
// (today's reader decodes entities, so "&lt;" in a title is a "<" there).
//
// Input: a first line (ignored), then up to two page bodies separated by form feeds
// ("\f"); a body that is exactly "!" stands for a failed fetch.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_resolver.h"
#include "page_input.h"
#include "search/result_page.h"
#include "text/fields.h"
#include "text/string_grid.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  seo5::fuzz::UsePageBudget();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace seo5;
  std::string first_line;
  std::vector<std::optional<std::string>> bodies =
      fuzz::SplitPages(data, size, kListPages, &first_line);
  StringGrid grid(3, static_cast<int>(first_line.size()));
  fuzz::EchoResolver resolver;
  ListOutcome listed = fuzz::Timed("ListFromPages", kListPages + 1,
                                   [&] { return ListFromPages(bodies, grid, &resolver); });
  if (grid.RowCount() != 101) std::abort();
  if (!bodies[0] && listed.complete) std::abort();  // page 0 always counts
  if (listed.resolutions > 100 || listed.resolutions != resolver.asked) std::abort();
  bool today = false;
  for (int p = 0; p < kListPages; ++p)
    today = today || ReadResultPage(bodies[p], p, true).reader == PageReader::kToday;
  for (int n = 1; n <= 100; ++n) {
    if (grid.Cell(0, n) != std::to_string(n)) std::abort();
    if (grid.Cell(1, n) != Trim(grid.Cell(1, n))) std::abort();
    if (today) continue;
    if (grid.Cell(1, n).find('<') != std::string::npos) std::abort();
    if (grid.Cell(2, n).find('<') != std::string::npos) std::abort();
  }
  return 0;
}
