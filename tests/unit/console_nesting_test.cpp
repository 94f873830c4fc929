// Commands that pump events or show a box let every other poller run nested inside them;
// each run keeps its own work table, so neither run sees the other's rows. A poller never
// re-enters its own command: its request waits in the page until the command has ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "console_fixture.h"

namespace seo5 {
namespace {

using NestingTest = testing::ConsoleTest;

TEST_F(NestingTest, DropdownRaisedAgainDuringTheWaitRunsOnceTheFirstHasEnded) {
  SetSuggestions("first", {"f1", "f2", "f3"});
  SetSuggestions("second", {"s1"});
  DelaySuggestions(std::chrono::milliseconds(100));
  page_.AddInput("nxlsb", "1");
  page_.AddInput("nxlkey", "first");
  // The page's script raises the request again right after the first one is taken.
  page_.React("take", "nxlsb", [&] {
    page_.SetValue("nxlkey", "second");
    page_.SetValue("nxlsb", "1");
  });
  int nested_ticks = 0;
  ui_.on_pump = [&] {
    ++nested_ticks;
    console_.Tick(Poller::kTmrNxl);
  };
  ui_.on_modal = [&] { console_.Tick(Poller::kTmrNxl); };
  console_.Tick(Poller::kTmrNxl);

  // The request raised during the first run is still in the page: nested ticks left it.
  EXPECT_GE(nested_ticks, 1);
  ASSERT_EQ(ui_.messages.size(), 1u);
  std::string headline = " " + Gbk("百度实时下拉") + "\r\n\r\n";
  EXPECT_EQ(ui_.messages[0], "\"first\"" + headline + "f1\r\nf2\r\nf3");
  EXPECT_EQ(page_.value("nxlsb"), "1");
  EXPECT_EQ(SuggestionTargets().size(), 1u);

  // The next tick takes it.
  ui_.on_pump = nullptr;
  ui_.on_modal = nullptr;
  console_.Tick(Poller::kTmrNxl);
  ASSERT_EQ(ui_.messages.size(), 2u);
  EXPECT_EQ(ui_.messages[1], "\"second\"" + headline + "s1");
  EXPECT_EQ(page_.EventsOf("take").size(), 2u);
}

// A page whose script raises a flag again every 50 ms while the error box of that flag's
// command is open (an empty rank, say): one box of that poller at a time, never a box in a
// box; another poller's box may still open over it; and once the box is closed the
// request raised meanwhile is taken and shown again.
TEST_F(NestingTest, FlagRaisedAgainBehindItsOwnBoxWaitsUntilTheBoxIsClosed) {
  AddSingleCommandFields();
  page_.SetValue("FirstPM", "");  // not a number: the command shows an error box
  page_.SetValue("zhishu", "1000");
  page_.SetValue("szs", "1");
  int open_boxes = 0, most_open = 0, raised = 0;
  std::vector<int> szs_boxes_open;  // szs boxes open, each time a box opens
  int szs_open = 0;
  ui_.on_modal = [&] {
    bool szs_box = ui_.boxes.back().text == "'' is not a valid integer value";
    szs_open += szs_box;
    szs_boxes_open.push_back(szs_open);
    most_open = std::max(most_open, ++open_boxes);
    // While the box is open: the event loop runs a second, ticking the pollers every
    // 100 ms, and the page raises "szs" again every 50 ms (twenty times), and once
    // another request ("sugsb", with no keyword: a box of its own).
    if (raised == 0) {
      for (int ms = 50; ms <= 1000; ms += 50) {
        page_.SetValue("szs", "1");
        ++raised;
        if (ms == 500) page_.SetValue("sugsb", "1");
        if (ms % 100 == 0)
          for (Poller p : kPollers) console_.Tick(p);
      }
    }
    --open_boxes;
    szs_open -= szs_box;
  };
  console_.Tick(Poller::kTmr4);

  EXPECT_EQ(raised, 20);
  // The szs box, and the sugsb box over it: never two szs boxes at once.
  ASSERT_EQ(ui_.boxes.size(), 2u);
  EXPECT_EQ(ui_.boxes[1].text, Gbk("关键词和网址填写不完整!"));
  EXPECT_EQ(most_open, 2);
  for (int n : szs_boxes_open) EXPECT_LE(n, 1);
  // The request raised behind the box is still there, and the next tick takes it.
  EXPECT_EQ(page_.value("szs"), "1");
  EXPECT_EQ(page_.EventsOf("take").size(), 2u);  // szs once, sugsb once
  console_.Tick(Poller::kTmr4);
  ASSERT_EQ(ui_.boxes.size(), 3u);
  EXPECT_EQ(ui_.boxes[2].text, "'' is not a valid integer value");
  EXPECT_EQ(page_.value("szs"), "0");
}

TEST_F(NestingTest, DropdownNestedInTheListingLeavesTheListingsRowsAlone) {
  SetSuggestions("drop", {"d1", "d2", "d3"});
  page_.AddInput("sb", "1");
  page_.AddInput("sokey", "kw");
  page_.AddInput("nxlsb", "0");
  page_.AddInput("nxlkey", "drop");
  page_.AddElement("ziran20pm");
  page_.React("take", "sb", [&] { page_.SetValue("nxlsb", "1"); });
  ui_.on_pump = [&] { console_.Tick(Poller::kTmrNxl); };
  console_.Tick(Poller::kTmr1);

  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_NE(ui_.messages[0].find("d1\r\nd2\r\nd3"), std::string::npos);
  auto html = page_.EventsOf("html");
  ASSERT_EQ(html.size(), 300u);
  for (int r = 1; r <= 100; ++r) EXPECT_EQ(html[3 * (r - 1)].text, std::to_string(r));
  EXPECT_EQ(html[1].text, "");  // not a dropdown word
}

TEST_F(NestingTest, ListingNestedInTheDropdownWaitWritesItsHundredRows) {
  SetSuggestions("drop", {"d1", "d2"});
  DelaySuggestions(std::chrono::milliseconds(100));
  page_.AddInput("nxlsb", "1");
  page_.AddInput("nxlkey", "drop");
  page_.AddInput("sb", "0");
  page_.AddInput("sokey", "kw");
  page_.React("take", "nxlsb", [&] { page_.SetValue("sb", "1"); });
  ui_.on_pump = [&] { console_.Tick(Poller::kTmr1); };
  console_.Tick(Poller::kTmrNxl);

  EXPECT_EQ(page_.EventsOf("html").size(), 300u);
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0], "\"drop\" " + Gbk("百度实时下拉") + "\r\n\r\nd1\r\nd2");
}

}  // namespace
}  // namespace seo5
