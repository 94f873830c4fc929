// Costs of reading the engine's result pages in today's markup.
//
// BM_TodayRank/F: one rank on today's pages of the sandbox engine answering every request
// after 50 ms, F = 0 the walking finder (FindSiteRankPaged), F = 1 the four-page one
// (FindSiteRank); the site stands at 120, so three or four pages and the redirect links
// of the blocks before it that show no address are asked for. Beside it the network-bound
// limit of the same run: the engine requests it made (pages and resolutions, as the engine
// counted them) times 50 ms. "of_limit" is limit time over measured time (1.0 = nothing
// but the network).
//
// BM_ParsePages/M: the CPU of listing two pages of 50 results (ListFromPages: classify,
// read, and for today's markup learn each row's address) of one keyword: M = 0 the
// classic pages, M = 1 today's as the sandbox serves them (half the bytes: the classic
// blocks are padded), M = 2 today's grown to the classic pages' size by a filler row in
// every block. The redirect links are answered in memory, so only the parse is timed.
// Counters: KB per page, and MB/s.
//
// BM_ResolutionsPerKeyword: over keywords whose site stands at ranks from 1 to 200 (and
// one not shown), the redirect links a rank and a list of 100 rows resolve on the
// sandbox's today pages, on average; reported, not limited.
//
// BM_SavedPageResolutions: the same on the engine's real pages saved beside the project
// (../shared/realpages; skipped where absent), the redirector played in memory: for every
// site a page shows and one it does not, the resolutions of a rank, and of the page's
// list; beside them "needed", the blocks of the page that name no address of their own
// (what a list cannot do without).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/config.h"
#include "platform/http_client.h"
#include "platform/progress.h"
#include "platform/stop.h"
#include "real_pages.h"
#include "result_markup.h"
#include "search/lister.h"
#include "search/rank.h"
#include "search/redirect.h"
#include "search/result_page.h"
#include "search_engine.h"
#include "text/gbk.h"
#include "text/hex.h"
#include "text/string_grid.h"

