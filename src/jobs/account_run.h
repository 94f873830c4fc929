// AccountRun: one account-wide update, as both of its front-ends run it (the console's
// job, batch/account_update.h, and `seo5-cli rerank`): the account's keyword list, and for
// each keyword the pause before it, its rank found with pacing, the cumulative lists and
// their upload, and the end of the run after result pages that could not be read, several
// keywords in a row. The front-ends say what the user sees and where the work runs.
//
// Threading: FetchKeywords and Rank run on the thread that does the network work (the
// console job's worker, the command-line tool's main thread); one thread at a time uses
// a run (the console's job hands it to its worker and back only across a join).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "jobs/rank_lists.h"
#include "jobs/rerank.h"
#include "platform/progress.h"
#include "platform/stop.h"
#include "search/pacing.h"
#include "text/status.h"

namespace seo5 {

// The pause before each keyword, so that a run of thousands never hammers the engine.
inline constexpr std::chrono::milliseconds kPauseBeforeKeyword{10};

class AccountRun {
 public:
  AccountRun(int type, const AccountNetwork& network, const PacingPolicy& policy)
      : type_(type), network_(network), policy_(policy) {}

  // The rows of the account's keyword list of the run's type ("GetAllKeyV5"), each as
  // ParseKeywordRow reads it; none when the account has none; the call's failure when the
  // list could not be fetched.
  Result<std::vector<std::string>> FetchKeywords(const StopFlag* stop) const;

  // The pause before the keyword, then RankAndUpload into the run's lists. nullopt when
  // the pause was cut short (a stop): nothing was searched or uploaded.
  std::optional<KeywordRanked> Rank(const KeywordRow& row, Progress& progress);

  // Notes what became of a keyword; true when it is the kUnreadableInARowToStop-th in a
  // row whose result pages could not be read (see UnreadableStreak): the run is to end.
  bool EndsEarly(const KeywordRanked& ranked) { return unreadable_.Note(ranked.result.unreadable); }

  const RankLists& lists() const { return lists_; }

 private:
  const int type_;
  const AccountNetwork& network_;
  const PacingPolicy& policy_;
  RankLists lists_;
  UnreadableStreak unreadable_;
};

}  // namespace seo5
