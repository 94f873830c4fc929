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

namespace seo5 {
namespace {

struct PageCase {
  const char* name;
  std::optional<std::string> body;  // UTF-8 as fetched; nullopt: the fetch failed
  int page_index;
  bool expected;
  bool seen;
  bool full;
};

// The case's name in test output instead of its bytes.
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

const std::vector<PageCase>& PageCases() {
  static const std::vector<PageCase> cases = {
      {"fetchFailed", std::nullopt, 0, true, false, false},
      {"fetchFailedUnexpected", std::nullopt, 1, false, false, false},
      {"invalidUtf8", std::string("<p id=\"1\">\xE4\xB8</p>"), 0, true, false, false},
      {"verificationTitle", std::string("<title>百度安全验证</title><p id=\"1\">"), 0, true, false,
       false},
      {"verificationWordOutsideTitle",
       std::string("<title>kw_百度搜索</title><p id=\"1\">百度安全验证</p>"), 0, true, true, false},
      {"noMarkerOnFirstPage", std::string("<html>busy</html>"), 0, true, false, false},
      {"noResultsNotice", std::string("<p>抱歉，没有找到与“kw”相关的网页。</p>"), 0, true, true,
       false},
      {"noMarkerWhereNoneExpected", std::string("<html></html>"), 2, false, true, false},
      {"noMarkerWhereExpected", std::string("<html></html>"), 2, true, false, false},
      {"markerWithoutDigits", std::string("<div id=\"content\">"), 0, true, false, false},
      {"markerNotClosed", std::string("<div id=\"12"), 0, true, false, false},
      {"someResults", std::string("<table id=\"1\"></table><table id=\"2\"></table>"), 0, true,
       true, false},
      {"fullFirstPage", std::string("<table id=\"50\"></table>"), 0, true, true, true},
      {"fullThirdPage", std::string("<table id=\"150\"></table>"), 2, true, true, true},
      {"otherPagesLastNumber", std::string("<table id=\"50\"></table>"), 1, true, true, false},
  };
  return cases;
}

class ReadResultPageTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(ReadResultPageTest, JudgesThePage) {
  const PageCase& c = GetParam();
  ResultPage page = ReadResultPage(c.body, c.page_index, c.expected);
  EXPECT_EQ(page.seen, c.seen);
  EXPECT_EQ(page.full, c.full);
  if (page.seen) {
    EXPECT_EQ(page.text, Utf8ToGbk(*c.body));  // converted to GBK, whole
  } else {
    EXPECT_EQ(page.text, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadResultPageTest, ::testing::ValuesIn(PageCases()),
                         [](const auto& info) { return std::string(info.param.name); });

std::optional<std::string> Full(int page) {
  return "<table id=\"" + std::to_string(50 * page + 50) + "\"></table>";
}
const std::optional<std::string> kShort = std::string("<table id=\"3\"></table>");
const std::optional<std::string> kEmpty = std::string("<html></html>");
const std::optional<std::string> kFailed = std::nullopt;

TEST(PageChainTest, DecidesWhichUnseenPagesMatter) {
  struct Case {
    const char* name;
    std::vector<std::optional<std::string>> pages;
    bool missed;
    int first_missed;
  };
  const Case cases[] = {
      {"allFull", {Full(0), Full(1), Full(2), Full(3)}, false, -1},
      {"firstFails", {kFailed, Full(1), Full(2), Full(3)}, true, 0},
      {"failureAfterFullPage", {Full(0), kFailed, Full(2), Full(3)}, true, 1},
      {"failureAfterShortPage", {kShort, kFailed, kFailed, kFailed}, false, -1},
      {"emptyAfterShortPage", {Full(0), kShort, kEmpty, kEmpty}, false, -1},
      {"emptyAfterFullPage", {Full(0), kEmpty, kEmpty, kEmpty}, true, 1},
      // What a failed page held is unknown, so the page after it still counts.
      {"emptyAfterFailure", {Full(0), kFailed, kEmpty, kEmpty}, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageChain chain;
    for (size_t p = 0; p < c.pages.size(); ++p) chain.Read(c.pages[p], static_cast<int>(p));
    EXPECT_EQ(chain.missed(), c.missed);
    EXPECT_EQ(chain.first_missed(), c.first_missed);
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
  const std::string open_tag_text = ReadResultPage(OpenTagTrapPage(2 * kPageBytes), 0, true).text;
  struct Case {
    const char* name;
    std::function<void()> check;
  } cases[] = {
      {"FindRankInPages on four wide-row traps",
       [&] {
         RankResult r = FindRankInPages(wide, "www.site.com/");
         EXPECT_EQ(r.outcome, RankOutcome::kCouldNotLook);
         EXPECT_EQ(r.rank, 0);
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

}  // namespace
}  // namespace seo5
