// When a fetched result page counts as seen, and how a run of pages decides whether a
// page that could have held results went unseen.
#include "search/result_page.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cpu_time.h"
#include "hostile_pages.h"
#include "platform/pcre2/pcre2_pattern.h"
#include "search/fetch.h"
#include "text/gbk.h"
#include "text/string_grid.h"
#include "today_markup.h"

namespace seo5 {
namespace {

// A block of the classic markup, in the form its patterns read (UTF-8).
std::string Classic(int n, const std::string& site = "www.site.com/") {
  return "<table class=\"result\" id=\"" + std::to_string(n) +
         "\"><tr><td><h3 class=\"t\"><a href=\"http://x.cn/\" target=\"_blank\">标题</a></h3>"
         "<font size=\"-1\">"
         "摘要<br><span class=\"g\">" + site + " 2024-1-2 </span></font></td></tr></table>\n";
}

// A classic block that only the per-result pattern reads: its date is an hour count.
std::string ClassicHours(int n, const std::string& site = "www.site.com/") {
  std::string block = Classic(n, site);
  return block.replace(block.find("2024-1-2"), 8, "3小时前");
}

// A classic block that only the wide pattern reads: its title stands further from the
// marker than the per-result pattern looks. A filler keeps the next block's link out of
// the wide pattern's reach, as the engine's long blocks do.
std::string ClassicFar(int n, const std::string& site = "www.site.com/") {
  std::string block = Classic(n, site);
  block.insert(block.find("><tr>"), " data-far=\"" + std::string(150, 'x') + "\"");
  return block + "<p>" + std::string(1800, 'x') + "</p>\n";
}

struct PageCase {
  const char* name;
  std::optional<std::string> body;  // UTF-8 as fetched; nullopt: the fetch failed
  int page_index;
  bool expected;
  PageKind kind;
  PageReader reader;
  int blocks;  // counted in full
  bool seen;
  bool full;
};

// The case's name in test output instead of its bytes.
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

constexpr PageKind kRead = PageKind::kRead;
constexpr PageKind kUnreadable = PageKind::kUnreadable;
constexpr PageReader kNone = PageReader::kNone;
constexpr PageReader kClassic = PageReader::kClassic;
constexpr PageReader kToday = PageReader::kToday;

const std::vector<PageCase>& PageCases() {
  using testing::TodayPage;
  using testing::TodayResult;
  using testing::TodayResults;
  static const std::string today3 = TodayPage(TodayResults(1, 3));
  static const std::vector<PageCase> cases = {
      {"fetchFailed", std::nullopt, 0, true, PageKind::kFetchFailed, kNone, 0, false, false},
      {"fetchFailedUnexpected", std::nullopt, 1, false, PageKind::kFetchFailed, kNone, 0, false,
       false},
      {"invalidUtf8", Classic(1) + "\xE4\xB8", 0, true, kUnreadable, kNone, 0, false, false},
      {"verificationTitle", "<title>百度安全验证</title>" + Classic(1), 0, true,
       PageKind::kVerification, kNone, 0, false, false},
      {"verificationWordOutsideTitle", "<title>kw_百度搜索</title><p>百度安全验证</p>" + Classic(1),
       0, true, kRead, kClassic, 1, true, false},
      {"emptyBody", std::string(), 0, true, kUnreadable, kNone, 0, false, false},
      {"noMarkerOnFirstPage", std::string("<html>busy</html>"), 0, true, kUnreadable, kNone, 0,
       false, false},
      {"noResultsNotice", std::string("<p>抱歉，没有找到与“kw”相关的网页。</p>"), 0, true,
       PageKind::kNoResults, kNone, 0, true, false},
      {"noResultsElement", std::string("<div class=\"content_none nors\"><p>换个词</p></div>"), 0,
       true, PageKind::kNoResults, kNone, 0, true, false},
      {"norsOnlyAsPartOfAClass", std::string("<div class=\"norsx\">x</div>"), 0, true, kUnreadable,
       kNone, 0, false, false},
      {"noMarkerWhereNoneExpected", std::string("<html></html>"), 2, false, kUnreadable, kNone, 0,
       true, false},
      {"noMarkerWhereExpected", std::string("<html></html>"), 2, true, kUnreadable, kNone, 0,
       false, false},
      // Markers of results that no reader can read: the engine changed its markup.
      {"unreadableNumberedBlocks",
       std::string("<table id=\"1\"></table><div class=\"c-container\" id=\"2\">x</div>"), 0,
       true, kUnreadable, kNone, 0, false, false},
      {"classic", Classic(1) + Classic(2) + Classic(3), 0, true, kRead, kClassic, 3, true, false},
      {"classicOnlyTheirPagesNumbers", Classic(51) + Classic(2), 1, true, kRead, kClassic, 1, true,
       false},
      {"classicFullFirstPage", Classic(49) + Classic(50), 0, true, kRead, kClassic, 2, true, true},
      {"classicFullThirdPage", Classic(150), 2, true, kRead, kClassic, 1, true, true},
      {"otherPagesLastNumber", Classic(51) + "<p id=\"50\"></p>", 1, true, kRead, kClassic, 1,
       true, false},
      {"today", today3, 0, true, kRead, kToday, 3, true, false},
      {"todayFull", TodayPage(TodayResults(51, 100)), 1, true, kRead, kToday, 50, true, true},
      {"todayMixedAttributeOrders",
       TodayPage({{1, TodayResult::kShowsAddress, "www.a.com/"},
                  {2, TodayResult::kSourceName, "http://b.com/"},
                  {3, TodayResult::kEngineOwn, "http://c.com/"}}),
       0, true, kRead, kToday, 3, true, false},
      // Classic blocks win: the first reader is asked first, and reads them.
      {"bothMarkups", std::string(today3).insert(today3.find("<div id=\"content_left\">") + 23,
                                                Classic(1)),
       0, true, kRead, kClassic, 1, true, false},
      // Outside the left column nothing is a result, whatever reads it.
      {"classicOutsideTheLeftColumn", Classic(1) + today3, 0, true, kRead, kToday, 3, true, false},
      // Cut off inside block 3: blocks 1 and 2 are read, nothing is made up for 3.
      {"todayCutOffMidBlock", today3.substr(0, today3.find("id=\"3\"") + 10), 0, true, kRead,
       kToday, 2, true, false},
  };
  return cases;
}

class ReadResultPageTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(ReadResultPageTest, ClassifiesThePage) {
  const PageCase& c = GetParam();
  ResultPage page = ReadResultPage(c.body, c.page_index, c.expected, true);
  EXPECT_EQ(page.kind, c.kind);
  EXPECT_EQ(page.reader, c.reader);
  EXPECT_EQ(page.blocks, c.blocks);
  EXPECT_EQ(page.seen, c.seen);
  EXPECT_EQ(page.full, c.full);
  EXPECT_EQ(page.verification, c.kind == PageKind::kVerification);
  if (page.seen) {
    // Converted to GBK; the left column's content where the page has one, else whole.
    std::string gbk = Utf8ToGbk(*c.body);
    std::optional<ResultsArea> area = FindResultsArea(gbk);
    ASSERT_TRUE(area);
    EXPECT_EQ(page.text, gbk.substr(area->begin, area->end - area->begin));
    EXPECT_EQ(area->left_column, gbk.find("id=\"content_left\"") != std::string::npos);
  } else {
    EXPECT_EQ(page.text, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadResultPageTest, ::testing::ValuesIn(PageCases()),
                         [](const auto& info) { return std::string(info.param.name); });

std::optional<std::string> Full(int page) { return Classic(50 * page + 50); }
std::optional<std::string> Short(int page) { return Classic(50 * page + 3); }
const std::optional<std::string> kEmpty = std::string("<html></html>");
const std::optional<std::string> kFailed = std::nullopt;

TEST(PageChainTest, DecidesWhichUnseenPagesMatter) {
  struct Case {
    const char* name;
    std::vector<std::optional<std::string>> pages;
    bool missed;
    int first_missed;
    bool unreadable;  // a page that mattered was fetched but unreadable
  };
  const Case cases[] = {
      {"allFull", {Full(0), Full(1), Full(2), Full(3)}, false, -1, false},
      {"firstFails", {kFailed, Full(1), Full(2), Full(3)}, true, 0, false},
      {"failureAfterFullPage", {Full(0), kFailed, Full(2), Full(3)}, true, 1, false},
      {"failureAfterShortPage", {Short(0), kFailed, kFailed, kFailed}, false, -1, false},
      {"emptyAfterShortPage", {Full(0), Short(1), kEmpty, kEmpty}, false, -1, false},
      {"emptyAfterFullPage", {Full(0), kEmpty, kEmpty, kEmpty}, true, 1, true},
      // What a failed page held is unknown, so the page after it still counts.
      {"emptyAfterFailure", {Full(0), kFailed, kEmpty, kEmpty}, true, 1, true},
      {"unreadableFirst", {kEmpty, kFailed, kFailed, kFailed}, true, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageChain chain;
    for (size_t p = 0; p < c.pages.size(); ++p) chain.Read(c.pages[p], static_cast<int>(p));
    EXPECT_EQ(chain.missed(), c.missed);
    EXPECT_EQ(chain.first_missed(), c.first_missed);
    EXPECT_EQ(chain.unreadable(), c.unreadable);
  }
}

TEST(FindRankInPagesTest, EmptySiteAndUnreadablePages) {
  std::vector<std::optional<std::string>> failed(4, std::nullopt);
  RankResult r = FindRankInPages(failed, "www.site.com/");
  EXPECT_EQ(r.outcome, RankOutcome::kCouldNotLook);
  EXPECT_EQ(r.Text(), "0");

  std::vector<std::optional<std::string>> none = {std::string("<p>") + "抱歉，没有找到与" + "</p>",
                                                  kFailed, kFailed, kFailed};
  EXPECT_EQ(FindRankInPages(none, "www.site.com/").outcome, RankOutcome::kNotFound);
  EXPECT_EQ(FindRankInPages(none, "   ").outcome, RankOutcome::kNotFound);
}

// Pages built to make the searches slow: each page search ends within its budget (plus
// the linear work of reading the pages) and says it could not look, with both matchers.
// Without the shared budget these take minutes. The bound is on CPU time, so that a busy
// machine does not fail it; the sanitizers make the reading cost some seconds.
TEST(HostilePagesTest, EachPageSearchEndsWithinItsBudgetAndCouldNotLook) {
  using testing::OpenTagTrapPage;
  using testing::ThreadCpuTime;
  using testing::WideRowTrapPage;
  constexpr size_t kPageBytes = 4u << 20;
  const std::vector<std::optional<std::string>> wide(4, WideRowTrapPage(kPageBytes));
  const std::vector<std::optional<std::string>> open_tags(2, OpenTagTrapPage(kPageBytes));
  const std::string open_tag_text = Utf8ToGbk(OpenTagTrapPage(2 * kPageBytes));
  struct Case {
    const char* name;
    std::function<void()> check;
  } cases[] = {
      {"FindRankInPages on four wide-row traps",
       [&] {
         RankResult r = FindRankInPages(wide, "www.site.com/");
         EXPECT_EQ(r.outcome, RankOutcome::kCouldNotLook);
         EXPECT_EQ(r.rank, 0);
         // Too costly to read is not "the markup changed".
         PageChain chain(ClassicPattern::kWide);
         ResultPage page = chain.Read(wide[0], 0);
         EXPECT_TRUE(page.gave_up);
         EXPECT_FALSE(page.seen);
         EXPECT_TRUE(chain.missed());
         EXPECT_FALSE(chain.unreadable());
       }},
      {"FindRankInPages on open tags",
       [&] {
         std::vector<std::optional<std::string>> bodies = {open_tags[0], open_tags[1], {}, {}};
         EXPECT_EQ(FindRankInPages(bodies, "www.site.com/").outcome, RankOutcome::kCouldNotLook);
       }},
      {"FindRankOnPage on open tags",
       [&] { EXPECT_EQ(FindRankOnPage(open_tag_text, 0, "www.site.com/"), std::nullopt); }},
      {"ListFromPages on open tags",
       [&] {
         StringGrid grid(3, 2);
         grid.SetCell(1, 1, "left over");
         EXPECT_FALSE(ListFromPages(open_tags, grid));
         ASSERT_EQ(grid.RowCount(), 101);
         for (int n = 1; n <= 100; ++n) {
           EXPECT_EQ(grid.Cell(0, n), std::to_string(n));
           EXPECT_EQ(grid.Cell(1, n), "") << n;
           EXPECT_EQ(grid.Cell(2, n), "") << n;
         }
       }},
  };
  const auto saved_budget = pcre2::DefaultBudget();
  const bool saved_jit = pcre2::JitEnabled();
  pcre2::SetDefaultBudget(std::chrono::milliseconds(300));
  for (bool jit : {true, false}) {
    if (jit && !pcre2::JitAvailable()) continue;
    pcre2::SetJitEnabled(jit);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (jit ? " (JIT)" : " (interpreter)"));
      auto start = ThreadCpuTime();
      c.check();
      // Generous: a budget of 0.3 s, one attempt past it, and reading 16 MB of pages.
      EXPECT_LT(ThreadCpuTime() - start, std::chrono::seconds(20));
    }
  }
  pcre2::SetJitEnabled(saved_jit);
  pcre2::SetDefaultBudget(saved_budget);
}

TEST(VerificationAddress, RedirectTargetsThatMeanTheEngineBlocksUs) {
  struct Case {
    const char* url;
    bool verification;
  } cases[] = {
      {"https://wappass.baidu.com/static/captcha/tuxing.html?&ak=x&backurl=y", true},
      {"http://WAPPASS.baidu.com/", true},
      {"http://verify.baidu.com/vcode?http://www.baidu.com/s?wd=a", true},
      {"http://127.0.0.1:8080/static/captcha/tuxing.html", true},
      {"https://www.baidu.com/s?wd=a&pn=50", false},
      {"http://www.baidu.com/", false},
      // The host, not some later part of the address, says who answers.
      {"http://www.baidu.com/s?wd=wappass.baidu.com", false},
      {"http://notwappass.example/", false},
      {"http://www.baidu.com/s?wd=captcha", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsVerificationAddress(c.url), c.verification) << c.url;
}

// A page counts as read for a finder only when that finder's own reader read it.
TEST(FinderReadability, APageOnlyTheOtherPatternReadsIsCouldNotLook) {
  const std::string wide_only = ClassicFar(1) + ClassicFar(2, "www.two.com/") + ClassicFar(3);
  const std::string row_only = ClassicHours(1) + ClassicHours(2, "www.two.com/") + ClassicHours(3);
  // FindSiteRank's search reads with the wide pattern.
  RankResult wide = FindRankInPages({wide_only}, "www.two.com/");
  EXPECT_EQ(wide.outcome, RankOutcome::kFound);
  EXPECT_EQ(wide.rank, 2);
  RankResult hours = FindRankInPages({row_only}, "www.two.com/");
  EXPECT_EQ(hours.outcome, RankOutcome::kCouldNotLook);
  EXPECT_EQ(hours.rank, 0);
  EXPECT_TRUE(hours.unreadable);
  // The paged finder and the list read with the per-result pattern.
  for (const auto& [page, readable] : {std::pair{wide_only, false}, std::pair{row_only, true}}) {
    PageChain chain;
    ResultPage read = chain.Read(page, 0);
    EXPECT_EQ(read.seen, readable);
    EXPECT_EQ(read.kind, readable ? PageKind::kRead : PageKind::kUnreadable);
    EXPECT_EQ(chain.unreadable(), !readable);
    StringGrid grid(3, 2);
    ListOutcome listed = ListFromPages({page}, grid);
    EXPECT_EQ(listed.complete, readable);
    EXPECT_EQ(listed.unreadable, !readable);
    EXPECT_EQ(listed.rows, readable ? 3 : 0);
  }
  // Counted in full for a report, both patterns say what they read.
  ResultPage counted = ReadResultPage(row_only, 0, true, true);
  EXPECT_EQ(counted.row_blocks, 3);
  EXPECT_EQ(counted.wide_blocks, 0);
}

// Block numbers must fit the page's place: page 2 of 50 starts at 51.
TEST(PagePlace, BlockNumbersMustFitThePage) {
  using testing::TodayPage;
  using testing::TodayResults;
  struct Case {
    const char* name;
    int first, last, page_index;
    PageKind kind;
    bool repeats_earlier, full;
  } cases[] = {
      {"firstPageWhole", 1, 50, 0, PageKind::kRead, false, true},
      {"onePastTheFirstPage", 2, 51, 0, PageKind::kUnreadable, false, false},
      {"secondPageWhole", 51, 100, 1, PageKind::kRead, false, true},
      {"oneBeforeTheSecondPage", 50, 99, 1, PageKind::kUnreadable, false, false},
      {"theEngineRepeatsPageOne", 1, 6, 1, PageKind::kNoResults, true, false},
      {"numbersOfALaterPage", 101, 110, 1, PageKind::kUnreadable, false, false},
      {"aLaterPagesNumbersOnPageOne", 51, 60, 0, PageKind::kUnreadable, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResultPage page = ReadResultPage(TodayPage(TodayResults(c.first, c.last)), c.page_index, true);
    EXPECT_EQ(page.kind, c.kind);
    EXPECT_EQ(page.repeats_earlier, c.repeats_earlier);
    EXPECT_EQ(page.full, c.full);
    EXPECT_EQ(page.seen, c.kind != PageKind::kUnreadable);
  }
  // The engine's answer past its results ends the list: no rows beyond what was read.
  const std::string first = TodayPage(TodayResults(1, 50));
  StringGrid grid(3, 2);
  ListOutcome listed = ListFromPages({first, first}, grid);
  EXPECT_TRUE(listed.complete);
  EXPECT_EQ(listed.rows, 50);
  for (int n = 51; n <= 100; ++n) EXPECT_EQ(grid.Cell(1, n), "") << n;
  RankResult absent = FindRankInPages({first, first, first, first}, "www.absent.com");
  EXPECT_EQ(absent.outcome, RankOutcome::kNotFound);
  RankResult found = FindRankInPages({first, first}, "www.r7.com");
  EXPECT_EQ(found.outcome, RankOutcome::kFound);
  EXPECT_EQ(found.rank, 7);
}

}  // namespace
}  // namespace seo5
