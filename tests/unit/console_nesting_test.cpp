// Commands that pump events let every poller run nested inside them; each run keeps its
// own work table, so neither run sees the other's rows.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "console_fixture.h"

namespace seo5 {
namespace {

using NestingTest = testing::ConsoleTest;

TEST_F(NestingTest, DropdownRaisedAgainDuringTheWaitRunsNestedWithItsOwnWords) {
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
  ui_.on_pump = [&] { console_.Tick(Poller::kTmrNxl); };
  console_.Tick(Poller::kTmrNxl);

  ASSERT_EQ(ui_.messages.size(), 2u);
  std::string headline = " " + Gbk("百度实时下拉") + "\r\n\r\n";
  EXPECT_EQ(ui_.messages[0], "\"second\"" + headline + "s1");  // the nested run ends first
  EXPECT_EQ(ui_.messages[1], "\"first\"" + headline + "f1\r\nf2\r\nf3");
  EXPECT_EQ(page_.EventsOf("take").size(), 2u);
  EXPECT_EQ(SuggestionTargets().size(), 2u);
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
