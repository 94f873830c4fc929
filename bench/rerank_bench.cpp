// The account-wide update's costs.
//
// BM_CumulativeUploads/N: every upload carries all entries gathered so far, so a job of
// N keywords sends N uploads whose sizes grow linearly: bytes sent grow with N squared.
// Counters: MB_sent (all N request bodies, sealed as they go on the wire), KB_last (the
// last body); the time is the CPU of building and sealing them all.
//
// BM_RerankKeywords: keywords per minute of RankAndUpload (what seo5-cli rerank and the
// console's job do per keyword) against the sandbox engine answering each page after
// 50 ms, beside the network-bound limit measured in the same run: the pages the finder
// fetched times 50 ms plus the 10 ms pause per keyword. "of_limit" is limit time over
// measured time (1.0 = nothing but the network and the pauses).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "short_run.h"
#include "jobs/rank_lists.h"
#include "jobs/rerank.h"
#include "config/config.h"
#include "platform/progress.h"
#include "sandbox.h"
#include "service/calls.h"
#include "service/cipher.h"
#include "service/gateway.h"
#include "text/fields.h"
#include "text/gbk.h"

namespace {

using namespace seo5;

void BM_CumulativeUploads(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  double bytes = 0;
  double last = 0;
  for (auto _ : state) {
    RankLists lists;
    bytes = 0;
    for (int k = 1; k <= n; ++k) {
      RankResult r;
      r.outcome = RankOutcome::kFound;
      r.rank = k % 200 + 1;
      lists.Add(std::to_string(100000 + k), r);
      std::string body = GatewayBody("UpKeyPM500V5", Quoted(lists.ids()) + "," +
                                                         Quoted(lists.ranks()) + ",1");
      bytes += static_cast<double>(body.size());
      last = static_cast<double>(body.size());
    }
  }
  state.counters["MB_sent"] = bytes / 1e6;
  state.counters["KB_last"] = last / 1e3;
}
BENCHMARK(BM_CumulativeUploads)
    ->Arg(seo5::bench::Scaled(1000, 10))
    ->Arg(seo5::bench::Scaled(10000, 100))
    ->Iterations(1)->Unit(benchmark::kSecond);

sandbox::Sandbox& Sandbox() {
  static sandbox::Sandbox* s = [] {
    sandbox::SandboxOptions o;
    o.db_path = ":memory:";
    o.main_port = o.backup_port = o.search_port = o.suggest_port = o.cache_port = 0;
    auto* sb = new sandbox::Sandbox(o);
    sb->Start();
    sb->engine().SetLatency(std::chrono::milliseconds(50));
    config::SetServerUrl(sb->MainUrl());
    config::SetSearchHost("127.0.0.1:" + std::to_string(sb->search_port()));
    config::SetCacheHost("127.0.0.1:" + std::to_string(sb->cache_port()));
    config::SetSession("demo", PasswordHash("demo123"));
    return sb;
  }();
  return *s;
}

void BM_RerankKeywords(benchmark::State& state) {
  Sandbox();
  AccountNetwork network = RealAccountNetwork();
  Result<GridReply> reply = network.get_all_keys(1, nullptr);
  if (!reply.ok()) {
    state.SkipWithError("the keyword list could not be fetched");
    return;
  }
  std::vector<KeywordRow> rows;
  for (const std::string& text : reply->Rows())
    if (auto row = ParseKeywordRow(text)) rows.push_back(*row);
  StopFlag never;
  FlagProgress progress(never);
  PacingPolicy policy;
  int pages = 0;
  int keywords = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    RankLists lists;
    for (const KeywordRow& row : rows) {
      progress.Pause(std::chrono::milliseconds(10));
      KeywordRanked r = RankAndUpload(row, 1, lists, network, progress, policy);
      pages += r.result.pages_fetched;
      ++keywords;
    }
  }
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double limit = pages * 0.050 + keywords * 0.010;
  state.counters["keywords_per_min"] = keywords * 60.0 / seconds;
  state.counters["limit_per_min"] = keywords * 60.0 / limit;
  state.counters["of_limit"] = limit / seconds;
  state.counters["pages"] = pages;
}
BENCHMARK(BM_RerankKeywords)
    ->Iterations(seo5::bench::Scaled(3, 1))->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
