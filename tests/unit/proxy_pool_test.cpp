// The pool's books on a clock of the test's own, and what a search client claims from them.
#include "search/proxy_pool.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "search/proxy_route.h"

namespace seo5 {
namespace {

using namespace std::chrono_literals;

class ProxyPoolTest : public ::testing::Test {
 protected:
  ProxyPool& MakePool(int n) {
    std::vector<Proxy> proxies;
    for (int i = 0; i < n; ++i)
      proxies.push_back(Proxy{"http", "10.0.0." + std::to_string(i + 1), 8080, "u", "pw"});
    ProxyPoolPolicy policy;
    policy.rest.first_pause = 30s;
    policy.rest.max_pause = 300s;
    policy.set_aside = 60s;
    policy.requests_per_keyword = 4;
    pool_ = std::make_shared<ProxyPool>(
        std::move(proxies), policy, [this](const std::string& note) { notes_.push_back(note); },
        [this] { return now_; });
    return *pool_;
  }

  // `n` requests through proxy `i` answered, one a second, each with the room `claimed`.
  void Answer(size_t i, int n, bool claimed = false) {
    for (int k = 0; k < n; ++k, now_ += 1s) pool_->Answered(i, claimed);
  }
  // Proxy `i` learns a budget of `n` (n answers, then the verification page) and rests.
  void Learn(size_t i, int n) {
    Answer(i, n);
    pool_->Blocked(i);
    ASSERT_EQ(pool_->budget(i), n);
  }

