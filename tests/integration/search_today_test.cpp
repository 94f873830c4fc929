// Today's result markup over real sockets: both finders and the lister against the sandbox
// engine serving it (with its redirector), and redirect resolution against a local engine
// that answers every way a redirector can.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "config/config.h"
#include "scripted_progress.h"
#include "search/lister.h"
#include "search/rank.h"
#include "search/redirect.h"
#include "search/site_match.h"
#include "search_fixture.h"
#include "test_server.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

using sandbox::LinkAnswer;
using sandbox::Markup;
using testing::ScriptedProgress;
using testing::SearchEngineTest;

// Plain uses a client the caller builds. Paged builds a fresh ScriptedProgress on each call, so no
// state from one walk carries into the next.
class TodayRankTest : public SearchEngineTest {
 protected:
  RankResult Plain(const std::string& keyword, const std::string& site) {
    auto client = NewHttpClient();
    return FindSiteRank(GbkText(keyword), GbkText(site), *client);
  }
  RankResult Paged(const std::string& keyword, const std::string& site) {
    ScriptedProgress progress;
    return FindSiteRankPaged(GbkText(keyword), GbkText(site), progress);
  }
};

TEST_F(TodayRankTest, BothFindersRankOverSeveralPagesWithEitherRedirectAnswer) {
  struct Case {
    int rank;
    int paged_pages;
  } cases[] = {{3, 1}, {60, 2}, {120, 3}, {200, 4}};
  int resolutions = 0;
  for (Markup markup : {Markup::kToday, Markup::kMixed}) {
    for (LinkAnswer answer : {LinkAnswer::kRedirect, LinkAnswer::kMetaRefresh}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(sandbox::MarkupName(markup)) + " rank " + std::to_string(c.rank) +
                     (answer == LinkAnswer::kRedirect ? " 302" : " meta refresh"));
        // Resetting before each case clears the placement and the request counts, so "/link"
        // counts only the resolutions of this case.
        engine_.Reset();
        engine_.SetMarkup(markup);
        engine_.SetLinkAnswer(answer);
        engine_.Place("kw", "www.target.com/", {c.rank});
        RankResult plain = Plain("kw", "www.target.com/");
        EXPECT_EQ(plain.outcome, RankOutcome::kFound);
        EXPECT_EQ(plain.rank, c.rank);
        EXPECT_EQ(plain.pages_fetched, 4);
        RankResult paged = Paged("kw", "www.target.com/");
        EXPECT_EQ(paged.outcome, RankOutcome::kFound);
        EXPECT_EQ(paged.rank, c.rank);
        EXPECT_EQ(paged.pages_fetched, c.paged_pages);
        // Every resolution went to the engine's redirector, counted as its request.
        EXPECT_EQ(engine_.RequestCount("/link"), plain.resolutions + paged.resolutions);
        // The plain finder keeps to the per-keyword resolution budget.
        EXPECT_LE(plain.resolutions, kMaxResolutionsPerKeyword);
        resolutions += plain.resolutions + paged.resolutions;
      }
    }
  }
  // At least one combination must have needed the redirector. Without that, the resolution path
  // would go untested.
  EXPECT_GT(resolutions, 0) << "no block named its address only by a redirect link";
}

TEST_F(TodayRankTest, AbsentSiteIsNotFoundOnlyWhenEveryPageWasRead) {
  engine_.SetMarkup(Markup::kToday);
  // With no page failing, an absent site is kNotFound after all four pages, and no page is marked
  // unreadable.
  RankResult paged = Paged("kw", "www.absent.example/");
  EXPECT_EQ(paged.outcome, RankOutcome::kNotFound);
  EXPECT_EQ(paged.pages_fetched, 4);
  EXPECT_FALSE(paged.unreadable);

  // The second page in a markup no reader knows: could not look, never "not found".
  engine_.SetPageMarkup(50, Markup::kUnknown);
  for (bool use_paged : {false, true}) {
    SCOPED_TRACE(use_paged ? "paged" : "plain");
    RankResult r = use_paged ? Paged("kw", "www.absent.example/") : Plain("kw", "www.absent.example/");
    EXPECT_EQ(r.outcome, RankOutcome::kCouldNotLook);
    EXPECT_TRUE(r.unreadable);
    EXPECT_FALSE(r.blocked);
    EXPECT_EQ(r.pages_fetched, use_paged ? 2 : 4);  // the walk ends at the unreadable page
  }
  // A site shown before that page is still found.
  engine_.Place("kw", "www.early.com/", {7});
  EXPECT_EQ(Paged("kw", "www.early.com/").rank, 7);
  EXPECT_EQ(Plain("kw", "www.early.com/").rank, 7);
}

