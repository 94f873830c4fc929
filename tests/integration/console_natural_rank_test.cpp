// tmr1Timer against the sandbox search engine: the page gets what the lister gives.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/natural_rank_command.h"
#include "console_engine_fixture.h"
#include "raw_server.h"
#include "scripted_progress.h"
#include "search/lister.h"
#include "search/proxy_list.h"
#include "search/proxy_pool.h"
#include "search/proxy_route.h"
#include "text/gbk.h"
#include "text/string_grid.h"

namespace seo5 {
namespace {

using sandbox::DateForm;

class ConsoleNaturalRankTest : public testing::ConsoleEngineTest {
 protected:
  void SetUp() override {
    ConsoleEngineTest::SetUp();
    page_.AddInput("sb", "0");
    page_.AddInput("sokey");
    page_.AddElement("ziran20pm");
    for (int r = 1; r <= 100; ++r)
      for (const char* part : {"pm", "url", "title"})
        page_.AddElement("key" + std::to_string(r) + part);
  }
  // What the lister itself gives for `keyword_gbk`.
  StringGrid Listed(const std::string& keyword_gbk) {
    StringGrid grid(4, 2);
    std::unique_ptr<HttpClient> client = NewHttpClient();
    testing::ScriptedProgress progress;
    EXPECT_TRUE(ListTopResults(GbkText(keyword_gbk), grid, *client, progress));
    return grid;
  }
  // The three html writes of each row, from `html_events[first]` on, against `grid`.
  void ExpectRows(const std::vector<testing::MemoryPage::Event>& html_events, size_t first,
                  const StringGrid& grid) {
    ASSERT_GE(html_events.size(), first + 300);
    for (int r = 1; r <= 100; ++r) {
      SCOPED_TRACE(r);
      const auto* row = &html_events[first + 3 * (r - 1)];
      EXPECT_EQ(row[0].text, grid.Cell(0, r));
      EXPECT_EQ(row[1].text, grid.Cell(1, r));
      EXPECT_EQ(row[2].text, grid.Cell(2, r));
    }
  }
};

TEST_F(ConsoleNaturalRankTest, PageShowsWhatTheListerGives) {
  engine_.Place("手机", "www.target.com/", {3});
  engine_.Place("手机", "m.site.cn/", {60}, {DateForm::kHours, 1});
  StringGrid expected = Listed(Gbk("手机"));
  ASSERT_EQ(expected.RowCount(), 101);
  ASSERT_EQ(expected.Cell(1, 3), "www.target.com/");

  page_.SetValue("sokey", Gbk("手机"));
  page_.SetValue("sb", "1");
  console_.Tick(Poller::kTmr1);

  EXPECT_TRUE(ui_.boxes.empty());
  EXPECT_EQ(page_.at("ziran20pm").display, "block");
  auto html = page_.EventsOf("html");
  ASSERT_EQ(html.size(), 300u);
  ExpectRows(html, 0, expected);
  EXPECT_EQ(page_.html("key3url"), "www.target.com/");
  EXPECT_EQ(page_.html("key60url"), "m.site.cn/");
  EXPECT_NE(page_.html("key1title").find(Gbk("手机")), std::string::npos);
  EXPECT_EQ(page_.html("key100pm"), "100");
}

// A list that failed because its proxy did names the proxy, not the user's network.
TEST_F(ConsoleNaturalRankTest, AListItsProxyFailedNamesTheProxy) {
  testing::RawServer garbage("nonsense\r\n\r\n");
  const std::string at = "127.0.0.1:" + std::to_string(garbage.port());
  UseProxyPool(std::make_shared<ProxyPool>(*ParseProxyList("http://" + at), ProxyPoolPolicy{}));
  page_.SetValue("sokey", Gbk("手机"));
  page_.SetValue("sb", "1");
  console_.Tick(Poller::kTmr1);
  UseProxyPool(nullptr);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].text, Gbk("无法获取百度搜索结果，前100名未能完整列出：代理 http://" + at +
                                   " 不可用，请检查代理后再试!"));
}

// An engine that gives one result an address of 1 MiB without a blank: the console gets
// its first characters only; the other rows are as listed.
TEST_F(ConsoleNaturalRankTest, HugeAddressIsCutBeforeItReachesTheConsole) {
  std::string huge = "www." + std::string(1 << 20, 'a') + ".com/";
  engine_.Place("巨大", huge, {2});
  engine_.Place("巨大", "www.small.com/", {3});
  page_.SetValue("sokey", Gbk("巨大"));
  page_.SetValue("sb", "1");
  console_.Tick(Poller::kTmr1);
  auto html = page_.EventsOf("html");
  ASSERT_EQ(html.size(), 300u);
  const std::string& address = html[3 * 1 + 1].text;  // row 2
  EXPECT_EQ(address, "www." + std::string(kResultTextChars - 5, 'a') + Gbk("…"));
  EXPECT_EQ(html[3 * 2 + 1].text, "www.small.com/");
  for (const auto& e : html) EXPECT_LE(e.text.size(), 4 * kResultTextChars);
}

TEST_F(ConsoleNaturalRankTest, KeywordWithoutResultsWritesNumberedEmptyRows) {
  page_.SetValue("sokey", "noresults");
  page_.SetValue("sb", "1");
  console_.Tick(Poller::kTmr1);
  EXPECT_EQ(page_.EventsOf("html").size(), 300u);
  EXPECT_EQ(page_.html("key100pm"), "100");
  EXPECT_EQ(page_.html("key1url"), "");
  EXPECT_EQ(page_.html("key1title"), "");
}

// A second listing raised while the first one handles events runs nested; each writes
// its own keyword's rows (the nested one first), none the other's.
// A listing raised again while the first one still runs waits in the page, and runs with
// its own rows once the first has written its rows.
TEST_F(ConsoleNaturalRankTest, ListingRaisedAgainRunsOnceTheFirstHasEnded) {
  StringGrid first = Listed(Gbk("手机"));
  StringGrid second = Listed(Gbk("北京"));
  ASSERT_NE(first.Cell(1, 1), second.Cell(1, 1));

  page_.SetValue("sokey", Gbk("手机"));
  page_.SetValue("sb", "1");
  page_.React("take", "sb", [&] {
    page_.SetValue("sokey", Gbk("北京"));
    page_.SetValue("sb", "1");
  });
  int nested_ticks = 0;
  ui_.on_pump = [&] {
    ++nested_ticks;
    console_.Tick(Poller::kTmr1);
  };
  console_.Tick(Poller::kTmr1);
  EXPECT_GE(nested_ticks, 1);
  EXPECT_EQ(page_.value("sb"), "1");
  ASSERT_EQ(page_.EventsOf("html").size(), 300u);
  console_.Tick(Poller::kTmr1);

  auto html = page_.EventsOf("html");
  ASSERT_EQ(html.size(), 600u);
  ExpectRows(html, 0, first);
  ExpectRows(html, 300, second);
  EXPECT_EQ(page_.html("key1url"), second.Cell(1, 1));
}

}  // namespace
}  // namespace seo5
