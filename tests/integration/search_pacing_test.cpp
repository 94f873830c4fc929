// Pacing against the sandbox engine serving its verification page: the engine is told to
// stop blocking from inside a pause, so nothing here sleeps for real.
#include <gtest/gtest.h>

#include "platform/http_client.h"
#include "scripted_progress.h"
#include "search/pacing.h"
#include "search_fixture.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

using sandbox::Fault;
using std::chrono::milliseconds;
using testing::ScriptedProgress;

// The page-by-page finder with pacing, as the account-wide update runs it.
RankResult PagedPatiently(const std::string& keyword, ScriptedProgress& progress,
                          const PacingPolicy& policy) {
  const GbkText gbk(keyword);
  return FindPatiently(
      [&] { return FindSiteRankPaged(gbk, GbkText("www.target.com/"), progress); }, gbk,
      progress, policy);
}

PacingPolicy Policy() {
  PacingPolicy p;
  p.max_tries = 4;
  p.first_pause = milliseconds(20'000);
  p.growth = 2;
  p.max_pause = milliseconds(60'000);
  return p;
}

// The engine blocks a client in two ways: it serves its verification page, or it
// redirects to it. Both must pause the run.
class PacingTest : public testing::SearchEngineTest,
                   public ::testing::WithParamInterface<Fault> {
 protected:
  void SetUp() override {
    SearchEngineTest::SetUp();
    engine_.Place("北京旅游", "www.target.com/", {37});
    engine_.SetFault(GetParam());
  }
  // The engine answers again once `after` pauses have begun.
  void ClearAfterPauses(ScriptedProgress& progress, size_t after) {
    progress.on_pause = [this, &progress, after] {
      if (progress.pauses.size() == after) engine_.SetFault(Fault{});
    };
  }
};

TEST_P(PacingTest, PagedBlockThatClearsAfterTwoPausesIsMeasuredOnce) {
  ScriptedProgress progress;
  ClearAfterPauses(progress, 2);
  RankResult r = PagedPatiently(Gbk("北京旅游"), progress, Policy());
  EXPECT_EQ(r.outcome, RankOutcome::kFound);
  EXPECT_EQ(r.rank, 37);
  ASSERT_EQ(progress.pauses.size(), 2u);
  EXPECT_EQ(progress.pauses[0], milliseconds(20'000));
  EXPECT_EQ(progress.pauses[1], milliseconds(40'000));
  // Two blocked tries of one page each (the walk ends at the verification page), then
  // the page that shows the site.
  EXPECT_EQ(engine_.RequestCount("/s"), 3);
  EXPECT_EQ(progress.notes.size(), 2u);
}

TEST_P(PacingTest, FourPageBlockThatClearsAfterTwoPausesIsMeasuredOnce) {
  ScriptedProgress progress;
  ClearAfterPauses(progress, 2);
  auto client = NewHttpClient();
  RankResult r = FindSiteRankPatiently(GbkText(Gbk("北京旅游")), GbkText("www.target.com/"), *client, progress,
                                       Policy());
  EXPECT_EQ(r.outcome, RankOutcome::kFound);
  EXPECT_EQ(r.rank, 37);
  EXPECT_EQ(progress.pauses.size(), 2u);
  EXPECT_EQ(engine_.RequestCount("/s"), 2 + 4);
}

TEST_P(PacingTest, BlockThatNeverClearsCouldNotLookAfterMaxTries) {
  ScriptedProgress progress;
  RankResult r = PagedPatiently(Gbk("北京旅游"), progress, Policy());
  EXPECT_FALSE(r.measured());
  EXPECT_TRUE(r.blocked);
  EXPECT_EQ(progress.pauses.size(), 3u);
  EXPECT_EQ(engine_.RequestCount("/s"), 4);  // one page per try, nothing in between
}

TEST_P(PacingTest, StopDuringAPauseSendsNothingMore) {
  ScriptedProgress progress;
  progress.on_pause = [&] { progress.flag.Stop(); };
  RankResult r = PagedPatiently(Gbk("北京旅游"), progress, Policy());
  EXPECT_FALSE(r.measured());
  EXPECT_EQ(progress.pauses.size(), 1u);
  EXPECT_EQ(engine_.RequestCount("/s"), 1);
}

INSTANTIATE_TEST_SUITE_P(Blocked, PacingTest,
                         ::testing::Values(Fault{0, false, true}, Fault{302, false, false}),
                         [](const ::testing::TestParamInfo<Fault>& info) {
                           return info.param.verification ? "VerificationPage"
                                                          : "RedirectToVerification";
                         });

using UnblockedPacingTest = testing::SearchEngineTest;

TEST_F(UnblockedPacingTest, OtherFailuresAreNotPaused) {
  engine_.Place("北京旅游", "www.target.com/", {37});
  engine_.SetFault(Fault{503, false, false});
  ScriptedProgress progress;
  RankResult r = PagedPatiently(Gbk("北京旅游"), progress, Policy());
  EXPECT_FALSE(r.measured());
  EXPECT_FALSE(r.blocked);
  EXPECT_TRUE(progress.pauses.empty());
}

}  // namespace
}  // namespace seo5