TEST_F(TodayRankTest, TheListShowsAddressesOfEveryRow) {
  engine_.SetMarkup(Markup::kToday);
  engine_.Place("手机", "www.target.com/", {37});
  StringGrid grid(3, 2);
  ScriptedProgress progress;
  auto client = NewHttpClient();
  ListOutcome listed = ListTopResults(GbkText(Gbk("手机")), grid, *client, progress);
  ASSERT_TRUE(listed.complete);
  EXPECT_EQ(engine_.RequestCount("/link"), listed.resolutions);
  // The row for rank 37 holds an address that matches the placed site, so its redirect link was
  // resolved to the real address.
  EXPECT_EQ(MatchSite("www.target.com", grid.Cell(1, 37)), SiteMatch::kYes) << grid.Cell(1, 37);
  // Rows 1 to 100 all need both columns filled. That is two pages of 50, and every row gets an
  // address, not only the target's.
  for (int n = 1; n <= 100; ++n) {
    EXPECT_FALSE(grid.Cell(1, n).empty()) << n;
    EXPECT_FALSE(grid.Cell(2, n).empty()) << n;
  }
  // With markup no reader knows, the list is reported incomplete and unreadable, not as an empty
  // result.
  engine_.SetMarkup(Markup::kUnknown);
  listed = ListTopResults(GbkText(Gbk("手机")), grid, *client, progress);
  EXPECT_FALSE(listed.complete);
  EXPECT_TRUE(listed.unreadable);
}

// A local engine that answers "/link?url=CASE" as CASE says.
class RedirectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = server_.server();
    // Each token matches only one branch. An unknown token falls through to the server's default
    // reply.
    s.Get("/link", [](const httplib::Request& req, httplib::Response& res) {
      std::string c = req.get_param_value("url");
      auto redirect = [&](const std::string& to, int status = 302) {
        res.status = status;
        // An empty target sends no Location header, so "nowhere" is a redirect status that names
        // nowhere.
        if (!to.empty()) res.set_header("Location", to);
      };
      if (c == "302") redirect("http://www.python.org/about/");
      for (int status : {301, 303, 307, 308})
        if (c == std::to_string(status)) redirect("http://www.python.org/" + c, status);
      if (c == "302https") redirect("https://zhuanlan.zhihu.com/p/1?x=1");
      if (c == "meta")
        res.set_content("<html><head><meta http-equiv=\"refresh\" content=\"0;URL='http://"
                        "www.runoob.com/python/'\"></head></html>",
                        "text/html");
      if (c == "404") res.status = 404;
      // "again" points at another redirector link. The resolver takes a single step and does not
      // chase it.
      if (c == "again") redirect("http://www.baidu.com/link?url=302");
      if (c == "javascript") redirect("javascript:alert(1)");
      if (c == "nowhere") redirect("");
      if (c == "plain200") res.set_content("<html>no target</html>", "text/html");
      if (c == "verification")
        res.set_content("<html><head><title>百度安全验证</title></head></html>", "text/html");
      if (c == "captcha") redirect("https://wappass.baidu.com/static/captcha/tuxing.html");
      // The 1.5 s sleep is longer than the 500 ms total limit set below, so this answer always
      // arrives too late.
      if (c == "slow") std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      if (c == "huge")
        res.set_content_provider("text/html", [](size_t, httplib::DataSink& sink) {
          std::string chunk(1 << 16, 'x');
          // The body streams 64 KiB chunks with no end. The resolution must stop on a size or time
          // limit, not by waiting for the body to finish.
          return sink.write(chunk.data(), chunk.size());  // until the client hangs up
        });
    });
    server_.Start();
    // Links that name the engine's host are sent to this local server.
    config::SetSearchHost(server_.HostPort());
  }
  void TearDown() override {
    server_.Stop();
    config::ResetForTesting();
  }
  testing::TestServer server_;
};

