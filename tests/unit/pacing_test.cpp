/*
 * Tests how rank lookups are paced when the engine shows a verification page. PacingPolicy gives
 * the pause before each try, growing by a factor up to a cap. FindPatiently repeats a lookup only
 * while its result is blocked, pauses through the progress object between tries, and gives up at
 * the try limit or when the stop flag is set. ScriptedProgress records each pause and note so the
 * tests can check the schedule without waiting.
 */
#include "search/pacing.h"

#include <gtest/gtest.h>

#include <thread>

#include "scripted_progress.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

using std::chrono::milliseconds;
using testing::ScriptedProgress;

// A result marked blocked, with its outcome left at the default.
RankResult Blocked() {
  RankResult r;
  r.blocked = true;
  return r;
}

RankResult Found(int rank) {
  RankResult r;
  r.outcome = RankOutcome::kFound;
  r.rank = rank;
  return r;
}

// Up to 4 tries; pauses start at 1000 ms, triple each time, and are capped at 5000 ms.
PacingPolicy Policy() {
  PacingPolicy p;
  p.max_tries = 4;
  p.first_pause = milliseconds(1000);
  p.growth = 3;
  p.max_pause = milliseconds(5000);
  return p;
}

TEST(PacingPolicy, PausesGrowUpToTheCap) {
  PacingPolicy p = Policy();
  // Traced: 1000, then 1000×3 = 3000, then 9000 capped to 5000.
  EXPECT_EQ(p.PauseBefore(1), milliseconds(1000));
  EXPECT_EQ(p.PauseBefore(2), milliseconds(3000));
  EXPECT_EQ(p.PauseBefore(3), milliseconds(5000));
  // Far out the factor is never applied past the cap, so the pause stays 5000 and does not
  // overflow.
  EXPECT_EQ(p.PauseBefore(30), milliseconds(5000));  // no overflow far out
  // A factor of 0 keeps every pause at the first pause.
  p.growth = 0;  // nonsense growth does not shrink the pauses
  EXPECT_EQ(p.PauseBefore(3), milliseconds(1000));
}

// Two blocked tries, then found. The pauses come before tries 2 and 3: 1000 and 3000 ms.
TEST(FindPatiently, BlockThatClearsAfterTwoPausesIsMeasuredOnce) {
  ScriptedProgress progress;
  int calls = 0;
  RankResult r = FindPatiently(
      [&] {
        ++calls;
        return calls <= 2 ? Blocked() : Found(7);
      },
      GbkText(Gbk("关键词")), progress, Policy());
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(r.outcome, RankOutcome::kFound);
  EXPECT_EQ(r.rank, 7);
  ASSERT_EQ(progress.pauses.size(), 2u);
  EXPECT_EQ(progress.pauses[0], milliseconds(1000));
  EXPECT_EQ(progress.pauses[1], milliseconds(3000));
  ASSERT_EQ(progress.notes.size(), 2u);
  // The note names the keyword, the pause and the coming try out of the limit, here 2/4.
  EXPECT_EQ(progress.notes[0], PauseNote(Gbk("关键词"), milliseconds(1000), 2, 4));
  EXPECT_NE(progress.notes[1].find(Gbk("关键词")), std::string::npos);
  EXPECT_NE(progress.notes[1].find("3/4"), std::string::npos);
}

// All 4 tries are blocked, with 3 pauses between them. The result stays blocked and unmeasured,
// and its Text is "0".
TEST(FindPatiently, BlockThatNeverClearsGivesUpAfterMaxTries) {
  ScriptedProgress progress;
  int calls = 0;
  RankResult r = FindPatiently(
      [&] {
        ++calls;
        return Blocked();
      },
      GbkText("kw"), progress, Policy());
  EXPECT_EQ(calls, 4);
  EXPECT_FALSE(r.measured());
  EXPECT_TRUE(r.blocked);
  EXPECT_EQ(r.Text(), "0");
  EXPECT_EQ(progress.pauses.size(), 3u);  // none after the last try
}

TEST(FindPatiently, StopDuringAPauseEndsIt) {
  ScriptedProgress progress;
  // Stopping inside the first pause ends the search before a second try.
  progress.on_pause = [&] { progress.flag.Stop(); };
  int calls = 0;
  RankResult r = FindPatiently(
      [&] {
        ++calls;
        return Blocked();
      },
      GbkText("kw"), progress, Policy());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(progress.pauses.size(), 1u);
  EXPECT_FALSE(r.measured());
}

// A real FlagProgress with an hour-long pause. The stop comes from another thread, so the test
// finishes only if the flag cuts the pause short.
TEST(FindPatiently, StopFlagEndsARealPauseAtOnce) {
  StopFlag stop;
  FlagProgress progress(stop);
  PacingPolicy p = Policy();
  p.first_pause = std::chrono::hours(1);
  p.max_pause = std::chrono::hours(1);
  std::thread stopper([&] { stop.Stop(); });
  RankResult r = FindPatiently([] { return Blocked(); }, GbkText("kw"), progress, p);
  stopper.join();
  EXPECT_FALSE(r.measured());
}

TEST(FindPatiently, OnlyVerificationPagesAreRetried) {
  struct Case {
    const char* name;
    RankResult first;
  };
  // A default RankResult is neither blocked nor measured.
  RankResult failed;  // could not look, not blocked: a broken connection, a 500
  RankResult found_before_block = Found(3);
  // Found while also flagged blocked still counts as found, so it is not retried.
  found_before_block.blocked = true;
  RankResult not_found;
  not_found.outcome = RankOutcome::kNotFound;
  const Case cases[] = {{"fetchFailed", failed},
                        {"foundBeforeTheBlock", found_before_block},
                        {"notFound", not_found}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedProgress progress;
    int calls = 0;
    RankResult r = FindPatiently(
        [&] {
          ++calls;
          return c.first;
        },
        GbkText("kw"), progress, Policy());
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(progress.pauses.empty());
    EXPECT_EQ(r.outcome, c.first.outcome);
  }
}

// A try limit of 0 still allows one try.
TEST(FindPatiently, AtLeastOneTry) {
  ScriptedProgress progress;
  PacingPolicy p = Policy();
  p.max_tries = 0;
  int calls = 0;
  FindPatiently(
      [&] {
        ++calls;
        return Blocked();
      },
      GbkText("kw"), progress, p);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace seo5
