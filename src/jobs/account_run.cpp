#include "jobs/account_run.h"

#include "text/fields.h"

namespace seo5 {

Result<std::vector<std::string>> AccountRun::FetchKeywords(const StopFlag* stop) const {
  Result<GridReply> reply = network_.get_all_keys(type_, stop);
  if (!reply.ok()) return reply.status();
  return reply->Rows();
}

std::optional<KeywordRanked> AccountRun::Rank(const KeywordRow& row, Progress& progress) {
  if (!progress.Pause(kPauseBeforeKeyword)) return std::nullopt;
  return RankAndUpload(row, type_, lists_, network_, progress, policy_);
}

}  // namespace seo5
