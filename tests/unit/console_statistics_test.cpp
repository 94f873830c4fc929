// tmr4Timer: the keyword statistics into "DayNum".
#include <gtest/gtest.h>

#include <string>

#include "console_fixture.h"
#include "text/abridge.h"

namespace seo5 {
namespace {

using StatisticsTest = testing::ConsoleTest;

TEST_F(StatisticsTest, WritesTheEstimateOrShowsTheConversionError) {
  struct Case {
    const char* rank;
    const char* value;
    const char* day_num;  // nullptr: the error below, "DayNum" unchanged
    const char* error;
  } cases[] = {
      {"1", "1000", "333", nullptr},
      {"3", "0", "50", nullptr},
      {"0", "100000", "50", nullptr},
      {"150", "100000", "50", nullptr},  // beyond the click table: passed on as it is
      {"-1", "100000", "50", nullptr},
      {"1", "100000", "500", nullptr},
      {"", "1000", nullptr, "'' is not a valid integer value"},
      {"abc", "1000", nullptr, "'abc' is not a valid integer value"},
      {" 1", "1000", nullptr, "' 1' is not a valid integer value"},
      {"1", "", nullptr, "'' is not a valid integer value"},
      {"1", "1e3", nullptr, "'1e3' is not a valid integer value"},
  };
  page_.AddInput("szs");
  page_.AddInput("FirstPM");
  page_.AddInput("zhishu");
  page_.AddInput("DayNum");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rank) + " / " + c.value);
    page_.SetValue("FirstPM", c.rank);
    page_.SetValue("zhishu", c.value);
    page_.SetValue("DayNum", "old");
    page_.SetValue("szs", "1");
    ui_.boxes.clear();
    console_.Tick(Poller::kTmr4);
    EXPECT_EQ(page_.value("szs"), "0");
    if (c.day_num) {
      EXPECT_EQ(page_.value("DayNum"), c.day_num);
      EXPECT_TRUE(ui_.boxes.empty());
    } else {
      EXPECT_EQ(page_.value("DayNum"), "old");
      ASSERT_EQ(ui_.boxes.size(), 1u);
      EXPECT_EQ(ui_.boxes[0].text, c.error);
      EXPECT_EQ(ui_.boxes[0].icon, MessageIcon::kError);
    }
  }
}

// A field of 100 KiB (a broken page script) is quoted in a few hundred characters, in
// the box and in the log alike.
TEST_F(StatisticsTest, HugeFieldIsQuotedInAFewHundredCharacters) {
  AddSingleCommandFields();
  const std::string huge(100 << 10, '9');
  struct Case {
    std::string rank, value;
  } cases[] = {{huge + "x", "1000"}, {"1", huge + "x"}};
  for (const Case& c : cases) {
    page_.SetValue("FirstPM", c.rank);
    page_.SetValue("zhishu", c.value);
    page_.SetValue("szs", "1");
    ui_.boxes.clear();
    console_.Tick(Poller::kTmr4);
    ASSERT_EQ(ui_.boxes.size(), 1u);
    EXPECT_EQ(ui_.boxes[0].text, "'" + std::string(kQuoteChars - 1, '9') + Gbk("…") +
                                     "' is not a valid integer value");
  }
}

}  // namespace
}  // namespace seo5
