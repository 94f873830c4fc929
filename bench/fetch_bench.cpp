// Result pages per second through FetchPage against the sandbox search engine (in
// process, no latency): one client object reused for every page, as an operation does,
// against a new client per page. The "connections/page" counter is what the engine saw:
// close to 0 with reuse, 1 without.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "page_engine.h"
#include "search/fetch.h"

namespace {

using seo5::bench::Engine;
using seo5::bench::PageUrl;

void Report(benchmark::State& state, int connections_before, size_t bytes) {
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["connections/page"] =
      benchmark::Counter(static_cast<double>(Engine().ConnectionCount() - connections_before) /
                         static_cast<double>(state.iterations()));
}

void BM_FetchPageReusedClient(benchmark::State& state) {
  int before = Engine().ConnectionCount();
  auto client = seo5::NewHttpClient();
  size_t bytes = 0;
  int page = 0;
  for (auto _ : state) {
    std::string body =
        seo5::FetchPageChecked(*client, PageUrl(page++, state.range(0)), "").value_or("");
    if (body.empty()) state.SkipWithError("fetch failed");
    bytes += body.size();
  }
  Report(state, before, bytes);
}
BENCHMARK(BM_FetchPageReusedClient)->Arg(50)->Arg(1)->UseRealTime();

void BM_FetchPageNewClientPerPage(benchmark::State& state) {
  int before = Engine().ConnectionCount();
  size_t bytes = 0;
  int page = 0;
  for (auto _ : state) {
    auto client = seo5::NewHttpClient();
    std::string body =
        seo5::FetchPageChecked(*client, PageUrl(page++, state.range(0)), "").value_or("");
    if (body.empty()) state.SkipWithError("fetch failed");
    bytes += body.size();
  }
  Report(state, before, bytes);
}
BENCHMARK(BM_FetchPageNewClientPerPage)->Arg(50)->Arg(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
