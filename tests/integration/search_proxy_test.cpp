// Searches through proxies, over real sockets: loopback HTTP and SOCKS5 proxies that
// connect out from addresses of their own, and an engine that tells its clients apart by
// that address and answers one that has asked too often with its verification page.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config/config.h"
#include "platform/http_client.h"
#include "platform/progress.h"
#include "platform/stop.h"
#include "raw_server.h"
#include "search/pacing.h"
#include "search/proxy_list.h"
#include "search/proxy_pool.h"
#include "search/proxy_route.h"
#include "search/rank.h"
#include "search/suggest.h"
#include "search_engine.h"
#include "slow_peers.h"
#include "sync/mutex.h"
#include "test_proxies.h"
#include "test_server.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

using testing::LoopbackProxy;
using namespace std::chrono_literals;

const char kKeyword[] = "代理测试";
const char kSite[] = "www.proxied.com/";

// The engine: result pages of the sandbox's making, and per client address a budget:
// after `allowed` result pages (or the address's own number in `allowed_for`) an address
// gets the verification page for its next `blocked` requests, and then starts over.
// With a `window`, instead, an address gets `allowed` requests in any `window` (a
// sliding count of those answered) and the verification page for any more.
class RateLimitedEngine {
 public:
  RateLimitedEngine(int allowed, int blocked, std::map<std::string, int> allowed_for = {},
                    std::chrono::milliseconds window = {})
      : allowed_(allowed),
        blocked_(blocked),
        allowed_for_(std::move(allowed_for)),
        window_(window) {
    // Started only so that the cached-copy links of its pages name a host the readers know.
    pages_.Start("127.0.0.1", 0, 0, 0);
    pages_.Place(kKeyword, kSite, {3});
    pages_.SetSuggestions(kKeyword, {"甲", "乙"});
    server_.server().Get("/s", [this](const httplib::Request& req, httplib::Response& res) {
      const bool verification = Count(req.remote_addr);
      if (verification) {
        res.set_content("<html><head><title>百度安全验证</title></head><body></body></html>",
                        "text/html; charset=utf-8");
        return;
      }
      int pn = std::stoi(req.has_param("pn") ? req.get_param_value("pn") : "0");
      res.set_content(OurHost(pages_.ResultPageHtml(req.get_param_value("wd"), pn, 50)),
                      "text/html; charset=utf-8");
    });
    server_.server().Get("/su", [this](const httplib::Request& req, httplib::Response& res) {
      Count(req.remote_addr);
      res.set_content(pages_.SuggestionReply(kKeyword), "text/javascript; charset=gbk");
    });
    server_.Start();
    config::SetSearchHost(server_.HostPort());
    config::SetSuggestHost(server_.HostPort());
    config::SetCacheHost(pages_.CacheHost());
  }
  ~RateLimitedEngine() {
    server_.Stop();
    pages_.Stop();
    config::ResetForTesting();
  }

  // Requests that came from `address`, answered or not.
  int From(const std::string& address) {
    MutexLock lock(&mu_);
    return seen_[address];
  }
  // Requests answered with a page (not the verification page), from any address.
  int Answered() {
    MutexLock lock(&mu_);
    return answered_;
  }
  // Verification pages served to `address`.
  int Verifications(const std::string& address) {
    MutexLock lock(&mu_);
    return verifications_[address];
  }

 private:
  // The page as this server's own: its links name the host the client searches.
  std::string OurHost(std::string html) const {
    const std::string theirs = pages_.SearchHost();
    for (size_t at = html.find(theirs); at != std::string::npos; at = html.find(theirs, at))
      html.replace(at, theirs.size(), server_.HostPort()), at += theirs.size();
    return html;
  }

  struct Budget {
    int served = 0;
    int blocked_left = 0;
  };
  // Counts a request from `address`; true when it gets the verification page.
  bool Count(const std::string& address) {
    MutexLock lock(&mu_);
    ++seen_[address];
    const bool verification = window_.count() > 0 ? OverWindow(address) : OverBudget(address);
    if (verification)
      ++verifications_[address];
    else
      ++answered_;
    return verification;
  }
  bool OverWindow(const std::string& address) REQUIRES(mu_) {
    std::deque<std::chrono::steady_clock::time_point>& times = windows_[address];
    const auto now = std::chrono::steady_clock::now();
    while (!times.empty() && now - times.front() >= window_) times.pop_front();
    if (static_cast<int>(times.size()) >= allowed_) return true;
    times.push_back(now);
    return false;
  }
  bool OverBudget(const std::string& address) REQUIRES(mu_) {
    Budget& b = budgets_[address];
    if (b.blocked_left > 0) {
      --b.blocked_left;
      return true;
    }
    auto own = allowed_for_.find(address);
    if (b.served >= (own == allowed_for_.end() ? allowed_ : own->second)) {
      b.served = 0;
      b.blocked_left = blocked_ - 1;
      return true;
    }
    ++b.served;
    return false;
  }

