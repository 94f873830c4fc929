// The top-results lister against the sandbox search engine, and the agreement of the
// lister and both finders on every result of a keyword.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "scripted_progress.h"
#include "search/fetch.h"
#include "search/lister.h"
#include "search/result_page.h"
#include "search_fixture.h"
#include "slow_peers.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

using sandbox::DateForm;
using sandbox::Fault;
using testing::ScriptedProgress;
using testing::SearchEngineTest;

class ListerTest : public SearchEngineTest {
 protected:
  bool List(const std::string& keyword_utf8, StringGrid& grid) {
    auto client = NewHttpClient();
    return ListTopResults(GbkText(Gbk(keyword_utf8)), grid, *client, progress_).complete;
  }
  ScriptedProgress progress_;
};

TEST_F(ListerTest, ListsOneHundredNumberedResults) {
  engine_.Place("手机", "www.wide.com/", {3}, {DateForm::kFullDate, 3});
  engine_.Place("手机", "m.site.cn/", {60}, {DateForm::kHours, 1});
  StringGrid grid(4, 10);
  grid.SetCell(0, 0, "caption");
  grid.SetCell(3, 5, "untouched");
  EXPECT_TRUE(List("手机", grid));
  ASSERT_EQ(grid.RowCount(), 101);
  EXPECT_EQ(grid.Cell(0, 0), "caption");
  EXPECT_EQ(grid.Cell(3, 5), "untouched");
  for (int n = 1; n <= 100; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(grid.Cell(0, n), std::to_string(n));
    EXPECT_FALSE(grid.Cell(1, n).empty());
    EXPECT_NE(grid.Cell(2, n).find(Gbk("手机")), std::string::npos);  // highlight removed
    EXPECT_EQ(grid.Cell(2, n).find('<'), std::string::npos);
  }
  EXPECT_EQ(grid.Cell(1, 3), "www.wide.com/");  // blanks before the date trimmed
  EXPECT_EQ(grid.Cell(1, 60), "m.site.cn/");    // the hour form is listed too
  EXPECT_EQ(progress_.reports, 2);
}

// Stopped after the first page: the walk ends there, and the grid is left as it was (a
// half-listed grid would read as the engine's answer).
TEST_F(ListerTest, StopEndsTheWalkAndLeavesTheGrid) {
  StringGrid grid(3, 5);
  grid.SetCell(1, 1, "before");
  progress_.on_report = [&] { progress_.flag.Stop(); };
  EXPECT_FALSE(List("kw", grid));
  EXPECT_EQ(engine_.RequestCount("/s"), 1);
  EXPECT_EQ(progress_.reports, 1);
  EXPECT_EQ(grid.RowCount(), 5);
  EXPECT_EQ(grid.Cell(1, 1), "before");
}

