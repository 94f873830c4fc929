// Time of the page searches on pages built to make them slow (tests/support/hostile_pages.h),
// with the default page budget (2 s): each search should cost about the budget plus the
// linear work of reading the pages, and say it could not look. Without one budget per page
// search the four wide-row traps took minutes. Runs with the PCRE2 JIT and the interpreter;
// the label shows the outcome.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "../tests/support/hostile_pages.h"
#include "short_run.h"
#include "platform/pcre2/pcre2_pattern.h"
#include "search/result_page.h"
#include "text/string_grid.h"

namespace {

using seo5::testing::OpenTagTrapPage;
using seo5::testing::WideRowTrapPage;

constexpr size_t kPageBytes = 4u << 20;

// Switches the matcher for one benchmark and back.
class Matcher {
 public:
  explicit Matcher(bool jit) : saved_(seo5::pcre2::JitEnabled()) {
    seo5::pcre2::SetJitEnabled(jit);
  }
  ~Matcher() { seo5::pcre2::SetJitEnabled(saved_); }

 private:
  bool saved_;
};

const char* MatcherName(bool jit) { return jit ? "jit" : "interpreter"; }

// FindSiteRank's search of four 4 MB pages of wide-row traps (the crafted pages).
void BM_FindRankInPagesWideRowTraps(benchmark::State& state) {
  Matcher matcher(state.range(0) != 0);
  const std::vector<std::optional<std::string>> pages(4, WideRowTrapPage(kPageBytes));
  seo5::RankResult result;
  for (auto _ : state) result = seo5::FindRankInPages(pages, "www.site.com/");
  state.SetLabel(std::string(MatcherName(state.range(0) != 0)) +
                 (result.measured() ? ", measured" : ", could not look"));
}
BENCHMARK(BM_FindRankInPagesWideRowTraps)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(seo5::bench::Scaled(2, 1))
    ->Unit(benchmark::kMillisecond);

// FindSiteRankPaged's search of one 8 MB page of open tags (cleaning never ends).
void BM_FindRankOnPageOpenTags(benchmark::State& state) {
  Matcher matcher(state.range(0) != 0);
  const std::string text = seo5::ReadResultPage(OpenTagTrapPage(2 * kPageBytes), 0, true).text;
  std::optional<int> rank;
  for (auto _ : state) rank = seo5::FindRankOnPage(text, 0, "www.site.com/");
  state.SetLabel(std::string(MatcherName(state.range(0) != 0)) +
                 (rank ? ", measured" : ", could not look"));
}
BENCHMARK(BM_FindRankOnPageOpenTags)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(seo5::bench::Scaled(2, 1))
    ->Unit(benchmark::kMillisecond);

// The lister's parse of two 4 MB pages of open tags.
void BM_ListFromPagesOpenTags(benchmark::State& state) {
  Matcher matcher(state.range(0) != 0);
  const std::vector<std::optional<std::string>> pages(2, OpenTagTrapPage(kPageBytes));
  bool complete = true;
  for (auto _ : state) {
    seo5::StringGrid grid(3, 2);
    complete = seo5::ListFromPages(pages, grid).complete;
  }
  state.SetLabel(std::string(MatcherName(state.range(0) != 0)) +
                 (complete ? ", complete" : ", could not look"));
}
BENCHMARK(BM_ListFromPagesOpenTags)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(seo5::bench::Scaled(2, 1))
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