  ProxyPool::Clock::time_point now_{};
  std::vector<std::string> notes_;
  std::shared_ptr<ProxyPool> pool_;
};

TEST_F(ProxyPoolTest, TakesProxiesInTurnSkippingThoseThatRest) {
  ProxyPool& pool = MakePool(3);
  EXPECT_EQ(pool.Take(), 0u);
  EXPECT_EQ(pool.Take(), 1u);
  pool.Blocked(2);
  EXPECT_EQ(pool.Take(), 0u);  // 2 rests
  EXPECT_EQ(pool.Take(), 1u);
  now_ += 30s;
  EXPECT_EQ(pool.Take(), 2u);  // back
  EXPECT_EQ(pool.setbacks(), 1u);
}

TEST_F(ProxyPoolTest, RestGrowsPerProxyAndAnAnswerStartsItOver) {
  ProxyPool& pool = MakePool(2);
  pool.Blocked(0);
  EXPECT_EQ(pool.UntilReady().duration, 0ms);  // 1 is ready
  pool.Blocked(1);
  EXPECT_EQ(pool.UntilReady().duration, 30s);
  now_ += 30s;
  pool.Blocked(0);  // its second rest: twice as long
  now_ += 30s;
  EXPECT_FALSE(pool.Ready(0));
  EXPECT_TRUE(pool.Ready(1));
  now_ += 30s;
  EXPECT_TRUE(pool.Ready(0));
  pool.Answered(0);
  pool.Blocked(0);  // starts over at the first pause
  EXPECT_EQ(pool.UntilReady().proxy, 1u);
  pool.Blocked(1);
  pool.Blocked(1);  // 1: 60 s more; 0 is back after 30 s
  ProxyPool::Wait wait = pool.UntilReady();
  EXPECT_EQ(wait.proxy, 0u);
  EXPECT_EQ(wait.duration, 30s);
}

TEST_F(ProxyPoolTest, FailedProxyIsSetAsideWithANoteWithoutItsPassword) {
  ProxyPool& pool = MakePool(2);
  pool.Failed(0, "Couldn't connect to server");
  EXPECT_EQ(pool.Take(), 1u);
  EXPECT_EQ(pool.Take(), 1u);
  now_ += 59s;
  EXPECT_FALSE(pool.Ready(0));
  now_ += 1s;
  EXPECT_TRUE(pool.Ready(0));
  ASSERT_EQ(notes_.size(), 1u);
  EXPECT_NE(notes_[0].find("u:***@10.0.0.1:8080"), std::string::npos);
  EXPECT_EQ(notes_[0].find("pw"), std::string::npos);
  EXPECT_NE(notes_[0].find("60"), std::string::npos);
}

TEST_F(ProxyPoolTest, NoneTakenWhileAllRest) {
  ProxyPool& pool = MakePool(2);
  pool.Failed(0, "x");
  pool.Blocked(1);
  EXPECT_FALSE(pool.Take().has_value());
  EXPECT_EQ(pool.UntilReady().proxy, 1u);
  EXPECT_EQ(pool.UntilReady().duration, 30s);
  EXPECT_FALSE(pool.UntilReady().paced);
}

TEST_F(ProxyPoolTest, NoBudgetBeforeAnyBlock) {
  ProxyPool& pool = MakePool(1);
  for (int k = 0; k < 100; ++k) {
    ASSERT_EQ(pool.Take(), 0u);
    pool.Answered(0, true);
  }
  EXPECT_FALSE(pool.budget(0).has_value());
  EXPECT_EQ(pool.UntilReady().duration, 0ms);
}

// What a proxy may send per rest period (30 s here), learned from its verification pages.
TEST_F(ProxyPoolTest, BudgetIsLearnedOnABlockAndShrinksOnTheNext) {
  struct Case {
    const char* name;
    int old_answers;    // answered more than a period before the first block
    int answers;        // answered within the period before it
    int answers_after;  // within the period before a second block; -1: none
    int budget;
  };
  const Case cases[] = {
      {"what passed in the period", 0, 6, -1, 6},
      {"older answers are not the engine's window", 10, 6, -1, 6},
      {"blocked at once: one request a period", 0, 0, -1, 1},
      {"a budget that is blocked again: 3/4 of what passed", 0, 8, 8, 6},
      {"never below one", 0, 8, 1, 1},
      {"never above the old budget", 0, 4, 8, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProxyPool& pool = MakePool(1);
    notes_.clear();
    Answer(0, c.old_answers);
    now_ += 60s;
    Answer(0, c.answers);
    pool.Blocked(0);
    if (c.answers_after >= 0) {
      now_ += 60s;
      Answer(0, c.answers_after);
      pool.Blocked(0);
    }
    EXPECT_EQ(pool.budget(0), c.budget);
    EXPECT_NE(notes_.back().find(" " + std::to_string(c.budget) + " "), std::string::npos);
  }
}

TEST_F(ProxyPoolTest, ProxyAtItsBudgetIsSkippedUntilItsOldestRequestsAgeOut) {
  ProxyPool& pool = MakePool(2);
  Learn(0, 8);  // a keyword's four requests fit twice
  now_ += 30s;  // rested; its old requests are a period old
  int claimed = 0;
  EXPECT_EQ(pool.Take(&claimed), 0u);
  EXPECT_EQ(claimed, 4);
  Answer(0, 4, true);  // at 0..3 s of the new period
  EXPECT_EQ(pool.Take(), 1u);
  EXPECT_EQ(pool.Take(&claimed), 0u);
  Answer(0, 4, true);  // at 4..7 s
  EXPECT_EQ(pool.Take(), 1u);
  EXPECT_EQ(pool.Take(), 1u);  // 0 is full
  now_ += 21s;                 // its first request is 29 s old
  EXPECT_EQ(pool.Take(), 1u);
  now_ += 4s;  // the requests of its first keyword aged out: room for four
  EXPECT_EQ(pool.Take(), 0u);
  EXPECT_TRUE(pool.Ready(0));  // a budget is not a rest
  EXPECT_EQ(pool.setbacks(), 1u);
}

TEST_F(ProxyPoolTest, ClaimedRoomIsHeldUntilUsedOrHandedBack) {
  ProxyPool& pool = MakePool(1);
  Learn(0, 8);
  now_ += 30s;
  int first = 0, second = 0;
  EXPECT_EQ(pool.Take(&first), 0u);  // two keywords at once on two threads
  EXPECT_EQ(pool.Take(&second), 0u);
  EXPECT_FALSE(pool.Take().has_value());  // a third would not fit
  Answer(0, 1, true);                     // the first keyword found its site on page 1
  pool.Release(0, first - 1);
  EXPECT_FALSE(pool.Take().has_value());  // 1 sent + 4 claimed by the second + 4 > 8
  pool.Release(0, second);                // the second was stopped before it sent
  EXPECT_EQ(pool.Take(), 0u);
}

// A search client claims a keyword's room when it takes its proxy and hands back what it
// did not use when it goes: were the room kept, a proxy with a budget of eight would have
// none after two clients, for good.
TEST_F(ProxyPoolTest, AClientHandsBackItsUnusedRoomWhenItGoes) {
  ProxyPool& pool = MakePool(1);
  Learn(0, 8);
  now_ += 30s;
  for (int k = 0; k < 5; ++k) {
    PooledClient client(pool_);  // made and dropped before its first request
    ASSERT_EQ(client.proxy_index(), 0u) << "client " << k << " found no room";
  }
  EXPECT_EQ(pool.Take(), 0u);
}

TEST_F(ProxyPoolTest, BudgetSmallerThanAKeywordClaimsItAll) {
  ProxyPool& pool = MakePool(1);
  Learn(0, 2);
  now_ += 30s;
  int claimed = 0;
  EXPECT_EQ(pool.Take(&claimed), 0u);
  EXPECT_EQ(claimed, 2);
  EXPECT_FALSE(pool.Take().has_value());
}

TEST_F(ProxyPoolTest, WhenEveryProxyIsOutOfBudgetTheWaitNamesTheFirstWithRoom) {
  ProxyPool& pool = MakePool(3);
  Learn(0, 4);
  Learn(1, 4);
  Learn(2, 4);
  now_ += 30s;  // all back, with room
  ASSERT_EQ(pool.UntilReady().duration, 0ms);
  ASSERT_EQ(pool.Take(), 0u);
  Answer(0, 4, true);  // at 44..47 s: 0 has room again when all four aged out
  ASSERT_EQ(pool.Take(), 1u);
  Answer(1, 4, true);  // at 48..51 s
  ASSERT_EQ(pool.Take(), 2u);
  pool.Blocked(2, true);  // 2 rests longer (its second rest: 60 s)
  EXPECT_FALSE(pool.Take().has_value());
  ProxyPool::Wait wait = pool.UntilReady();
  EXPECT_EQ(wait.proxy, 0u);
  EXPECT_TRUE(wait.paced);
  EXPECT_EQ(wait.duration, 25s);  // now 52 s; its last request at 47 s ages out at 77 s
  now_ += 24s;
  EXPECT_FALSE(pool.Take().has_value());
  now_ += 1s;
  EXPECT_EQ(pool.Take(), 0u);
}

}  // namespace
}  // namespace seo5
