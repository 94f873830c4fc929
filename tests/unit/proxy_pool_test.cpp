// The pool's books on a clock of the test's own.
#include "search/proxy_pool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    pool_ = std::make_unique<ProxyPool>(
        std::move(proxies), policy, [this](const std::string& note) { notes_.push_back(note); },
        [this] { return now_; });
    return *pool_;
  }

  ProxyPool::Clock::time_point now_{};
  std::vector<std::string> notes_;
  std::unique_ptr<ProxyPool> pool_;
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
}

}  // namespace
}  // namespace seo5
