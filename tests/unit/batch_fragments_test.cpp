/*
 * Checks the HTML fragments a batch writes into the page and the fixed tables behind each batch
 * type. Bar widths are percentages with two decimals, and cells are fixed markup whose texts are
 * escaped. Failed rows render a mark rather than a number, and each batch type maps to its own
 * poller flag and element ids. Expectations are built with Gbk so they compare as the same encoded
 * bytes the fragments produce.
 */
#include <gtest/gtest.h>

#include <string>

#include "batch/batch_kind.h"
#include "batch/batch_row.h"
#include "batch/fragments.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

// RowResult converts implicitly from a string here, so a rank text stands for a measured row,
// while the failure test passes a Status instead.
RowResult Measured(std::string rank) { return rank; }

TEST(BatchFragments, BarWidthHasTwoDecimalsAndAPoint) {
  struct Case { int row, rows; const char* width; };
  // Rounded to two places: 2/3 is 66.666…, shown as 66.67%, and 7/10000 gives 0.07%. A row count
  // of 0 is expected to give a full bar.
  const Case cases[] = {{1, 3, "33.33%"}, {2, 3, "66.67%"}, {3, 3, "100.00%"},
                        {1, 8, "12.50%"}, {1, 1, "100.00%"}, {7, 10000, "0.07%"},
                        {1, 0, "100.00%"}};
  for (const Case& c : cases) EXPECT_EQ(BarWidth(c.row, c.rows), c.width) << c.row << "/" << c.rows;
}

TEST(BatchFragments, CellsAreTheSpecifiedMarkupWithEscapedTexts) {
  const BatchKind& natural = KindOf(BatchType::kNaturalRank);
  EXPECT_EQ(RankCell(Measured("12")),
            Gbk("<div title=\"排名:12\" class=\"news_date\" style=\"width:100px; overflow:hidden; "
                "text-align:left; float:left;\">12</div>"));
  EXPECT_EQ(Column2Cell(natural, "www.a.com"),
            Gbk("<div title=\"网址:www.a.com\" class=\"news_date\" style=\"width:260px; "
                "overflow:hidden; text-align:left; float:left;\">www.a.com</div>"));
  EXPECT_EQ(Column1Cell(KindOf(BatchType::kDropdown), Gbk("引导")),
            Gbk("<div title=\"引导词:引导\" class=\"news_date\" style=\"width:180px; "
                "overflow:hidden; text-align:left; float:left;\">引导</div>"));
  // A quote and angle brackets in a row's text must come out as entities, so the text cannot close
  // the title attribute or open a tag.
  const std::string hostile = Column1Cell(natural, "\"><script>x()</script>");
  EXPECT_EQ(hostile.find("<script>"), std::string::npos);
  EXPECT_NE(hostile.find("&quot;&gt;&lt;script&gt;"), std::string::npos);
  EXPECT_EQ(RowSeparator(), "<div style=\"clear:both;\"></div>");
}

TEST(BatchFragments, AnUnmeasuredRowShowsOurMarkNeverZero) {
  for (const Status& failure : {Status::NotMeasured("no result pages"), Status::Stopped(""),
                                Status::CouldNotRead("markup"), Status::BadInput("no id")}) {
    const std::string cell = RankCell(failure);
    EXPECT_NE(cell.find(NotMeasuredMark()), std::string::npos) << failure.ToString();
    // A zero would read as a real rank, so no failure status may render one.
    EXPECT_EQ(cell.find(">0<"), std::string::npos) << failure.ToString();
  }
}

TEST(BatchKind, TablesOfTheThreeBatches) {
  EXPECT_STREQ(FactsOf(KindOf(BatchType::kNaturalRank).poller).flag, "Gx_ZiRan");
  EXPECT_STREQ(FactsOf(KindOf(BatchType::kDropdown).poller).flag, "Gx_Xg");
  EXPECT_STREQ(FactsOf(KindOf(BatchType::kSugNaturalRank).poller).flag, "Gx_SugZiRan");
  EXPECT_STREQ(KindOf(BatchType::kDropdown).list_id, "klistobo");
  EXPECT_STREQ(KindOf(BatchType::kSugNaturalRank).counter_id, "sugziranxggxovernum");
  EXPECT_EQ(KindOf(BatchType::kSugNaturalRank).poller, Poller::kTmrSugZr);
  EXPECT_EQ(CounterText(3, 3) + CompletionText(), Gbk("当前更新：3/3更新完成！"));
}

}  // namespace
}  // namespace seo5
