// The real rank finders and lister against the sandbox engine serving today's markup, a
// mix of today's and the classic one, and a markup no reader knows, over real sockets:
// the same keyword and site give the same rank whatever the markup, over several pages,
// and rows of a list carry the address and title of their result; a page nobody can
// read is "could not look", never "not found".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/http_client.h"
#include "platform/progress.h"
#include "platform/stop.h"
#include "search/lister.h"
#include "search/rank.h"
#include "search_fixture.h"
#include "text/gbk.h"
#include "text/string_grid.h"
#include "today_pages.h"

namespace seo5 {
namespace {

using sandbox::Markup;
using sandbox::MarkupName;
using sandbox::TodayBlock;
using sandbox::TodayBlockOf;

RankResult Paged(const std::string& keyword, const std::string& site) {
  StopFlag never;
  FlagProgress progress(never);
  return FindSiteRankPaged(GbkText(Gbk(keyword)), GbkText(Gbk(site)), progress);
}

RankResult FourPages(const std::string& keyword, const std::string& site) {
  auto client = NewHttpClient();
  return FindSiteRank(GbkText(Gbk(keyword)), GbkText(Gbk(site)), *client);
}

ListOutcome List(const std::string& keyword, StringGrid& grid) {
  StopFlag never;
  FlagProgress progress(never);
  auto client = NewHttpClient();
  return ListTopResults(GbkText(Gbk(keyword)), grid, *client, progress);
}

// "www.a.cn" of "www.a.cn/x/y", "http://www.a.cn/x" or "WWW.A.CN".
std::string HostOf(std::string address) {
  size_t scheme = address.find("://");
  if (scheme != std::string::npos) address = address.substr(scheme + 3);
  address = address.substr(0, address.find('/'));
  for (char& c : address) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return address;
}

class TodayMarkupSearchTest : public testing::SearchEngineTest,
                              public ::testing::WithParamInterface<Markup> {};

TEST_P(TodayMarkupSearchTest, BothFindersGiveTheRanksOfTheClassicPages) {
  struct Case {
    const char* site;
    std::vector<int> placed;
    RankOutcome outcome;
    int rank;
    int pages;  // fetched by the walking finder
  } cases[] = {
      {"www.today-a.com/", {3}, RankOutcome::kFound, 3, 1},
      {"www.today-b.com", {37, 120}, RankOutcome::kFound, 37, 1},
      {"shop.today-c.cn/path", {51}, RankOutcome::kFound, 51, 2},
      {"www.today-d.com/", {120}, RankOutcome::kFound, 120, 3},
      {"www.today-e.org/", {199}, RankOutcome::kFound, 199, 4},
      {"www.today-f.net/", {201}, RankOutcome::kNotFound, 0, 4},
  };
  engine_.SetMarkup(GetParam());
  int n = 0;
  for (const Case& c : cases) {
    std::string keyword = "today case " + std::to_string(++n);
    SCOPED_TRACE(keyword + " " + c.site + " in " + MarkupName(GetParam()));
    engine_.Place(keyword, c.site, c.placed);
    RankResult paged = Paged(keyword, c.site);
    EXPECT_EQ(paged.outcome, c.outcome);
    EXPECT_EQ(paged.rank, c.rank);
    EXPECT_EQ(paged.pages_fetched, c.pages);
    EXPECT_FALSE(paged.unreadable);
    RankResult four = FourPages(keyword, c.site);
    EXPECT_EQ(four.outcome, c.outcome);
    EXPECT_EQ(four.rank, c.rank);
    EXPECT_FALSE(four.unreadable);
  }
  // The engine's own no-results page is read as such: a measured "not found".
  RankResult none = Paged("nores today", "www.today-a.com/");
  EXPECT_EQ(none.outcome, RankOutcome::kNotFound);
  EXPECT_EQ(FourPages("nores today", "www.today-a.com/").outcome, RankOutcome::kNotFound);
}

TEST_P(TodayMarkupSearchTest, ListRowsCarryTheAddressAndTitleOfTheirResult) {
  engine_.SetMarkup(GetParam());
  const std::string keyword = "手机";
  StringGrid grid(3, 2);
  ListOutcome listed = List(keyword, grid);
  ASSERT_TRUE(listed.complete);
  ASSERT_EQ(grid.RowCount(), 101);
  for (int n = 1; n <= 100; ++n) {
    SCOPED_TRACE("row " + std::to_string(n));
    const std::string site = engine_.SiteAt(keyword, n);
    std::string address = GbkToUtf8(grid.Cell(1, n));
    std::string title = GbkToUtf8(grid.Cell(2, n));
    EXPECT_EQ(grid.Cell(0, n), std::to_string(n));
    EXPECT_EQ(HostOf(address), HostOf(site)) << address;
    EXPECT_NE(title.find(keyword), std::string::npos) << title;
    EXPECT_EQ(title.find('<'), std::string::npos) << title;
    EXPECT_EQ(title.find("&amp;"), std::string::npos) << title;
    bool today = sandbox::MarkupOfPage(GetParam(), keyword, (n - 1) / 50 * 50) == Markup::kToday;
    if (!today || TodayBlockOf(keyword, n) == TodayBlock::kAddress) {
      EXPECT_EQ(address, site);
    }
  }
  // Resolutions only where a row names no address of its own: a source name, the news
  // card without a data-url, the AI answer card.
  int unnamed = 0;
  for (int n = 1; n <= 100; ++n) {
    if (sandbox::MarkupOfPage(GetParam(), keyword, (n - 1) / 50 * 50) != Markup::kToday) continue;
    TodayBlock kind = TodayBlockOf(keyword, n);
    if (kind == TodayBlock::kSourceName || kind == TodayBlock::kAnswer ||
        (kind == TodayBlock::kCard && !sandbox::CardHasDataUrl(keyword, n)))
      ++unnamed;
  }
  EXPECT_EQ(listed.resolutions, unnamed);
  EXPECT_EQ(engine_.RequestCount("/link"), unnamed);
}

INSTANTIATE_TEST_SUITE_P(Markups, TodayMarkupSearchTest,
                         ::testing::Values(Markup::kClassic, Markup::kToday, Markup::kMixed),
                         [](const auto& info) { return std::string(MarkupName(info.param)); });

class UnknownMarkupSearchTest : public testing::SearchEngineTest {};

TEST_F(UnknownMarkupSearchTest, APageNoReaderKnowsIsCouldNotLookEverywhere) {
  engine_.Place("unread", "www.unread.com/", {3});
  engine_.SetKeywordMarkup("unread", Markup::kUnknown);
  for (const RankResult& r : {Paged("unread", "www.unread.com/"),
                              FourPages("unread", "www.unread.com/")}) {
    EXPECT_EQ(r.outcome, RankOutcome::kCouldNotLook);
    EXPECT_TRUE(r.unreadable);
  }
  StringGrid grid(3, 2);
  ListOutcome listed = List("unread", grid);
  EXPECT_FALSE(listed.complete);
  EXPECT_TRUE(listed.unreadable);
  // A keyword the engine serves readably is unaffected.
  engine_.Place("read", "www.unread.com/", {3});
  EXPECT_EQ(Paged("read", "www.unread.com/").rank, 3);
}

TEST_F(UnknownMarkupSearchTest, ALaterPageNoReaderKnowsAfterPagesWithoutTheSiteIsCouldNotLook) {
  // Page 1 in today's markup and without the site, page 2 unknown: the site might have
  // been there.
  engine_.SetMarkup(Markup::kToday);
  engine_.SetPageMarkup(50, Markup::kUnknown);
  engine_.Place("late", "www.late.com/", {120});
  RankResult paged = Paged("late", "www.late.com/");
  EXPECT_EQ(paged.outcome, RankOutcome::kCouldNotLook);
  EXPECT_TRUE(paged.unreadable);
  EXPECT_EQ(paged.pages_fetched, 2);
  EXPECT_EQ(FourPages("late", "www.late.com/").outcome, RankOutcome::kCouldNotLook);
  // Found before the unreadable page, it is found.
  engine_.Place("early", "www.early.com/", {30});
  EXPECT_EQ(Paged("early", "www.early.com/").rank, 30);
  EXPECT_EQ(FourPages("early", "www.early.com/").rank, 30);
}

}  // namespace
}  // namespace seo5
