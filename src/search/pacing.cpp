#include "search/pacing.h"

#include <algorithm>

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

RankResult FindPatiently(const std::function<RankResult()>& find, const std::string& keyword,
                         Progress& progress, const PacingPolicy& policy) {
  int tries = std::max(policy.max_tries, 1);
  RankResult result = find();
  for (int t = 1; t < tries && result.blocked && !result.measured(); ++t) {
    std::chrono::milliseconds pause = policy.PauseBefore(t);
    // Stopped: the last try's outcome stands (blocked, so not measured).
    if (!progress.Report(PauseNote(keyword, pause, t + 1, tries)) || !progress.Pause(pause))
      return result;
    result = find();
  }
  return result;
}

RankResult FindSiteRankPatiently(const std::string& keyword, const std::string& site,
                                 HttpClient& client, Progress& progress,
                                 const PacingPolicy& policy) {
  return FindPatiently([&] { return FindSiteRank(keyword, site, client); }, keyword, progress,
                       policy);
}

}  // namespace seo5
