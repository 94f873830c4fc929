// Both site rank finders against the sandbox search engine over real sockets: what they
// find, how many pages they fetch, what goes on the wire, and how failures come back.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/pcre2/pcre2_pattern.h"
#include "scripted_progress.h"
#include "search/fetch.h"
#include "search/rank.h"
#include "search_fixture.h"
#include "test_server.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

using sandbox::DateForm;
using sandbox::Fault;
using sandbox::ResultLook;
using testing::ScriptedProgress;
using testing::SearchEngineTest;

constexpr RankOutcome kFound = RankOutcome::kFound;
constexpr RankOutcome kNotFound = RankOutcome::kNotFound;
constexpr RankOutcome kCouldNotLook = RankOutcome::kCouldNotLook;

struct Expect {
  int rank;
  RankOutcome outcome;
  int pages;
};

struct RankCase {
  const char* name;
  const char* keyword;  // UTF-8
  const char* placed;   // site shown by the engine
  std::vector<int> ranks;
  ResultLook look;
  const char* asked;  // site text passed to the finders
  Expect plain;       // FindSiteRank
  Expect paged;       // FindSiteRankPaged
};

// The case's name in test output instead of its bytes.
void PrintTo(const RankCase& c, std::ostream* os) { *os << c.name; }

const RankCase kRankCases[] = {
    {"rank37",
     "北京旅游",
     "www.target.com/",
     {37},
     {},
     "www.target.com/",
     {37, kFound, 4},
     {37, kFound, 1}},
    {"rank120",
     "上海 酒店",
     "www.target.com/",
     {120},
     {},
     "www.target.com/",
     {120, kFound, 4},
     {120, kFound, 3}},
    {"shownTwice",
     "twice",
     "www.target.com/",
     {8, 15},
     {},
     "www.target.com/",
     {8, kFound, 4},
     {8, kFound, 1}},
    {"lastOfPage4",
     "edge",
     "www.target.com/",
     {200},
     {},
     "www.target.com/",
     {200, kFound, 4},
     {200, kFound, 4}},
    {"beyond200",
     "深圳",
     "www.target.com/",
     {201, 250},
     {},
     "www.target.com/",
     {0, kNotFound, 4},
     {0, kNotFound, 4}},
    {"blanksBeforeDate",
     "blanks",
     "www.target.com/",
     {20},
     {DateForm::kFullDate, 4},
     "www.target.com/",
     {20, kFound, 4},
     {20, kFound, 1}},
    {"letterCase",
     "case",
     "www.Target.com/",
     {5},
     {},
     "www.target.com/",
     {0, kNotFound, 4},
     {0, kNotFound, 4}},
    {"withoutWww",
     "www",
     "www.target.com/",
     {5},
     {},
     "target.com/",
     {0, kNotFound, 4},
     {0, kNotFound, 4}},
    {"hourForm",
     "小时",
     "www.target.com/",
     {30},
     {DateForm::kHours, 1},
     "www.target.com/",
     {0, kNotFound, 4},
     {30, kFound, 1}},
    {"siteWithTrailingBlank",
     "trail",
     "www.target.com/",
     {37},
     {},
     "www.target.com/ ",
     {37, kFound, 4},
     {0, kNotFound, 4}},
    {"siteWithLeadingBlank",
     "lead",
     "www.target.com/",
     {60},
     {},
     " www.target.com/",
     {60, kFound, 4},
     {0, kNotFound, 4}},
    {"emptySite", "empty", "www.target.com/", {1}, {}, "", {0, kNotFound, 4}, {0, kNotFound, 4}},
    // Placements carried by the keyword itself, as outside tests use them.
    {"keywordCarriesPlacement",
     "旅游 @www.self.com/#120",
     "",
     {},
     {},
     "www.self.com/",
     {120, kFound, 4},
     {120, kFound, 3}},
    {"keywordCarriesHourForm",
     "旅游 @www.self.com/#70#hours",
     "",
     {},
     {},
     "www.self.com/",
     {0, kNotFound, 4},
     {70, kFound, 2}},
    {"keywordWithoutResults",
     "noresults here",
     "www.target.com/",
     {},
     {},
     "www.target.com/",
     {0, kNotFound, 4},
     {0, kNotFound, 4}},
};

class RankFinderTest : public SearchEngineTest, public ::testing::WithParamInterface<RankCase> {};