// An engine that sends its headers and then nothing: a stop ends the request in flight,
// long before any time-out of the client would (here none would for ten minutes).
TEST_F(ListerTest, StopEndsARequestThatTheEngineHolds) {
  auto client = NewHttpClient();
  client->SetLimits(
      {std::chrono::seconds(10), std::chrono::minutes(10), std::chrono::minutes(10), 1});
  StringGrid grid(3, 2);
  std::future<bool> listed;
  // Declared after the future, so that it goes first and lets a request go that a stop
  // failed to end.
  testing::SlowServer stalled("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n", "",
                              std::chrono::milliseconds(0));
  config::SetSearchHost("127.0.0.1:" + std::to_string(stalled.port()));
  listed = std::async(std::launch::async,
                      [&] { return ListTopResults(GbkText("kw"), grid, *client, progress_).complete; });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto stopped_at = std::chrono::steady_clock::now();
  progress_.flag.Stop();
  // Its own deadline: should the stop not work, the server's end lets the request go.
  ASSERT_EQ(listed.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  auto took = std::chrono::steady_clock::now() - stopped_at;
  EXPECT_FALSE(listed.get());
  EXPECT_LT(took, std::chrono::seconds(10));
  EXPECT_EQ(client->last_failure(), HttpFailure::kStopped);
  EXPECT_EQ(grid.RowCount(), 2);
}

TEST_F(ListerTest, TitleKeepsItsSurroundingCharacters) {
  StringGrid grid(3, 2);
  EXPECT_TRUE(List("kw", grid));
  // Titles are "WORD KEYWORD WORD": the blanks around the highlighted keyword stay.
  EXPECT_NE(grid.Cell(2, 1).find(" kw "), std::string::npos) << grid.Cell(2, 1);
}

TEST_F(ListerTest, KeywordWithoutResultsGivesNumberedEmptyRows) {
  StringGrid grid(3, 150);
  grid.SetCell(1, 7, "stale");
  grid.SetCell(2, 120, "stale");
  EXPECT_TRUE(List("noresults", grid));
  ASSERT_EQ(grid.RowCount(), 101);
  for (int n = 1; n <= 100; ++n) {
    EXPECT_EQ(grid.Cell(0, n), std::to_string(n));
    EXPECT_EQ(grid.Cell(1, n), "");
    EXPECT_EQ(grid.Cell(2, n), "");
  }
}

TEST_F(ListerTest, SecondPageFailureIsReportedAndLeavesItsRowsEmpty) {
  engine_.SetPageFault(50, Fault{500, false, false});
  StringGrid grid(3, 2);
  EXPECT_FALSE(List("kw", grid));
  ASSERT_EQ(grid.RowCount(), 101);
  EXPECT_FALSE(grid.Cell(1, 50).empty());
  EXPECT_EQ(grid.Cell(1, 51), "");
  EXPECT_EQ(grid.Cell(0, 51), "51");
}

TEST_F(ListerTest, VerificationPageIsNotAnEmptyList) {
  engine_.SetFault(Fault{0, false, true});
  StringGrid grid(3, 2);
  EXPECT_FALSE(List("kw", grid));
  EXPECT_EQ(grid.RowCount(), 101);
  EXPECT_EQ(grid.Cell(1, 1), "");
}

TEST_F(ListerTest, ShortListIsComplete) {
  engine_.SetResultCount("few", 30);
  StringGrid grid(3, 2);
  EXPECT_TRUE(List("few", grid));
  EXPECT_FALSE(grid.Cell(1, 30).empty());
  EXPECT_EQ(grid.Cell(1, 31), "");
}

TEST_F(ListerTest, SendsTheListerUrlsAndChainsReferers) {
  StringGrid grid(3, 2);
  List("a+b c", grid);
  std::vector<sandbox::SeenRequest> seen = engine_.Requests("/s");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, "/s?wd=a%2Bb+c&rn=50&pn=0&ie=utf-8&usm=4");
  EXPECT_EQ(seen[1].target, "/s?wd=a%2Bb+c&rn=50&pn=50&ie=utf-8&usm=4");
  EXPECT_FALSE(seen[0].HasHeader("Referer"));
  EXPECT_TRUE(seen[1].HasHeader("Referer"));  // exact bytes: search_wire_test.cpp
  EXPECT_EQ(seen[1].Header("User-Agent"), kSearchUserAgent);
}

// The markup must read the same under both cleanings and all three patterns: every one
// of the first 200 generated results is found at its own number by both finders'
// search steps, and the lister names the same sites for 1..100.
TEST_F(ListerTest, ListerAndBothFindersAgreeOnEveryResult) {
  const std::string keyword = Gbk("北京 旅游");
  auto client = NewHttpClient();
  StringGrid grid(3, 2);
  ASSERT_TRUE(ListTopResults(GbkText(keyword), grid, *client, progress_));

  std::vector<std::optional<std::string>> bodies;
  for (int p = 0; p < kRankPages; ++p) {
    bodies.push_back(FetchedBody(FetchPageChecked(
        *client,
        "http://" + engine_.SearchHost() +
            "/s?wd=%E5%8C%97%E4%BA%AC+%E6%97%85%E6%B8%B8&pn=" + std::to_string(50 * p) + "&rn=50",
        "")));
    ASSERT_TRUE(bodies.back().has_value());
  }
  for (int n = 1; n <= 200; ++n) {
    SCOPED_TRACE(n);
    int page = (n - 1) / 50;
    std::string site = engine_.SiteAt("北京 旅游", n);
    if (n <= 100) {
      EXPECT_EQ(grid.Cell(1, n), site);
    }
    ResultPage seen = ReadResultPage(bodies[page], page, true);
    ASSERT_TRUE(seen.seen);
    EXPECT_EQ(FindRankOnPage(seen.text, page, site), n);
    RankResult plain = FindRankInPages(bodies, site);
    EXPECT_EQ(plain.outcome, RankOutcome::kFound);
    EXPECT_EQ(plain.rank, n);
  }
}

}  // namespace
}  // namespace seo5
