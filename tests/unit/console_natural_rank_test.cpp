// tmr1Timer: the natural-rank list on the in-memory page. The result pages answer 500
// here, so a listing gives numbered rows with empty addresses and titles; the values of
// a real listing are checked against the sandbox engine in the integration tests.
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

TEST_F(NaturalRankTest, BlankKeywordShowsTheMessageThenEmptiesRowOneOnly) {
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
  EXPECT_EQ(events_during_box, 1u);  // only the take: the panel is written after the box

  const auto& events = page_.events();
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[1].op + " " + events[1].id + " " + events[1].text, "show ziran20pm block");
  EXPECT_EQ(events[2].id, "key1pm");
  EXPECT_EQ(events[3].id, "key1url");
  EXPECT_EQ(events[4].id, "key1title");
  for (size_t i = 2; i < 5; ++i) EXPECT_EQ(events[i].text, "");
  EXPECT_EQ(page_.html("key2pm"), "old");
  EXPECT_TRUE(SearchTargets().empty());
}

TEST_F(NaturalRankTest, WritesOneHundredRowsInOrder) {
  AddPanel(100);
  Request("kw");
  EXPECT_TRUE(ui_.boxes.empty());
  EXPECT_EQ(page_.at("ziran20pm").display, "block");
  const auto& events = page_.events();
  ASSERT_EQ(events.size(), 2u + 300u);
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
  EXPECT_EQ(page_.html("key100pm"), "100");
  EXPECT_EQ(SearchTargets().size(), 2u);
  EXPECT_EQ(ui_.pumps, 2);  // events were handled after each page
}

TEST_F(NaturalRankTest, KeywordWithBlanksAroundItIsListedAsTyped) {
  AddPanel(1);
  Request(" kw ");
  EXPECT_TRUE(ui_.boxes.empty());
  auto targets = SearchTargets();
  ASSERT_FALSE(targets.empty());
  EXPECT_EQ(targets[0].rfind("/s?wd=+kw+&", 0), 0u) << targets[0];
}

TEST_F(NaturalRankTest, PageWithFewerRowsAndNoPanelIsWrittenWhereItCan) {
  for (int r = 1; r <= 10; ++r)
    for (const char* part : {"pm", "url", "title"})
      page_.AddElement("key" + std::to_string(r) + part, "old");
  Request("kw");
  EXPECT_TRUE(ui_.boxes.empty());
  EXPECT_EQ(page_.html("key10pm"), "10");
  int landed = 0;
  for (const auto& event : page_.events()) landed += event.op != "take" && event.landed;
  EXPECT_EQ(landed, 30);
  EXPECT_EQ(page_.events().size(), 2u + 300u);
}

}  // namespace
}  // namespace seo5