TEST_F(RedirectorTest, ReadsTheAnswerNeverTheTarget) {
  struct Case {
    const char* token;
    ResolveOutcome outcome;
    const char* address;
  } cases[] = {
      {"302", ResolveOutcome::kResolved, "http://www.python.org/about/"},
      {"302https", ResolveOutcome::kResolved, "https://zhuanlan.zhihu.com/p/1?x=1"},
      {"301", ResolveOutcome::kResolved, "http://www.python.org/301"},
      {"303", ResolveOutcome::kResolved, "http://www.python.org/303"},
      {"307", ResolveOutcome::kResolved, "http://www.python.org/307"},
      {"308", ResolveOutcome::kResolved, "http://www.python.org/308"},
      {"meta", ResolveOutcome::kResolved, "http://www.runoob.com/python/"},
      {"404", ResolveOutcome::kUnresolved, ""},
      {"again", ResolveOutcome::kUnresolved, ""},  // a redirect to another redirect
      {"javascript", ResolveOutcome::kUnresolved, ""},
      {"nowhere", ResolveOutcome::kUnresolved, ""},
      {"plain200", ResolveOutcome::kUnresolved, ""},
      {"verification", ResolveOutcome::kVerification, ""},
      {"captcha", ResolveOutcome::kVerification, ""},
      {"slow", ResolveOutcome::kUnresolved, ""},
      {"huge", ResolveOutcome::kUnresolved, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    auto client = NewHttpClient();
    HttpLimits limits;
    limits.total = std::chrono::milliseconds(500);  // "slow" answers after 1.5 s
    client->SetLimits(limits);
    EngineLinkResolver resolver(*client);
    // The link names the engine's host; the question goes to the configured search host.
    auto start = std::chrono::steady_clock::now();
    ResolvedLink link = resolver.Resolve(std::string("http://www.baidu.com/link?url=") + c.token);
    EXPECT_EQ(link.outcome, c.outcome);
    EXPECT_EQ(link.address, c.address);
    // Each resolution costs exactly one request, whatever its outcome, including a timeout or an
    // oversized body.
    EXPECT_EQ(resolver.requests(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // The client's own body limit is back after the resolution.
    EXPECT_EQ(client->max_body_bytes(), 64u << 20);
  }
}

TEST_F(RedirectorTest, BoundedPerKeywordAndOnlyForRedirectLinks) {
  auto client = NewHttpClient();
  // A budget of 2: the third call is refused as kUnresolved without sending a request.
  EngineLinkResolver resolver(*client, 2);
  EXPECT_EQ(resolver.Resolve("http://www.baidu.com/link?url=302").outcome,
            ResolveOutcome::kResolved);
  // A relative "/link?" counts as the engine's own link and is sent to the configured host.
  EXPECT_EQ(resolver.Resolve("/link?url=302").outcome, ResolveOutcome::kResolved);
  EXPECT_EQ(resolver.Resolve("http://www.baidu.com/link?url=302").outcome,
            ResolveOutcome::kUnresolved);  // spent
  EXPECT_EQ(resolver.requests(), 2);
  EngineLinkResolver other(*client);
  // A foreign host, a non-HTTP scheme, "/link" without a query, and an empty string are not
  // redirector links, so none of them spends a request.
  for (const char* link : {"http://www.python.org/", "ftp://x/link?url=302", "/link", ""})
    EXPECT_EQ(other.Resolve(link).outcome, ResolveOutcome::kUnresolved) << link;
  EXPECT_EQ(other.requests(), 0);
}

// Only the engine's hosts have its redirector: the configured search host and the
// engine's own names. A "/link?" anywhere else is an ordinary address, never asked about.
TEST_F(RedirectorTest, ARedirectLinkIsTheEnginesOnlyOnItsHosts) {
  struct Case {
    std::string link;
    bool engine;
  } cases[] = {
      {"http://" + server_.HostPort() + "/link?url=302", true},
      {"https://WWW.BAIDU.COM/link?url=302", true},
      {"http://baidu.com/link?url=302", true},
      {"http://www.baidu.com:80/link?url=302", true},
      {"/link?url=302", true},
      {"http://evil.example/link?url=302", false},
      {"http://www.baidu.com.evil.example/link?url=302", false},
      {"http://www.baidu.com@evil.example/link?url=302", false},
      {"http://www.baidu.com:8080/link?url=302", false},
      {"http://127.0.0.1:1/link?url=302", false},
      {"http://evil.example?x=/link?url=302", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    EXPECT_EQ(IsRedirectLink(c.link), c.engine);
    auto client = NewHttpClient();
    EngineLinkResolver resolver(*client);
    ResolvedLink link = resolver.Resolve(c.link);
    // An engine link reaches the "302" token of the local server, so it resolves. Every other link
    // is refused before any request is sent.
    EXPECT_EQ(link.outcome, c.engine ? ResolveOutcome::kResolved : ResolveOutcome::kUnresolved);
    EXPECT_EQ(resolver.requests(), c.engine ? 1 : 0);
  }
}

}  // namespace
}  // namespace seo5
