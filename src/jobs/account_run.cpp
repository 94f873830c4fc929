#include "jobs/account_run.h"

#include "text/fields.h"

namespace seo5 {

std::optional<std::vector<std::string>> AccountRun::FetchKeywords(const StopFlag* stop) const {
  std::string reply = network_.get_all_keys(type_, stop);
  if (reply == "-1") return std::nullopt;
  if (reply == "0") return std::vector<std::string>{};
  return SplitFields(reply, "[#]");
}

std::optional<KeywordRanked> AccountRun::Rank(const KeywordRow& row, Progress& progress) {
  if (!progress.Pause(kPauseBeforeKeyword)) return std::nullopt;
  return RankAndUpload(row, type_, lists_, network_, progress, policy_);
}

}  // namespace seo5