  const int allowed_;
  const int blocked_;
  const std::map<std::string, int> allowed_for_;
  const std::chrono::milliseconds window_;
  sandbox::SearchEngine pages_;
  testing::TestServer server_;
  Mutex mu_;
  std::map<std::string, int> seen_ GUARDED_BY(mu_);
  std::map<std::string, Budget> budgets_ GUARDED_BY(mu_);
  std::map<std::string, std::deque<std::chrono::steady_clock::time_point>> windows_ GUARDED_BY(mu_);
  std::map<std::string, int> verifications_ GUARDED_BY(mu_);
  int answered_ GUARDED_BY(mu_) = 0;
};

// A pool over list lines, in use for the life of the object, with short pauses.
class PoolInUse {
 public:
  explicit PoolInUse(const std::string& list, std::chrono::milliseconds rest = 300ms) {
    Result<std::vector<Proxy>> proxies = ParseProxyList(list);
    EXPECT_TRUE(proxies.ok()) << proxies.status().message();
    ProxyPoolPolicy policy;
    policy.rest.first_pause = rest;
    policy.rest.max_pause = std::max<std::chrono::milliseconds>(1s, 4 * rest);
    policy.set_aside = 60s;  // a failed proxy stays out for the whole test
    pool_ = std::make_shared<ProxyPool>(std::move(*proxies), policy, [this](const std::string& n) {
      MutexLock lock(&mu_);
      notes_.push_back(GbkToUtf8(n));
    });
    UseProxyPool(pool_);
  }
  ~PoolInUse() { UseProxyPool(nullptr); }
  ProxyPool& pool() { return *pool_; }
  std::string Notes() {
    MutexLock lock(&mu_);
    std::string all;
    for (const std::string& n : notes_) all += n + "\n";
    return all;
  }

 private:
  std::shared_ptr<ProxyPool> pool_;
  Mutex mu_;
  std::vector<std::string> notes_ GUARDED_BY(mu_);
};

// FindPatiently over the paged finder, as rerank runs it; `notes` gets the reports (UTF-8).
RankResult RankPatiently(std::vector<std::string>& notes, int tries = 4) {
  StopFlag stop;
  FlagProgress progress(stop, [&](const std::string& n) {
    if (!n.empty()) notes.push_back(GbkToUtf8(n));
  });
  PacingPolicy policy;
  policy.max_tries = tries;
  const GbkText keyword(Gbk(kKeyword));
  return FindPatiently([&] { return FindSiteRankPaged(keyword, GbkText(kSite), progress); },
                       keyword, progress, policy);
}

std::string Joined(const std::vector<std::string>& notes) {
  std::string all;
  for (const std::string& n : notes) all += n + "\n";
  return all;
}

TEST(SearchProxy, BlockedKeywordMovesToTheNextProxyAndIsMeasuredOnce) {
  RateLimitedEngine engine(/*allowed=*/100, /*blocked=*/100, {{"127.0.0.2", 1}});
  LoopbackProxy a(LoopbackProxy::Kind::kHttp, "127.0.0.2");
  LoopbackProxy b(LoopbackProxy::Kind::kSocks5, "127.0.0.3");
  PoolInUse pool(a.ListLine() + "\n" + b.ListLine() + "\n");

  std::vector<std::string> notes;
  RankResult first = RankPatiently(notes);  // through a: its one page
  ASSERT_EQ(first.outcome, RankOutcome::kFound);
  EXPECT_EQ(first.rank, 3);
  // The next keyword's turn is b's; the one after it is a's again, which is over its budget.
  EXPECT_EQ(RankPatiently(notes).rank, 3);
  RankResult third = RankPatiently(notes);
  EXPECT_EQ(third.outcome, RankOutcome::kFound);
  EXPECT_EQ(third.rank, 3);
  EXPECT_EQ(engine.From("127.0.0.2"), 2);  // its page, then the verification page
  EXPECT_EQ(engine.From("127.0.0.3"), 2);  // two pages, one of them the moved keyword's
  EXPECT_EQ(engine.Answered(), 3);         // every keyword measured once
  EXPECT_EQ(engine.From("127.0.0.1"), 0);  // nothing went out directly
  EXPECT_NE(Joined(notes).find("换用下一个代理"), std::string::npos) << Joined(notes);
  EXPECT_NE(pool.Notes().find("遇到搜索引擎的验证页"), std::string::npos) << pool.Notes();
  EXPECT_FALSE(pool.pool().Ready(0));
}

