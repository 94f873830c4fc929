#include "search/pacing.h"

#include <algorithm>

#include "search/proxy_route.h"
#include "text/gbk.h"

namespace seo5 {

std::chrono::milliseconds PacingPolicy::PauseBefore(int retry) const {
  std::chrono::milliseconds pause = first_pause;
  for (int i = 1; i < retry && pause < max_pause; ++i) pause *= std::max(growth, 1);
  return std::min(pause, max_pause);
}

std::string PauseNote(const std::string& keyword, std::chrono::milliseconds pause, int next_try,
                      int max_tries) {
  // Whole seconds, rounded up: "0 秒" would read as no pause at all.
  long long seconds = (pause.count() + 999) / 1000;
  return Gbk("搜索引擎要求验证，暂停 ") + std::to_string(seconds) + Gbk(" 秒后第 ") +
         std::to_string(next_try) + "/" + std::to_string(max_tries) + Gbk(" 次查询“") + keyword +
         Gbk("”");
}

std::string UnreadableStopNote() {
  return Gbk("连续 ") + std::to_string(kUnreadableInARowToStop) +
         Gbk(" 个关键词的百度结果页无法读取（百度可能已改版），更新已停止，其余关键词未查询、未上传。");
}

namespace {

// Waits, through `progress`, until some proxy of `pool` may be taken; false on a stop.
bool WaitForProxy(const ProxyPool& pool, Progress& progress) {
  for (;;) {
    ProxyPool::Wait wait = pool.UntilReady();
    if (wait.duration.count() <= 0) return true;
    const std::string shown = Utf8ToGbk(pool.proxy(wait.proxy).Display());
    const std::string note = wait.paced ? AllProxiesPacedNote(shown, wait.duration)
                                        : AllProxiesRestNote(shown, wait.duration);
    if (!progress.Report(note) || !progress.Pause(wait.duration)) return false;
  }
}

// A keyword's tries through a proxy pool: a try that lost its proxy (the verification
// page, or a proxy that failed under it) is made again at once, through the next proxy
// (the pool rests the one that met the page); the run waits only when every proxy rests.
RankResult FindThroughProxies(const std::function<RankResult()>& find, const std::string& keyword,
                              Progress& progress, const PacingPolicy& policy, ProxyPool& pool) {
  const int tries = std::max(policy.max_tries, 1);
  RankResult result;
  for (int t = 1; t <= tries; ++t) {
    if (!WaitForProxy(pool, progress)) return result;
    const uint64_t setbacks = pool.setbacks();
    result = find();
    if (result.measured()) return result;
    const bool lost_proxy = result.blocked || pool.setbacks() != setbacks;
    if (!lost_proxy || t == tries) return result;
    if (!progress.Report(ProxySwitchNote(keyword, t + 1, tries))) return result;
  }
  return result;
}

}  // namespace

std::string AllProxiesRestNote(const std::string& first_back, std::chrono::milliseconds wait) {
  long long seconds = (wait.count() + 999) / 1000;
  return Gbk("所有代理都在暂停中，等待 ") + std::to_string(seconds) + Gbk(" 秒，代理 ") +
         first_back + Gbk(" 恢复后继续");
}

std::string AllProxiesPacedNote(const std::string& first_room, std::chrono::milliseconds wait) {
  long long seconds = (wait.count() + 999) / 1000;
  return Gbk("所有代理都已发满各自的请求额度，等待 ") + std::to_string(seconds) +
         Gbk(" 秒，代理 ") + first_room + Gbk(" 有余量后继续");
}

std::string ProxySwitchNote(const std::string& keyword, int next_try, int max_tries) {
  return Gbk("换用下一个代理，第 ") + std::to_string(next_try) + "/" + std::to_string(max_tries) +
         Gbk(" 次查询“") + keyword + Gbk("”");
}

RankResult FindPatiently(const std::function<RankResult()>& find, const GbkText& keyword,
                         Progress& progress, const PacingPolicy& policy) {
  if (std::shared_ptr<ProxyPool> pool = ProxyPoolInUse())
    return FindThroughProxies(find, keyword.bytes, progress, policy, *pool);
  int tries = std::max(policy.max_tries, 1);
  RankResult result = find();
  for (int t = 1; t < tries && result.blocked && !result.measured(); ++t) {
    std::chrono::milliseconds pause = policy.PauseBefore(t);
    // Stopped: the last try's outcome stands (blocked, so not measured).
    if (!progress.Report(PauseNote(keyword.bytes, pause, t + 1, tries)) || !progress.Pause(pause))
      return result;
    result = find();
  }
  return result;
}

RankResult FindSiteRankPatiently(const GbkText& keyword, const GbkText& site,
                                 HttpClient& client, Progress& progress,
                                 const PacingPolicy& policy) {
  return FindPatiently([&] { return FindSiteRank(keyword, site, client); }, keyword, progress,
                       policy);
}

}  // namespace seo5
