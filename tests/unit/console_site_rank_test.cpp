// tmr5Timer: the suggestion-site rank into "FirstPM" when the question is incomplete or
// the result pages cannot be seen. Found and not found run against the sandbox engine
// in the integration tests.
#include <gtest/gtest.h>

#include <string>

#include "console_fixture.h"

namespace seo5 {
namespace {

class SiteRankTest : public testing::ConsoleTest {
 protected:
  void Request(const std::string& keyword, const std::string& site) {
    page_.AddInput("sugsb", "1");
    page_.AddInput("sugsokey", keyword);
    page_.AddInput("sugurl", site);
    page_.AddInput("FirstPM", "old");
    ui_.boxes.clear();
    console_.Tick(Poller::kTmr5);
  }
};

TEST_F(SiteRankTest, IncompleteQuestionIsAMessageAndNothingIsFetched) {
  struct Case {
    const char* keyword;
    const char* site;
  } cases[] = {{"", "www.a.com/"}, {"  ", "www.a.com/"},  {"kw", ""}, {"kw", " \t "},
               {"", ""},           {"\r\n", "www.a.com/"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keyword) + "|" + c.site);
    Request(c.keyword, c.site);
    EXPECT_EQ(page_.value("sugsb"), "0");
    EXPECT_EQ(page_.value("FirstPM"), "old");
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].text, Gbk("关键词和网址填写不完整!"));
    EXPECT_EQ(ui_.boxes[0].caption, Gbk("错误"));
    EXPECT_EQ(ui_.boxes[0].icon, MessageIcon::kError);
  }
  EXPECT_TRUE(SearchTargets().empty());
}

TEST_F(SiteRankTest, PagesThatCannotBeSeenLeaveTheRankAsItWas) {
  Request("kw", "www.a.com/");
  EXPECT_EQ(SearchTargets().size(), 4u);
  EXPECT_EQ(page_.value("FirstPM"), "old");
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].text, Gbk("无法获取百度搜索结果，排名未查到，请检查网络后再试!"));
  EXPECT_EQ(ui_.boxes[0].caption, Gbk("错误"));
  EXPECT_EQ(ui_.boxes[0].icon, MessageIcon::kError);
  EXPECT_GE(ui_.pumps, 1);  // the UI handled events while a worker fetched the pages
  ASSERT_EQ(page_.events().size(), 2u);
  EXPECT_EQ(page_.events()[1].op, "end");  // after the box
}

// The window closes while the pages are fetched: nothing is written, nothing is shown,
// and the page is not told anything either (its view may be gone).
TEST_F(SiteRankTest, StopWhileFetchingWritesAndShowsNothing) {
  ui_.on_pump = [&] { console_.Stop(); };
  Request("kw", "www.a.com/");
  EXPECT_EQ(page_.value("FirstPM"), "old");
  EXPECT_TRUE(ui_.boxes.empty());
  ASSERT_EQ(page_.events().size(), 1u);
  EXPECT_EQ(page_.events()[0].op, "take");
}

}  // namespace
}  // namespace seo5
