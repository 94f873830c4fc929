// Result pages come from the network: both finders' search steps must hold on any bytes
// (PCRE2 limits included) and never name a rank outside the pages they read; the marker
// index that speeds up their per-result patterns must agree with a plain search.
//
// Input: the site text, a line feed, then up to four page bodies separated by form feeds
// ("\f"); a body that is exactly "!" stands for a failed fetch.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "page_input.h"
#include "search/pattern.h"
#include "search/result_page.h"

namespace {

// The marker index must answer exactly as a plain search of the whole text does.
void CheckMarkerIndex(const std::string& text) {
  seo5::MarkerIndex index(text);
  for (int n : {1, 2, 7, 50, 51, 200}) {
    for (const std::string& pattern : {seo5::ResultRowPattern(n), seo5::WideRowPattern(n)}) {
      if (index.First(n, "$0$1$2$3", pattern) != seo5::RegexFirst(text, "$0$1$2$3", pattern))
        std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace seo5;
  std::string site;
  std::vector<std::optional<std::string>> bodies = fuzz::SplitPages(data, size, kRankPages, &site);

  RankResult plain = FindRankInPages(bodies, site);
  bool found = plain.outcome == RankOutcome::kFound;
  if (found != (plain.rank > 0) || plain.rank < 0 || plain.rank > 200) std::abort();

  PageChain chain;
  for (int p = 0; p < kRankPages; ++p) {
    ResultPage page = chain.Read(bodies[p], p);
    if (!page.seen) {
      if (!page.text.empty() || page.full) std::abort();
      continue;
    }
    if (p == 0) CheckMarkerIndex(page.text);
    int rank = FindRankOnPage(page.text, p, site);
    if (rank != 0 && (rank <= 50 * p || rank > 50 * p + 50)) std::abort();
    if (rank != 0 && site.empty()) std::abort();
  }
  return 0;
}