// After its first verification page a proxy keeps to the rate it learned there, so a run
// over many keywords meets no other, and the run waits for room rather than be blocked.
TEST(SearchProxy, AfterItsFirstBlockEachProxyKeepsUnderTheEngineRate) {
  // Two keywords of four pages an address in any two seconds; the pool rests a proxy for
  // as long, so that it learns the engine's window.
  RateLimitedEngine engine(/*allowed=*/8, /*blocked=*/0, {}, /*window=*/2s);
  LoopbackProxy a(LoopbackProxy::Kind::kHttp, "127.0.0.2");
  LoopbackProxy b(LoopbackProxy::Kind::kSocks5, "127.0.0.3");
  PoolInUse pool(a.ListLine() + "\n" + b.ListLine(), /*rest=*/2s);

  std::vector<std::string> notes;
  StopFlag stop;
  FlagProgress progress(stop, [&](const std::string& n) {
    if (!n.empty()) notes.push_back(GbkToUtf8(n));
  });
  const int kKeywords = 10;  // two rounds of the pool after the first block
  for (int k = 0; k < kKeywords; ++k) {
    const GbkText keyword(Gbk("节奏") + std::to_string(k));
    const GbkText site("www.absent.example/");
    RankResult r = FindPatiently([&] { return FindSiteRankPaged(keyword, site, progress); },
                                 keyword, progress, PacingPolicy{});
    EXPECT_EQ(r.outcome, RankOutcome::kNotFound) << k << "\n" << Joined(notes);
  }
  // Each proxy met the page once, when it passed its first eight pages, and learned them.
  EXPECT_EQ(engine.Verifications("127.0.0.2"), 1) << pool.Notes();
  EXPECT_EQ(engine.Verifications("127.0.0.3"), 1) << pool.Notes();
  EXPECT_EQ(pool.pool().budget(0), 8);
  EXPECT_EQ(pool.pool().budget(1), 8);
  EXPECT_EQ(engine.Answered(), 4 * kKeywords);  // every page of every keyword once
  EXPECT_EQ(engine.From("127.0.0.1"), 0);
  EXPECT_NE(Joined(notes).find("所有代理都已发满各自的请求额度"), std::string::npos)
      << Joined(notes);
}

// A single lookup that finds its proxy at its learned budget waits the moment until the
// proxy has room, rather than fail for a wait of seconds; one that finds it resting after
// a verification page fails at once, as before.
TEST(SearchProxy, SingleLookupWaitsForRoomButNotForARest) {
  RateLimitedEngine engine(/*allowed=*/8, /*blocked=*/0, {}, /*window=*/2s);
  LoopbackProxy a(LoopbackProxy::Kind::kHttp, "127.0.0.2");
  PoolInUse pool(a.ListLine(), /*rest=*/2s);
  const GbkText site("www.absent.example/");
  StopFlag stop;
  FlagProgress progress(stop);
  for (int k = 0; k < 3; ++k) {  // the ninth page meets the verification page: budget 8
    const GbkText keyword(Gbk("额度") + std::to_string(k));
    FindPatiently([&] { return FindSiteRankPaged(keyword, site, progress); }, keyword, progress,
                  PacingPolicy{});
  }
  ASSERT_EQ(pool.pool().budget(0), 8) << pool.Notes();
  auto lookup = [&](int k) {
    std::unique_ptr<HttpClient> client = NewSearchClient();
    client->SetStopFlag(&stop);
    return FindSiteRank(GbkText(Gbk("单查") + std::to_string(k)), site, *client);
  };
  // A period without requests, then two lookups of four pages fill the budget (they take
  // well under the two seconds).
  std::this_thread::sleep_for(2s + 100ms);
  EXPECT_TRUE(lookup(0).measured());
  EXPECT_TRUE(lookup(1).measured());
  ProxyPool::Wait wait = pool.pool().UntilReady();
  ASSERT_TRUE(wait.paced && wait.duration.count() > 0) << wait.duration.count();

  RankResult waited = lookup(2);
  EXPECT_EQ(waited.outcome, RankOutcome::kNotFound);
  EXPECT_EQ(engine.Verifications("127.0.0.2"), 1) << pool.Notes();

  const int before = engine.From("127.0.0.2");
  pool.pool().Blocked(0);  // as if its last request had met the page: it rests
  RankResult resting = lookup(3);
  EXPECT_EQ(resting.outcome, RankOutcome::kCouldNotLook);
  EXPECT_EQ(engine.From("127.0.0.2"), before);
  EXPECT_EQ(engine.From("127.0.0.1"), 0);
}

