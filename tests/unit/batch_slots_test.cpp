/*
 * Unit tests for the batch run's result slots, the HTML fragments of a batch row and the per-kind
 * batch tables. ResultSlots is first tested on one thread for its bounds and its first-store-wins
 * rule. It is then tested with a writer thread and a polling reader, to show that filling a slot
 * also publishes what was written before it. The fragment tests compare exact GBK-encoded markup,
 * including how cell text is escaped and the percentage width of the progress bar.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "batch/batch_kind.h"
#include "batch/fragments.h"
#include "batch/result_slots.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

// Builds a measured result with the given rank text; a default RowResult, by contrast, is
// unmeasured with an empty rank.
RowResult Measured(std::string rank) { return {true, std::move(rank)}; }

TEST(ResultSlots, EveryRowOfALargeRunHasItsSlot) {
  const int rows = 12001;  // more than the 10000 rows a fixed table would hold
  // The slot count is rows + 1 so that row numbers 1..rows are all valid indexes; valid indexes
  // stay below the count given here.
  ResultSlots slots(rows + 1);
  for (int r = 1; r <= rows; ++r) EXPECT_FALSE(slots.Filled(r));
  // Only the last row is stored, which checks that the far end of a large table is reachable and
  // that its neighbour stays unfilled.
  slots.Store(rows, Measured("7"));
  ASSERT_TRUE(slots.Filled(rows));
  EXPECT_EQ(slots.Result(rows).rank, "7");
  EXPECT_FALSE(slots.Filled(rows - 1));
}

TEST(ResultSlots, FirstStoreWinsAndOutsideRowsAreIgnored) {
  ResultSlots slots(3);
  slots.Store(1, Measured("4"));
  // The second store to an already filled row is dropped, so the rank read back stays "4".
  slots.Store(1, Measured("9"));
  EXPECT_EQ(slots.Result(1).rank, "4");
  // A 3-slot table has indexes 0..2, so -1 and 3 lie outside it: storing there is ignored, and
  // reading row 3 gives an empty, unmeasured result instead of failing.
  slots.Store(-1, Measured("1"));
  slots.Store(3, Measured("1"));
  EXPECT_FALSE(slots.Filled(-1));
  EXPECT_FALSE(slots.Filled(3));
  EXPECT_EQ(slots.Result(3).rank, "");
  // Row 2 is in range but was never stored, so it reads as unmeasured.
  EXPECT_FALSE(slots.Result(2).measured);
}

// The store is the signal: what the worker wrote before it (here a cell of the run's
// table that the slot does not carry) is seen by the reader once the slot is filled.
// Run under TSan, a missing release/acquire pair shows as a race.
TEST(ResultSlots, StorePublishesWhatTheWorkerWroteBefore) {
  const int rows = 200;
  ResultSlots slots(rows + 1);
  std::vector<std::string> cells(rows + 1);
  // For each row the worker writes the plain cell before the store. The reader's check of cells[r]
  // therefore depends only on the slot's publication, with no other synchronisation involved.
  std::thread worker([&] {
    for (int r = 1; r <= rows; ++r) {
      cells[r] = "rank " + std::to_string(r);
      slots.Store(r, Measured(std::to_string(r)));
    }
  });
  for (int r = 1; r <= rows; ++r) {
    while (!slots.Filled(r)) std::this_thread::yield();
    EXPECT_EQ(cells[r], "rank " + std::to_string(r));
    EXPECT_EQ(slots.Result(r).rank, std::to_string(r));
  }
  worker.join();
}

TEST(BatchFragments, BarWidthHasTwoDecimalsAndAPoint) {
  struct Case { int row, rows; const char* width; };
  // Worked: 2 of 3 is 66.666…%, which rounds to 66.67%; 7 of 10000 is 0.07%; a run of zero rows
  // gives 100.00%.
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
  // The text holds a quote and angle brackets. It must come out entity-escaped, so the cell can
  // neither close its title attribute nor open a script element.
  const std::string hostile = Column1Cell(natural, "\"><script>x()</script>");
  EXPECT_EQ(hostile.find("<script>"), std::string::npos);
  EXPECT_NE(hostile.find("&quot;&gt;&lt;script&gt;"), std::string::npos);
  EXPECT_EQ(RowSeparator(), "<div style=\"clear:both;\"></div>");
}

TEST(BatchFragments, AnUnmeasuredRowShowsOurMarkNeverZero) {
  // A default RowResult is unmeasured, so its cell must carry NotMeasuredMark and must not show a
  // zero rank.
  const std::string cell = RankCell(RowResult{});
  EXPECT_NE(cell.find(NotMeasuredMark()), std::string::npos);
  EXPECT_EQ(cell.find(">0<"), std::string::npos);
}

TEST(BatchKind, TablesOfTheThreeBatches) {
  // Each batch type's poller flag and element ids are pinned to fixed values.
  EXPECT_STREQ(FactsOf(KindOf(BatchType::kNaturalRank).poller).flag, "Gx_ZiRan");
  EXPECT_STREQ(FactsOf(KindOf(BatchType::kDropdown).poller).flag, "Gx_Xg");
  EXPECT_STREQ(FactsOf(KindOf(BatchType::kSugNaturalRank).poller).flag, "Gx_SugZiRan");
  EXPECT_STREQ(KindOf(BatchType::kDropdown).list_id, "klistobo");
  EXPECT_STREQ(KindOf(BatchType::kSugNaturalRank).counter_id, "sugziranxggxovernum");
  EXPECT_EQ(KindOf(BatchType::kSugNaturalRank).poller, Poller::kTmrSugZr);
  // CounterText(3, 3) followed by CompletionText forms the line shown when a run has finished.
  EXPECT_EQ(CounterText(3, 3) + CompletionText(), Gbk("当前更新：3/3更新完成！"));
}

}  // namespace
}  // namespace seo5
