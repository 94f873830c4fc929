// tmr1Timer: the natural-rank list on the in-memory page. The result pages answer 500
// here, so a listing gives numbered rows with empty addresses and titles and a message;
// the values of a real listing are checked against the sandbox engine in the
// integration tests.
#include <gtest/gtest.h>

#include <string>

#include "console_fixture.h"

namespace seo5 {
namespace {

using testing::ConsoleTest;

class NaturalRankTest : public ConsoleTest {
 protected:
  // The console's panel with `rows` result rows, each element holding "old".
  void AddPanel(int rows) {
    page_.AddElement("ziran20pm");
    for (int r = 1; r <= rows; ++r)
      for (const char* part : {"pm", "url", "title"})
        page_.AddElement("key" + std::to_string(r) + part, "old");
  }
  void Request(const std::string& keyword) {
    page_.AddInput("sb", "1");
    page_.AddInput("sokey", keyword);
    console_.Tick(Poller::kTmr1);
  }
};

// The user typed nothing: the message, and the panel keeps the previous listing (blanking
// row 1 would leave the old rows 2 to 100 under an empty first row).
TEST_F(NaturalRankTest, BlankKeywordShowsTheMessageAndLeavesThePanelAlone) {
  AddPanel(100);
  std::string flag_during_box;
  size_t events_during_box = 0;
  ui_.on_modal = [&] {
    flag_during_box = page_.value("sb");
    events_during_box = page_.events().size();
  };
  Request(" \t ");

  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].text, Gbk("请输入关键词!"));
  EXPECT_EQ(ui_.boxes[0].caption, Gbk("错误"));
  EXPECT_EQ(ui_.boxes[0].icon, MessageIcon::kError);
  EXPECT_EQ(flag_during_box, "0");
  EXPECT_EQ(events_during_box, 1u);  // only the take

  const auto& events = page_.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].op + " " + events[1].id, "end sb");  // once the box has closed
  EXPECT_EQ(page_.html("key1pm"), "old");
  EXPECT_EQ(page_.at("ziran20pm").display, "");
  EXPECT_TRUE(SearchTargets().empty());
}

// The result pages answer 500 here: the 100 numbered rows are written (a page waiting
// for its panel relies on them), and then a message says the list is incomplete.
TEST_F(NaturalRankTest, PagesThatCannotBeSeenWriteNumberedRowsAndSaySo) {
  AddPanel(100);
  size_t events_during_box = 0;
  ui_.on_modal = [&] { events_during_box = page_.events().size(); };
  Request("kw");
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].text, Gbk("无法获取百度搜索结果，前100名未能完整列出，请检查网络后再试!"));
  EXPECT_EQ(ui_.boxes[0].caption, Gbk("错误"));
  EXPECT_EQ(events_during_box, 2u + 300u);  // the rows are in before the box
  EXPECT_EQ(page_.at("ziran20pm").display, "block");
  const auto& events = page_.events();
  ASSERT_EQ(events.size(), 2u + 300u + 1u);
  EXPECT_EQ(events[1].op, "show");
  for (int r = 1; r <= 100; ++r) {
    std::string key = "key" + std::to_string(r);
    const auto* row = &events[2 + 3 * (r - 1)];
    EXPECT_EQ(row[0].id, key + "pm");
    EXPECT_EQ(row[0].text, std::to_string(r));
    EXPECT_EQ(row[1].id, key + "url");
    EXPECT_EQ(row[1].text, "");
    EXPECT_EQ(row[2].id, key + "title");
    EXPECT_EQ(row[2].text, "");
  }
  EXPECT_EQ(events.back().op, "end");
  EXPECT_EQ(page_.html("key100pm"), "100");
  EXPECT_EQ(SearchTargets().size(), 2u);
  EXPECT_GE(ui_.pumps, 1);  // the UI handled events while a worker fetched the pages
}

// The window closes while the pages are fetched: nothing is written, nothing is shown.
TEST_F(NaturalRankTest, StopWhileFetchingWritesAndShowsNothingAndLaterTicksTakeNothing) {
  AddPanel(100);
  ui_.on_pump = [&] { console_.Stop(); };
  Request("kw");
  EXPECT_TRUE(ui_.boxes.empty());
  ASSERT_EQ(page_.events().size(), 1u);
  EXPECT_EQ(page_.events()[0].op, "take");
  EXPECT_EQ(page_.html("key1pm"), "old");

  page_.SetValue("sb", "1");
  console_.Tick(Poller::kTmr1);
  EXPECT_EQ(page_.value("sb"), "1");
  EXPECT_EQ(page_.events().size(), 1u);
}

TEST_F(NaturalRankTest, KeywordWithBlanksAroundItIsListedAsTyped) {
  AddPanel(1);
  Request(" kw ");
  auto targets = SearchTargets();
  ASSERT_FALSE(targets.empty());
  EXPECT_EQ(targets[0].rfind("/s?wd=+kw+&", 0), 0u) << targets[0];
}

TEST_F(NaturalRankTest, PageWithFewerRowsAndNoPanelIsWrittenWhereItCan) {
  for (int r = 1; r <= 10; ++r)
    for (const char* part : {"pm", "url", "title"})
      page_.AddElement("key" + std::to_string(r) + part, "old");
  Request("kw");
  EXPECT_EQ(page_.html("key10pm"), "10");
  int landed = 0;
  for (const auto& event : page_.EventsOf("html")) landed += event.landed;
  EXPECT_EQ(landed, 30);
  EXPECT_EQ(page_.EventsOf("html").size(), 300u);
}

}  // namespace
}  // namespace seo5
