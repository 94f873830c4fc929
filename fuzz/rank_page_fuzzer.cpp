// Result pages come from the network: both finders' search steps, and the reader of
// today's markup, must hold on any bytes (PCRE2 limits included), end within their page
// budgets, and never name a rank outside the pages they read; the marker index that speeds
// up the classic per-result patterns must agree with a plain search.
//
// Input: the site text, a line feed, then up to four page bodies separated by form feeds
// ("\f"); a body that is exactly "!" stands for a failed fetch.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_resolver.h"
#include "page_input.h"
#include "search/pattern.h"
#include "search/result_page.h"

namespace {

// The marker index must answer exactly as a plain search of the whole text does, as long
// as neither has given up. Two budgets: one for each way of searching.
bool CheckMarkerIndex(const std::string& text) {
  seo5::MarkerIndex index(text);
  seo5::SearchBudget indexed, plain;
  for (int n : {1, 2, 7, 50, 51, 200}) {
    for (const std::string& pattern : {seo5::ResultRowPattern(n), seo5::WideRowPattern(n)}) {
      std::string a = index.First(n, "$0$1$2$3", pattern, indexed);
      std::string b = seo5::RegexFirst(text, "$0$1$2$3", pattern, plain);
      if (indexed.spent() || plain.spent()) return false;
      if (a != b) std::abort();
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  seo5::fuzz::UsePageBudget();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace seo5;
  std::string site;
  std::vector<std::optional<std::string>> bodies = fuzz::SplitPages(data, size, kRankPages, &site);

  fuzz::EchoResolver resolver;
  RankResult plain = fuzz::Timed("FindRankInPages", kRankPages + 1,
                                 [&] { return FindRankInPages(bodies, site, &resolver); });
  bool found = plain.outcome == RankOutcome::kFound;
  if (found != (plain.rank > 0) || plain.rank < 0 || plain.rank > 200) std::abort();
  if (plain.resolutions != resolver.asked || plain.resolutions > 200) std::abort();

  PageChain chain;
  for (int p = 0; p < kRankPages; ++p) {
    ResultPage page = chain.Read(bodies[p], p);
    if (!page.seen) {
      if (!page.text.empty() || page.full) std::abort();
      continue;
    }
    if (page.reader == PageReader::kToday) {
      for (const ResultBlock& block : page.today) {
        if (block.shown.empty() && block.mu.empty() && block.link.empty()) std::abort();
        if (block.title.size() > 2 * kMaxTitleChars + 2) std::abort();
      }
      int resolutions = 0;
      TodayRank today = fuzz::Timed("FindRankOnTodayPage", 1, [&] {
        return FindRankOnTodayPage(page, p, site, &resolver, resolutions);
      });
      if (today.rank != 0 && (today.rank <= 50 * p || today.rank > 50 * p + 50)) std::abort();
      if (today.rank != 0 && !today.decided) std::abort();
      continue;
    }
    if (p == 0) fuzz::Timed("marker index check", 2, [&] { return CheckMarkerIndex(page.text); });
    std::optional<int> rank =
        fuzz::Timed("FindRankOnPage", 1, [&] { return FindRankOnPage(page.text, p, site); });
    if (!rank) continue;  // gave up: nothing to check but the time
    if (*rank != 0 && (*rank <= 50 * p || *rank > 50 * p + 50)) std::abort();
    if (*rank != 0 && site.empty()) std::abort();
  }
  return 0;
}
