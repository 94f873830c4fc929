// The account-wide update's costs.
//
// BM_CumulativeUploads/N: what an upload after every keyword would send (as the job was
// first described): N uploads whose sizes grow linearly, bytes with N squared. The
// reference for BM_AccountUploads. Counters: MB_sent (all N request bodies, sealed as
// they go on the wire), KB_last (the last body); the time is the CPU of building and
// sealing them all.
//
// BM_AccountUploads/N: a real AccountRun (the console's job and seo5-cli rerank) over N
// keywords, each searched page by page on the sandbox engine at its default latency (no
// delay added), with the pause before each keyword, uploading at most every
// kUploadInterval; the uploads go to a counter that seals each body as the wire would
// carry it and takes it. Counters: uploads, MB_sent, KB_final (the final lists' body),
// of_final (MB_sent over KB_final: the target is at most 5), and the ranks a kill at a
// random moment would lose, found by replaying 10,000 random moments over the run's own
// timeline (when each keyword was entered, when each upload was taken): lost_max and
// lost_mean, beside most_in_interval, the most keywords entered in any one
// kUploadInterval of the run (a kill loses at most the keywords since the last upload).
//
// BM_RerankKeywords: keywords per minute of RankKeyword (what seo5-cli rerank and the
// console's job do per keyword) against the sandbox engine answering each page after
// 50 ms, beside the network-bound limit measured in the same run: the pages the finder
// fetched times 50 ms plus the 10 ms pause per keyword. "of_limit" is limit time over
// measured time (1.0 = nothing but the network and the pauses).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "short_run.h"
#include "jobs/account_run.h"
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
    config::SetServerUrl(sb->MainUrl());
    config::SetSearchHost("127.0.0.1:" + std::to_string(sb->search_port()));
    config::SetCacheHost("127.0.0.1:" + std::to_string(sb->cache_port()));
    config::SetSession("demo", PasswordHash("demo123"));
    return sb;
  }();
  return *s;
}

void BM_RerankKeywords(benchmark::State& state) {
  Sandbox().engine().SetLatency(std::chrono::milliseconds(50));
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
      KeywordRanked r = RankKeyword(row, lists, network, progress, policy);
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
void BM_AccountUploads(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Sandbox().engine().SetLatency(std::chrono::milliseconds(0));
  const int n = static_cast<int>(state.range(0));
  AccountNetwork real = RealAccountNetwork();
  // The demo account's keywords over and over, each with an id of its own: ranks 3, 27,
  // 64, 142 and not found, one to four result pages each.
  Result<GridReply> reply = real.get_all_keys(1, nullptr);
  if (!reply.ok()) {
    state.SkipWithError("the keyword list could not be fetched");
    return;
  }
  std::vector<KeywordRow> demo;
  for (const std::string& text : reply->Rows())
    if (auto row = ParseKeywordRow(text)) demo.push_back(*row);
  double bytes = 0;
  double final_bytes = 0;
  int uploads = 0;
  std::vector<std::pair<Clock::time_point, int>> taken;  // when, entries taken
  AccountNetwork counted = real;
  counted.upload = [&](const RankLists& lists, int type, const StopFlag*) {
    const std::string body =
        GatewayBody("UpKeyPM500V5", Quoted(lists.ids()) + "," + Quoted(lists.ranks()) + "," +
                                        std::to_string(type));
    bytes += static_cast<double>(body.size());
    final_bytes = static_cast<double>(body.size());
    ++uploads;
    taken.emplace_back(Clock::now(), lists.size());
    return Result<bool>(true);
  };
  std::vector<Clock::time_point> entered;
  StopFlag never;
  FlagProgress progress(never);
  PacingPolicy policy;
  Clock::time_point start;
  for (auto _ : state) {
    start = Clock::now();
    AccountRun run(1, counted, policy);
    for (int k = 0; k < n; ++k) {
      KeywordRow row = demo[k % demo.size()];
      row.id = std::to_string(100000 + k);
      std::optional<KeywordRanked> ranked = run.Rank(row, progress);
      if (ranked && ranked->listed) entered.push_back(Clock::now());
    }
    (void)run.UploadRest(&never);
  }
  const Clock::time_point end = Clock::now();
  // A kill at moment t loses the keywords entered by t less those the last upload taken
  // before t carried.
  std::mt19937_64 random(42);
  std::uniform_int_distribution<long long> moment(0, (end - start).count());
  double lost_sum = 0;
  int lost_max = 0;
  constexpr int kKills = 10000;
  for (int i = 0; i < kKills; ++i) {
    const Clock::time_point t = start + Clock::duration(moment(random));
    const int in = static_cast<int>(std::upper_bound(entered.begin(), entered.end(), t) -
                                    entered.begin());
    int sent = 0;
    for (const auto& [when, entries] : taken)
      if (when <= t) sent = entries;
    lost_sum += in - sent;
    lost_max = std::max(lost_max, in - sent);
  }
  int most = 0;
  for (size_t i = 0, j = 0; j < entered.size(); ++j) {
    while (entered[j] - entered[i] > kUploadInterval) ++i;
    most = std::max(most, static_cast<int>(j - i + 1));
  }
  state.counters["uploads"] = uploads;
  state.counters["MB_sent"] = bytes / 1e6;
  state.counters["KB_final"] = final_bytes / 1e3;
  state.counters["of_final"] = final_bytes > 0 ? bytes / final_bytes : 0;
  state.counters["lost_max"] = lost_max;
  state.counters["lost_mean"] = lost_sum / kKills;
  state.counters["most_in_interval"] = most;
  state.counters["seconds"] = std::chrono::duration<double>(end - start).count();
}
BENCHMARK(BM_AccountUploads)
    ->Arg(seo5::bench::Scaled(1000, 20))
    ->Arg(seo5::bench::Scaled(10000, 40))
    ->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK(BM_RerankKeywords)
    ->Iterations(seo5::bench::Scaled(3, 1))->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