TEST_P(RankFinderTest, FindsWhatEachFinderShouldSee) {
  const RankCase& c = GetParam();
  if (!c.ranks.empty()) engine_.Place(c.keyword, c.placed, c.ranks, c.look);

  auto client = NewHttpClient();
  RankResult plain = FindSiteRank(GbkText(Gbk(c.keyword)), GbkText(c.asked), *client);
  EXPECT_EQ(plain.rank, c.plain.rank);
  EXPECT_EQ(plain.outcome, c.plain.outcome);
  EXPECT_EQ(plain.Text(), std::to_string(c.plain.rank));
  EXPECT_EQ(engine_.RequestCount("/s"), c.plain.pages);
  EXPECT_EQ(plain.pages_fetched, c.plain.pages);

  ScriptedProgress progress;
  RankResult paged = FindSiteRankPaged(GbkText(Gbk(c.keyword)), GbkText(c.asked), progress);
  EXPECT_EQ(paged.rank, c.paged.rank);
  EXPECT_EQ(paged.outcome, c.paged.outcome);
  EXPECT_EQ(engine_.RequestCount("/s") - c.plain.pages, c.paged.pages);
  EXPECT_EQ(paged.pages_fetched, c.paged.pages);
  EXPECT_EQ(progress.reports, c.paged.pages);  // once after each page
}

