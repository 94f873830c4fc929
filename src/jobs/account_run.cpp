/*
 * Runs one account-wide update. FetchKeywords asks the network for the keyword rows, Rank paces
 * and ranks one row into lists_ and uploads when due, and UploadRest sends what is left. Upload is
 * the only path to the network's upload. It stamps last_upload_ before sending, so a failed
 * attempt also restarts the interval.
 */
#include "jobs/account_run.h"

#include <thread>
#include <utility>

#include "text/fields.h"

namespace seo5 {
namespace {

// The progress of a keyword's search as the run hands it on, with `before_pause` run
// before each of the pacing's pauses: a wait of minutes must not hold back the ranks
// measured before it.
class BeforePause final : public Progress {
 public:
  BeforePause(Progress& inner, std::function<void()> before_pause)
      : inner_(inner), before_pause_(std::move(before_pause)) {}
  bool Report(const std::string& note) override { return inner_.Report(note); }
  bool stopped() const override { return inner_.stopped(); }
  // The callback runs before the inner pause, so the ranks measured so far go out before the wait
  // starts.
  bool Pause(std::chrono::milliseconds duration) override {
    before_pause_();
    return inner_.Pause(duration);
  }
  const StopFlag* stop_flag() const override { return inner_.stop_flag(); }

 private:
  Progress& inner_;
  std::function<void()> before_pause_;
};

}  // namespace

AccountRun::AccountRun(int type, const AccountNetwork& network, const PacingPolicy& policy,
                       UploadPacing uploads)
    : type_(type), network_(network), policy_(policy), uploads_pacing_(std::move(uploads)),
      last_upload_(uploads_pacing_.now()) {}

Result<std::vector<std::string>> AccountRun::FetchKeywords(const StopFlag* stop) const {
  Result<GridReply> reply = network_.get_all_keys(type_, stop);
  if (!reply.ok()) return reply.status();
  return reply->Rows();
}

std::optional<KeywordRanked> AccountRun::Rank(const KeywordRow& row, Progress& progress) {
  if (!progress.Pause(kPauseBeforeKeyword)) return std::nullopt;
  // Any pause inside the search first uploads pending entries, whether or not the interval has
  // passed.
  BeforePause searching(progress, [&] {
    if (not_uploaded() > 0) (void)Upload(progress.stop_flag());
  });
  KeywordRanked ranked = RankKeyword(row, lists_, network_, searching, policy_);
  if (not_uploaded() > 0 && UploadDue()) (void)Upload(progress.stop_flag());
  return ranked;
}

Status AccountRun::UploadRest(const StopFlag* stop) {
  if (not_uploaded() == 0) return Status::Ok();
  // A live, unset flag is used as given; otherwise the upload gets its own flag, since a set one
  // would end it at once.
  if (stop && !stop->stopped()) return Upload(stop);
  StopFlag limit;
  StopFlag sent;
  std::thread timer([&] {
    if (sent.Sleep(kLastUploadLimit)) limit.Stop();
  });
  Status status = Upload(&limit);
  sent.Stop();
  // The thread holds limit and sent by reference, so it must be joined before they go out of
  // scope.
  timer.join();
  return status;
}

Status AccountRun::Upload(const StopFlag* stop) {
  last_upload_ = uploads_pacing_.now();
  Result<bool> taken = network_.upload(lists_, type_, stop);
  // taken_ becomes the whole size because each upload carries every entry; a refusal or error
  // leaves taken_ unchanged, so those entries still count as not uploaded.
  if (taken.ok() && *taken) {
    taken_ = lists_.size();
    failure_ = Status::Ok();
  } else {
    failure_ = taken.ok() ? Status::Refused("the service did not take the ranks") : taken.status();
  }
  return failure_;
}

}  // namespace seo5