namespace {

using namespace seo5;

constexpr int kLatencyMs = 50;
const char* const kKeyword = "手机";  // UTF-8, as the engine takes it

sandbox::SearchEngine& Engine() {
  static sandbox::SearchEngine* engine = [] {
    auto* e = new sandbox::SearchEngine();
    e->Start("127.0.0.1", 0, 0, 0);
    e->SetMarkup(sandbox::Markup::kToday);
    config::SetSearchHost(e->SearchHost());
    config::SetCacheHost(e->CacheHost());
    return e;
  }();
  return *engine;
}

int EngineRequests() { return Engine().RequestCount("/s") + Engine().RequestCount("/link"); }

void BM_TodayRank(benchmark::State& state) {
  const bool four_pages = state.range(0) == 1;
  sandbox::SearchEngine& engine = Engine();
  engine.Place(kKeyword, "www.bench-target.com/", {120});
  engine.SetLatency(std::chrono::milliseconds(kLatencyMs));
  const std::string keyword = Gbk(kKeyword);
  const std::string site = "www.bench-target.com/";
  int requests = 0, resolutions = 0, rank = 0;
  for (auto _ : state) {
    int before = EngineRequests();
    RankResult r;
    if (four_pages) {
      auto client = NewHttpClient();
      r = FindSiteRank(GbkText(keyword), GbkText(site), *client);
    } else {
      StopFlag never;
      FlagProgress progress(never);
      r = FindSiteRankPaged(GbkText(keyword), GbkText(site), progress);
    }
    requests += EngineRequests() - before;
    resolutions += r.resolutions;
    rank = r.rank;
  }
  engine.SetLatency(std::chrono::milliseconds(0));
  double runs = static_cast<double>(state.iterations());
  double limit_s = requests * kLatencyMs / 1000.0;
  state.counters["rank"] = rank;
  state.counters["requests"] = requests / runs;
  state.counters["resolutions"] = resolutions / runs;
  state.counters["limit_s"] = benchmark::Counter(limit_s / runs);
  state.counters["of_limit"] = benchmark::Counter(limit_s, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TodayRank)->Arg(0)->Arg(1)->Iterations(3)->UseRealTime()->Unit(benchmark::kSecond);

// The redirector played in memory: the sandbox's token is the target's bytes in hex.
class MemoryResolver final : public LinkResolver {
 public:
  ResolvedLink Resolve(const std::string& link) override {
    size_t at = link.find("url=");
    std::optional<std::string> target =
        at == std::string::npos ? std::nullopt : FromHex(link.substr(at + 4));
    if (!target) return {};
    return {ResolveOutcome::kResolved, *target};
  }
};

// With the hosts the readers clean links of: those of the engine when an earlier bench
// started it, else the defaults.
std::string RenderPage(sandbox::Markup markup, int pn) {
  return sandbox::RenderResultPage(kKeyword, pn, 50, sandbox::DefaultResults(kKeyword),
                                   config::SearchHost(), config::CacheHost(), markup);
}

// Today's page grown to `size` bytes: a row of plain text before each block's source line.
std::string GrownTo(std::string page, size_t size) {
  const std::string mark = "<div class=\"c-row source_1Vdff\">";
  size_t blocks = 0;
  for (size_t at = page.find(mark); at != std::string::npos; at = page.find(mark, at + 1))
    ++blocks;
  if (blocks == 0 || page.size() >= size) return page;
  std::string text;
  const std::string phrase = "相关资讯，";
  while (text.size() < (size - page.size()) / blocks) text += phrase;
  const std::string filler = "<div class=\"c-row c-gap-top-small\">" + text + "</div>";
  for (size_t at = page.find(mark); at != std::string::npos;
       at = page.find(mark, at + filler.size() + 1))
    page.insert(at, filler);
  return page;
}

void BM_ParsePages(benchmark::State& state) {
  std::vector<std::optional<std::string>> bodies;
  double bytes = 0;
  for (int pn : {0, 50}) {
    std::string classic = RenderPage(sandbox::Markup::kClassic, pn);
    std::string today = RenderPage(sandbox::Markup::kToday, pn);
    bodies.push_back(state.range(0) == 0   ? classic
                     : state.range(0) == 1 ? today
                                           : GrownTo(today, classic.size()));
    bytes += static_cast<double>(bodies.back()->size());
  }
  bool complete = true;
  for (auto _ : state) {
    StringGrid grid(3, 2);
    MemoryResolver resolver;
    complete &= static_cast<bool>(ListFromPages(bodies, grid, &resolver));
    benchmark::DoNotOptimize(grid);
  }
  if (!complete) state.SkipWithError("a page was not read whole");
  state.counters["KB_per_page"] = bytes / 2 / 1024;
  state.counters["MB_per_s"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ParsePages)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_ResolutionsPerKeyword(benchmark::State& state) {
  sandbox::SearchEngine& engine = Engine();
  const int ranks[] = {1, 7, 25, 50, 51, 88, 120, 160, 199, 0};
  double rank_resolutions = 0, list_resolutions = 0;
  int keywords = 0;
  for (auto _ : state) {
    for (int rank : ranks) {
      std::string keyword = "resolve " + std::to_string(rank);
      if (rank > 0) engine.Place(keyword, "www.resolve-site.cn/", {rank});
      StopFlag never;
      FlagProgress progress(never);
      RankResult r = FindSiteRankPaged(GbkText(Gbk(keyword)), GbkText("www.resolve-site.cn/"), progress);
      if (r.rank != rank) state.SkipWithError(("rank " + std::to_string(rank)).c_str());
      rank_resolutions += r.resolutions;
      StringGrid grid(3, 2);
      auto client = NewHttpClient();
      ListOutcome listed = ListTopResults(GbkText(Gbk(keyword)), grid, *client, progress);
      list_resolutions += listed.resolutions;
      ++keywords;
    }
  }
  state.counters["per_rank"] = rank_resolutions / keywords;
  state.counters["per_list"] = list_resolutions / keywords;
}
BENCHMARK(BM_ResolutionsPerKeyword)->Iterations(1)->Unit(benchmark::kMillisecond);

// Every redirect link leads to an address of its own; counts what it was asked.
class CountingResolver final : public LinkResolver {
 public:
  ResolvedLink Resolve(const std::string& link) override {
    ++asked;
    return {ResolveOutcome::kResolved, "http://behind-" + std::to_string(link.size()) + "-" +
                                           std::to_string(std::hash<std::string>()(link)) +
                                           ".example.org/"};
  }
  int asked = 0;
};

void BM_SavedPageResolutions(benchmark::State& state) {
  setenv("SEO5_SOURCE_DIR", SEO5_SOURCE_DIR, 0);
  std::optional<std::string> dir = testing::RealPagesDir();
  if (!dir) {
    state.SkipWithError(testing::kNoRealPages);
    for (auto _ : state) {
    }
    return;
  }
  double rank_resolutions = 0, list_resolutions = 0, needed = 0;
  int ranks = 0, pages = 0;
  for (auto _ : state) {
    for (const testing::TruthPage& truth : testing::TruthPages()) {
      if (truth.kind != PageKind::kRead) continue;
      std::string body = testing::RealPage(*dir, truth.file);
      std::vector<std::string> sites = {"www.not-shown.example"};
      for (const testing::TruthBlock& block : truth.blocks) {
        if (block.source == testing::Source::kRedirect) ++needed;
        if (block.source != testing::Source::kNamed) continue;
        sites.push_back(testing::HostOf(block.address));
      }
      for (const std::string& site : sites) {
        CountingResolver resolver;
        FindRankInPages({body}, Utf8ToGbk(site), &resolver);
        rank_resolutions += resolver.asked;
        ++ranks;
      }
      CountingResolver resolver;
      StringGrid grid(3, 2);
      ListFromPages({body}, grid, &resolver);
      list_resolutions += resolver.asked;
      ++pages;
    }
  }
  state.counters["per_rank"] = rank_resolutions / ranks;
  state.counters["per_list"] = list_resolutions / pages;
  state.counters["needed_per_list"] = needed / pages;
}
BENCHMARK(BM_SavedPageResolutions)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