INSTANTIATE_TEST_SUITE_P(Cases, RankFinderTest, ::testing::ValuesIn(kRankCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Faults on the engine's side: what each finder may still conclude.
struct FaultCase {
  const char* name;
  std::vector<int> ranks;  // where www.target.com/ stands (none: absent)
  int faulty_pn;           // -1: every request
  Fault fault;
  int result_count;  // 0: the keyword's default
  Expect plain;
  Expect paged;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

const FaultCase kFaultCases[] = {
    // A verification page ends the walk: later pages could not change the outcome.
    {"verificationPage",
     {5},
     -1,
     {0, false, true},
     0,
     {0, kCouldNotLook, 1},
     {0, kCouldNotLook, 1}},
    {"serverError", {5}, -1, {500, false, false}, 0, {0, kCouldNotLook, 4}, {0, kCouldNotLook, 4}},
    // So does a redirect to it: the engine blocks either way.
    {"redirectToVerification",
     {5},
     -1,
     {302, false, false},
     0,
     {0, kCouldNotLook, 1},
     {0, kCouldNotLook, 1}},
    {"droppedConnections",
     {5},
     -1,
     {0, true, false},
     0,
     {0, kCouldNotLook, 4},
     {0, kCouldNotLook, 4}},
    {"page3FailsAfterFoundOnPage1",
     {10},
     100,
     {503, false, false},
     0,
     {10, kFound, 4},
     {10, kFound, 1}},
    {"page3DroppedAfterFoundOnPage1",
     {10},
     100,
     {0, true, false},
     0,
     {10, kFound, 4},
     {10, kFound, 1}},
    {"page2FailsNotFound",
     {},
     50,
     {502, false, false},
     0,
     {0, kCouldNotLook, 4},
     {0, kCouldNotLook, 4}},
    {"page2VerificationNotFound",
     {},
     50,
     {0, false, true},
     0,
     {0, kCouldNotLook, 2},
     {0, kCouldNotLook, 2}},
    {"page2VerificationFoundOnPage1",
     {10},
     50,
     {0, false, true},
     0,
     {10, kFound, 2},
     {10, kFound, 1}},
    {"page2FailsFoundOnPage3",
     {120},
     50,
     {500, false, false},
     0,
     {0, kCouldNotLook, 4},
     {0, kCouldNotLook, 3}},
    // 30 results: pages 2 to 4 could hold nothing, so their failure hides nothing.
    {"shortListLaterPagesFail",
     {},
     50,
     {500, false, false},
     30,
     {0, kNotFound, 4},
     {0, kNotFound, 4}},
};

class RankFaultTest : public SearchEngineTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(RankFaultTest, NeverReportsAnUnmeasuredRank) {
  const FaultCase& c = GetParam();
  const char* keyword = "fault";
  if (c.result_count > 0) engine_.SetResultCount(keyword, c.result_count);
  if (!c.ranks.empty()) engine_.Place(keyword, "www.target.com/", c.ranks);
  if (c.faulty_pn < 0) {
    engine_.SetFault(c.fault);
  } else {
    engine_.SetPageFault(c.faulty_pn, c.fault);
  }

  // The sandbox engine redirects to its verification page for a 3xx fault.
  const bool blocking = c.fault.verification || (c.fault.status >= 300 && c.fault.status < 400);
  auto client = NewHttpClient();
  RankResult plain = FindSiteRank(GbkText(Gbk(keyword)), GbkText("www.target.com/"), *client);
  EXPECT_EQ(plain.rank, c.plain.rank);
  EXPECT_EQ(plain.outcome, c.plain.outcome);
  EXPECT_EQ(engine_.RequestCount("/s"), c.plain.pages);
  EXPECT_EQ(plain.blocked, blocking && plain.pages_fetched > c.faulty_pn / 50);

  ScriptedProgress progress;
  RankResult paged = FindSiteRankPaged(GbkText(Gbk(keyword)), GbkText("www.target.com/"), progress);
  EXPECT_EQ(paged.rank, c.paged.rank);
  EXPECT_EQ(paged.outcome, c.paged.outcome);
  EXPECT_EQ(engine_.RequestCount("/s") - c.plain.pages, c.paged.pages);
  EXPECT_EQ(paged.Text(), std::to_string(c.paged.rank));
  EXPECT_EQ(paged.blocked, blocking && paged.pages_fetched > c.faulty_pn / 50);
}

INSTANTIATE_TEST_SUITE_P(Cases, RankFaultTest, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RankWithoutNetwork, BothFindersAttemptFourFetchesAndCouldNotLook) {
  int closed_port;
  {
    testing::TestServer gone;
    gone.Start();
    closed_port = gone.port();
  }
  config::SetSearchHost("127.0.0.1:" + std::to_string(closed_port));
  auto client = NewHttpClient();
  RankResult plain = FindSiteRank(GbkText(Gbk("北京")), GbkText("www.target.com/"), *client);
  EXPECT_EQ(plain.outcome, kCouldNotLook);
  EXPECT_EQ(plain.Text(), "0");
  EXPECT_EQ(plain.pages_fetched, 4);
  EXPECT_FALSE(plain.measured());

  ScriptedProgress progress;
  RankResult paged = FindSiteRankPaged(GbkText(Gbk("北京")), GbkText("www.target.com/"), progress);
  EXPECT_EQ(paged.outcome, kCouldNotLook);
  EXPECT_EQ(paged.Text(), "0");
  EXPECT_EQ(paged.pages_fetched, 4);
  EXPECT_EQ(progress.reports, 4);
  config::ResetForTesting();
}

// A stop after the first page ends the paged walk; what it saw is no measured rank.
using RankStopTest = SearchEngineTest;

TEST_F(RankStopTest, StopEndsThePagedWalkAsCouldNotLook) {
  ScriptedProgress progress;
  progress.on_report = [&] { progress.flag.Stop(); };
  RankResult paged = FindSiteRankPaged(GbkText(Gbk("北京")), GbkText("www.absent.com/"), progress);
  EXPECT_EQ(paged.outcome, kCouldNotLook);
  EXPECT_EQ(paged.pages_fetched, 1);
  EXPECT_EQ(progress.reports, 1);
  EXPECT_EQ(engine_.RequestCount("/s"), 1);
}

// When the page search gives up (here: a budget of zero length), neither finder names a
// rank, not even for a site the engine shows on its first page, and the paged finder
// stops after that page: no later page could give a measured rank. The cost of real
// hostile pages is tested in result_page_test.cpp.
using RankGiveUpTest = SearchEngineTest;

TEST_F(RankGiveUpTest, APageSearchThatGivesUpIsCouldNotLook) {
  engine_.Place("kw", "www.target.com/", {7});
  const auto saved_budget = pcre2::DefaultBudget();
  pcre2::SetDefaultBudget(std::chrono::milliseconds(0));

  auto client = NewHttpClient();
  RankResult plain = FindSiteRank(GbkText("kw"), GbkText("www.target.com/"), *client);
  EXPECT_EQ(plain.outcome, kCouldNotLook);
  EXPECT_EQ(plain.Text(), "0");
  EXPECT_EQ(plain.pages_fetched, 4);

  ScriptedProgress progress;
  RankResult paged = FindSiteRankPaged(GbkText("kw"), GbkText("www.target.com/"), progress);
  EXPECT_EQ(paged.outcome, kCouldNotLook);
  EXPECT_EQ(paged.Text(), "0");
  EXPECT_EQ(paged.pages_fetched, 1);
  EXPECT_EQ(engine_.RequestCount("/s"), 5);

  pcre2::SetDefaultBudget(saved_budget);
  RankResult again = FindSiteRankPaged(GbkText("kw"), GbkText("www.target.com/"), progress);
  EXPECT_EQ(again.outcome, kFound);
  EXPECT_EQ(again.rank, 7);
}

using RankThreadsTest = SearchEngineTest;

// Batch workers run FindSiteRank on their own threads, each with its own client.
TEST_F(RankThreadsTest, ConcurrentCallsAreIndependent) {
  constexpr int kWorkers = 4;
  for (int w = 0; w < kWorkers; ++w)
    engine_.Place("kw" + std::to_string(w), "www.target.com/", {10 * w + 7});
  std::vector<RankResult> results(kWorkers);
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([w, &results] {
      auto client = NewHttpClient();
      results[w] = FindSiteRank(GbkText("kw" + std::to_string(w)), GbkText("www.target.com/"), *client);
    });
  }
  for (auto& t : workers) t.join();
  for (int w = 0; w < kWorkers; ++w) {
    EXPECT_EQ(results[w].outcome, kFound);
    EXPECT_EQ(results[w].rank, 10 * w + 7);
  }
  EXPECT_EQ(engine_.RequestCount("/s"), 4 * kWorkers);
}

using RankWireTest = SearchEngineTest;

const char kEncodedKeyword[] = "%E5%8C%97%E4%BA%AC+%E6%97%85%E6%B8%B8";  // "北京 旅游"

TEST_F(RankWireTest, FindSiteRankSendsFourFixedUrlsWithTheHomeAsReferer) {
  auto client = NewHttpClient();
  FindSiteRank(GbkText(Gbk("北京 旅游")), GbkText("www.target.com/"), *client);
  std::vector<sandbox::SeenRequest> seen = engine_.Requests("/s");
  ASSERT_EQ(seen.size(), 4u);
  const char* tails[] = {"&pn=0&rn=50&ie=utf-8&usm=2", "&pn=50&rn=50&ie=utf-8&usm=2",
                         "&pn=100&rn=50&ie=utf-8&usm=2", "&pn=150&rn=50&ie=utf-8&usm=2"};
  for (int p = 0; p < 4; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(seen[p].target, std::string("/s?wd=") + kEncodedKeyword + tails[p]);
    EXPECT_EQ(seen[p].Header("Referer"), "http://" + engine_.SearchHost() + "/");
    EXPECT_EQ(seen[p].Header("User-Agent"), kSearchUserAgent);
  }
  // The client keeps the engine's cookie for the rest of the operation.
  EXPECT_FALSE(seen[0].HasHeader("Cookie"));
  EXPECT_NE(seen[1].Header("Cookie").find("BAIDUID="), std::string::npos);
}

// Exact header bytes are checked against a raw server in search_wire_test.cpp; the
// engine sees header values percent-decoded.
TEST_F(RankWireTest, FindSiteRankPagedFetchesPagesInOrderAndChainsReferers) {
  ScriptedProgress progress;
  FindSiteRankPaged(GbkText(Gbk("北京 旅游")), GbkText("www.absent.com/"), progress);
  std::vector<sandbox::SeenRequest> seen = engine_.Requests("/s");
  ASSERT_EQ(seen.size(), 4u);
  for (int p = 0; p < 4; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(seen[p].target, std::string("/s?wd=") + kEncodedKeyword +
                                  "&rn=50&pn=" + std::to_string(50 * p) + "&ie=utf-8&usm=4");
    EXPECT_EQ(seen[p].HasHeader("Referer"), p > 0);
    if (p > 0) {
      EXPECT_NE(seen[p].Header("Referer").find("&pn=" + std::to_string(50 * (p - 1)) + "&"),
                std::string::npos);
    }
    EXPECT_EQ(seen[p].Header("User-Agent"), kSearchUserAgent);
  }
}

TEST_F(RankWireTest, EachCallStartsWithoutCookies) {
  ScriptedProgress progress;
  FindSiteRankPaged(GbkText(Gbk("kw")), GbkText("www.absent.com/"), progress);
  FindSiteRankPaged(GbkText(Gbk("kw")), GbkText("www.absent.com/"), progress);
  std::vector<sandbox::SeenRequest> seen = engine_.Requests("/s");
  ASSERT_EQ(seen.size(), 8u);
  EXPECT_FALSE(seen[4].HasHeader("Cookie"));
  EXPECT_TRUE(seen[5].HasHeader("Cookie"));
}

TEST_F(RankWireTest, FetchPageFailsOnRedirectAndErrorStatus) {
  auto client = NewHttpClient();
  std::string url = "http://" + engine_.SearchHost() + "/s?wd=x&pn=0&rn=50";
  EXPECT_FALSE(FetchPageChecked(*client, url, "").value_or("").empty());
  for (int status : {302, 404, 500}) {
    engine_.SetFault({status, false, false});
    Result<std::string> page = FetchPageChecked(*client, url, "");
    EXPECT_EQ(page.status().code(), Status::Code::kCouldNotRead) << status;
  }
}

}  // namespace
}  // namespace seo5
