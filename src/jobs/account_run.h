// AccountRun: one account-wide update, as both of its front-ends run it (the console's
// job, batch/account_update.h, and `seo5-cli rerank`): the account's keyword list, and for
// each keyword the pause before it, its rank found with pacing, the cumulative lists and
// their upload, and the end of the run after result pages that could not be read, several
// keywords in a row. The front-ends say what the user sees and where the work runs.
//
// Uploads: every upload carries the whole lists ("UpKeyPM500V5", rank_lists.h), so sending
// them after every keyword would make the bytes grow with the square of the account. They
// go out at most once every kUploadInterval while keywords come in, and always before any
// wait of the pacing (a verification page, every proxy resting), and at the end of the
// run (UploadRest, which the front-ends call however the run ends, a stop included). An
// upload the back-end did not take is not lost: its entries stay in the lists and go out
// again with the next. A run killed without a chance to upload (kill -9) loses at most the
// ranks measured since the last upload; the next run measures them again.
//
// Threading: FetchKeywords, Rank and UploadRest run on the thread that does the network
// work (the console job's worker, the command-line tool's main thread); one thread at a
// time uses a run (the console's job hands it to its worker and back only across a join).
#pragma once

#include <chrono>
#include <functional>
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
// The lists go out at most this often while keywords come in.
inline constexpr std::chrono::seconds kUploadInterval{5};
// An upload made once the run is being stopped (the window closing, a second Ctrl-C)
// ends after this long at most, so a service that does not answer cannot hold the stop.
inline constexpr std::chrono::seconds kLastUploadLimit{10};

// When the lists go out: the interval and the clock it is measured on. Tests shorten the
// one or drive the other.
struct UploadPacing {
  using Clock = std::chrono::steady_clock;
  std::chrono::milliseconds interval = kUploadInterval;
  std::function<Clock::time_point()> now = [] { return Clock::now(); };
};

class AccountRun {
 public:
  // The interval is counted from here: the first upload goes out once it has passed.
  AccountRun(int type, const AccountNetwork& network, const PacingPolicy& policy,
             UploadPacing uploads = {});

  // The rows of the account's keyword list of the run's type ("GetAllKeyV5"), each as
  // ParseKeywordRow reads it; none when the account has none; the call's failure when the
  // list could not be fetched.
  Result<std::vector<std::string>> FetchKeywords(const StopFlag* stop) const;

  // The pause before the keyword, then RankKeyword into the run's lists; then the lists
  // go out when the interval has passed since the last upload (or the run's start). The
  // lists go out first, too, before any pause of the pacing. nullopt when the pause
  // before the keyword was cut short (a stop): nothing was searched.
  std::optional<KeywordRanked> Rank(const KeywordRow& row, Progress& progress);

  // Sends the lists when they hold entries the back-end has not taken yet: the call every
  // front-end makes before the run ends, whatever ends it. Ok when the back-end took them
  // or nothing was left to send; otherwise why not (kRefused when it said no). `stop`
  // ends the upload; when it is null or already set (the run is being stopped), the
  // upload watches a flag of its own that ends it after kLastUploadLimit.
  Status UploadRest(const StopFlag* stop);

  // Notes what became of a keyword; true when it is the kUnreadableInARowToStop-th in a
  // row whose result pages could not be read (see UnreadableStreak): the run is to end.
  bool EndsEarly(const KeywordRanked& ranked) { return unreadable_.Note(ranked.result.unreadable); }

  const RankLists& lists() const { return lists_; }
  // Entries of the lists the back-end has taken (those of the latest upload it took), and
  // those it has not, yet or at all.
  int uploaded() const { return taken_; }
  int not_uploaded() const { return lists_.size() - taken_; }
  // Why the latest upload was not taken; ok when it was, or when none was tried.
  const Status& upload_failure() const { return failure_; }

 private:
  Status Upload(const StopFlag* stop);
  bool UploadDue() const { return uploads_pacing_.now() - last_upload_ >= uploads_pacing_.interval; }

  const int type_;
  const AccountNetwork& network_;
  const PacingPolicy& policy_;
  const UploadPacing uploads_pacing_;
  RankLists lists_;
  UnreadableStreak unreadable_;
  UploadPacing::Clock::time_point last_upload_;
  int taken_ = 0;
  Status failure_;
};

}  // namespace seo5