// Keywords found on their first page use one request of the four they claim from a
// proxy's budget; the rest comes back when their search ends. Were it kept, two keywords
// would leave the proxy without room for good, and the run would wait for ever.
TEST(SearchProxy, RoomAKeywordDidNotUseComesBack) {
  RateLimitedEngine engine(/*allowed=*/1000, /*blocked=*/0);
  LoopbackProxy a(LoopbackProxy::Kind::kHttp, "127.0.0.2");
  PoolInUse pool(a.ListLine(), /*rest=*/1s);
  // The proxy learned a budget of eight requests a second, and has rested since.
  for (int k = 0; k < 8; ++k) pool.pool().Answered(0);
  pool.pool().Blocked(0);
  ASSERT_EQ(pool.pool().budget(0), 8);
  std::this_thread::sleep_for(1s + 100ms);

  // A sound run waits for room at most twice (four keywords a second fit); one that leaks
  // waits a second at a time for ever: stopped at five times the sound count.
  StopFlag stop;
  int waits = 0;
  FlagProgress progress(stop, [&](const std::string& note) {
    if (GbkToUtf8(note).find("请求额度") != std::string::npos && ++waits >= 10) stop.Stop();
  });
  const GbkText keyword(Gbk(kKeyword));
  for (int k = 0; k < 8; ++k) {
    RankResult r = FindPatiently([&] { return FindSiteRankPaged(keyword, GbkText(kSite), progress); },
                                 keyword, progress, PacingPolicy{});
    ASSERT_EQ(r.outcome, RankOutcome::kFound) << "keyword " << k << ", " << waits << " waits";
    EXPECT_EQ(r.rank, 3);
  }
  EXPECT_EQ(engine.From("127.0.0.2"), 8);
  EXPECT_EQ(engine.From("127.0.0.1"), 0);
}

TEST(SearchProxy, ProxyThatRefusesConnectionsIsSetAside) {
  RateLimitedEngine engine(100, 1);
  int closed_port;
  {
    LoopbackProxy gone(LoopbackProxy::Kind::kHttp, "127.0.0.9");
    closed_port = gone.port();
  }
  LoopbackProxy b(LoopbackProxy::Kind::kHttp, "127.0.0.3");
  PoolInUse pool("http://127.0.0.1:" + std::to_string(closed_port) + "\n" + b.ListLine());

  std::vector<std::string> notes;
  for (int k = 0; k < 3; ++k) EXPECT_EQ(RankPatiently(notes).rank, 3);
  EXPECT_FALSE(pool.pool().Ready(0));
  EXPECT_EQ(pool.pool().setbacks(), 1u);  // tried once, then left out
  EXPECT_EQ(engine.From("127.0.0.3"), 3);
  EXPECT_EQ(engine.From("127.0.0.1"), 0);
  EXPECT_NE(pool.Notes().find("不可用"), std::string::npos) << pool.Notes();
}

TEST(SearchProxy, WhenEveryProxyRestsTheRunWaitsAndGoesOn) {
  // Each address: a page, then the verification page once, then pages again.
  RateLimitedEngine engine(1, 1);
  LoopbackProxy a(LoopbackProxy::Kind::kHttp, "127.0.0.2");
  LoopbackProxy b(LoopbackProxy::Kind::kHttp, "127.0.0.3");
  PoolInUse pool(a.ListLine() + "\n" + b.ListLine());

  std::vector<std::string> notes;
  RankPatiently(notes);  // a
  RankPatiently(notes);  // b
  notes.clear();
  RankResult r = RankPatiently(notes);  // a blocked, b blocked, both rest: wait for a
  EXPECT_EQ(r.outcome, RankOutcome::kFound) << Joined(notes);
  EXPECT_NE(Joined(notes).find("所有代理都在暂停中"), std::string::npos) << Joined(notes);
  EXPECT_EQ(engine.From("127.0.0.2"), 3);
  EXPECT_EQ(engine.From("127.0.0.3"), 2);
  EXPECT_EQ(engine.From("127.0.0.1"), 0);
}

TEST(SearchProxy, BoundedTriesEndInCouldNotLook) {
  RateLimitedEngine engine(0, 1000);
  LoopbackProxy a(LoopbackProxy::Kind::kHttp, "127.0.0.2");
  PoolInUse pool(a.ListLine());
  std::vector<std::string> notes;
  RankResult r = RankPatiently(notes, /*tries=*/3);
  EXPECT_EQ(r.outcome, RankOutcome::kCouldNotLook);
  EXPECT_TRUE(r.blocked);
  EXPECT_EQ(engine.From("127.0.0.2"), 3);
}

TEST(SearchProxy, SocksWithPasswordAndWrongPassword) {
  RateLimitedEngine engine(100, 1);
  LoopbackProxy good(LoopbackProxy::Kind::kSocks5, "127.0.0.4", "alice", "s3cret");
  LoopbackProxy other(LoopbackProxy::Kind::kSocks5, "127.0.0.5", "bob", "right");
  PoolInUse pool("socks5://bob:wrong@127.0.0.1:" + std::to_string(other.port()) + "\n" +
                 good.ListLine());
  std::vector<std::string> notes;
  EXPECT_EQ(RankPatiently(notes).rank, 3);
  EXPECT_FALSE(pool.pool().Ready(0));
  EXPECT_EQ(engine.From("127.0.0.5"), 0);
  EXPECT_GT(engine.From("127.0.0.4"), 0);
  EXPECT_EQ(pool.Notes().find("wrong"), std::string::npos) << pool.Notes();
  EXPECT_EQ(pool.Notes().find("s3cret"), std::string::npos) << pool.Notes();
  EXPECT_NE(pool.Notes().find("bob:***@"), std::string::npos) << pool.Notes();
}

// A proxy that answers garbage, stalls, wants credentials, redirects or answers for the
// engine is set aside with a message, and the request goes on through the next proxy.
TEST(SearchProxy, HostileProxiesAreSetAside) {
  struct Case {
    const char* name;
    std::string reply;  // empty: the stalling peer
  };
  std::vector<Case> cases = {
      {"garbage", "\x01\x02garbage without a status line\r\n\r\n"},
      {"407",
       "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
       "realm=\"p\"\r\nContent-Length: 0\r\n\r\n"},
      {"stall", ""},
  };
  // A captive portal: its own page, with 200, for any address.
  const std::string portal = "<html><head><title>Welcome</title></head><body>Log in to the "
                             "hotel network</body></html>";
  cases.push_back({"captive portal", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                     "Content-Length: " + std::to_string(portal.size()) +
                                     "\r\nConnection: close\r\n\r\n" + portal});
  // Every redirect alike, whatever its status.
  for (const char* status : {"301 Moved Permanently", "302 Found", "303 See Other",
                             "307 Temporary Redirect", "308 Permanent Redirect"})
    cases.push_back({status, std::string("HTTP/1.1 ") + status +
                                 "\r\nLocation: http://portal.example/login\r\n"
                                 "Content-Length: 0\r\n\r\n"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RateLimitedEngine engine(100, 1);
    std::unique_ptr<testing::RawServer> raw;
    std::unique_ptr<testing::SlowServer> slow;
    int port;
    if (c.reply.empty()) {
      slow = std::make_unique<testing::SlowServer>("", "", 1s);
      port = slow->port();
    } else {
      raw = std::make_unique<testing::RawServer>(c.reply);
      port = raw->port();
    }
    LoopbackProxy good(LoopbackProxy::Kind::kHttp, "127.0.0.3");
    PoolInUse pool("http://u:pw1@127.0.0.1:" + std::to_string(port) + "\n" + good.ListLine());
    std::unique_ptr<HttpClient> client = NewSearchClient();
    HttpLimits limits;
    limits.connect = 2s;
    limits.total = 3s;
    limits.window = 1s;
    client->SetLimits(limits);
    RankResult r = FindSiteRank(GbkText(Gbk(kKeyword)), GbkText(kSite), *client);
    EXPECT_EQ(r.outcome, RankOutcome::kFound);
    EXPECT_FALSE(pool.pool().Ready(0));
    EXPECT_EQ(engine.From("127.0.0.1"), 0);
    EXPECT_NE(pool.Notes().find("u:***@"), std::string::npos) << pool.Notes();
    EXPECT_EQ(pool.Notes().find("pw1"), std::string::npos) << pool.Notes();
  }
}

// A search that failed for want of a working proxy says which proxy failed it and how, for
// the message the user reads: a stall is not "check your network".
TEST(SearchProxy, AFailedSearchNamesTheProxyThatFailedIt) {
  RateLimitedEngine engine(100, 1);
  testing::SlowServer silent("", "", 1s);
  testing::RawServer garbage("nonsense\r\n\r\n");
  LoopbackProxy good(LoopbackProxy::Kind::kHttp, "127.0.0.3");
  const std::string silent_at = "127.0.0.1:" + std::to_string(silent.port());
  const std::string garbage_at = "127.0.0.1:" + std::to_string(garbage.port());
  struct Case {
    const char* name;
    std::string list;
    bool rests;  // the proxy rests after a verification page before the search
    std::string trouble;  // UTF-8
  } cases[] = {
      {"stalled", "http://u:pw1@" + silent_at, false, "代理 http://u:***@" + silent_at + " 无响应"},
      {"garbage", "http://" + garbage_at, false, "代理 http://" + garbage_at + " 不可用"},
      {"resting", good.ListLine(), true, "所有代理都在暂停中或不可用"},
      {"working", good.ListLine(), false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PoolInUse pool(c.list);
    if (c.rests) pool.pool().Blocked(0);
    std::unique_ptr<HttpClient> client = NewSearchClient();
    HttpLimits limits;
    limits.connect = 2s;
    limits.total = 3s;
    limits.window = 1s;
    client->SetLimits(limits);
    RankResult r = FindSiteRank(GbkText(Gbk(kKeyword)), GbkText(kSite), *client);
    EXPECT_EQ(r.measured(), c.trouble.empty());
    EXPECT_EQ(GbkToUtf8(ProxyTroubleOf(*client)), c.trouble);
  }
  EXPECT_EQ(engine.From("127.0.0.1"), 0);
}

TEST(SearchProxy, NothingGoesOutDirectlyWhenNoProxyWorks) {
  RateLimitedEngine engine(100, 1);
  testing::RawServer garbage("nonsense\r\n\r\n");
  PoolInUse pool("http://127.0.0.1:" + std::to_string(garbage.port()));
  std::unique_ptr<HttpClient> client = NewSearchClient();
  RankResult r = FindSiteRank(GbkText(Gbk(kKeyword)), GbkText(kSite), *client);
  EXPECT_EQ(r.outcome, RankOutcome::kCouldNotLook);
  std::unique_ptr<HttpClient> suggest = NewSearchClient();
  EXPECT_FALSE(FetchSuggestions(*suggest, GbkText(Gbk(kKeyword))).ok());
  HttpResult last = suggest->Get("http://" + config::SearchHost() + "/s?wd=x");
  EXPECT_TRUE(last.proxy_fault);
  EXPECT_EQ(engine.From("127.0.0.1"), 0);
}

TEST(SearchProxy, SuggestionsGoThroughAProxy) {
  RateLimitedEngine engine(100, 1);
  LoopbackProxy a(LoopbackProxy::Kind::kHttp, "127.0.0.6");
  PoolInUse pool(a.ListLine());
  std::unique_ptr<HttpClient> client = NewSearchClient();
  Result<std::vector<GbkText>> words = FetchSuggestions(*client, GbkText(Gbk(kKeyword)));
  ASSERT_TRUE(words.ok()) << words.status().ToString();
  EXPECT_EQ(words->size(), 2u);
  EXPECT_EQ(engine.From("127.0.0.6"), 1);
  EXPECT_EQ(engine.From("127.0.0.1"), 0);
}

}  // namespace
}  // namespace seo5
