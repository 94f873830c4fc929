// LoadReplyIntoGrid: how each reply form lands in a grid.
#include <gtest/gtest.h>

#include "service/gateway.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

TEST(LoadReplyIntoGrid, RowsOfUnevenWidthFillFromTheFirstWritePosition) {
  StringGrid grid(4, 2);
  grid.SetCell(0, 0, "caption");
  EXPECT_EQ(LoadReplyIntoGrid("a[*]b[#]c", grid), GridLoad::kRows);
  EXPECT_EQ(grid.RowCount(), 4);
  EXPECT_EQ(grid.Cell(0, 0), "caption");
  EXPECT_EQ(grid.Cell(0, 1), "a");
  EXPECT_EQ(grid.Cell(1, 1), "b");
  EXPECT_EQ(grid.Cell(0, 2), "c");
  EXPECT_EQ(grid.Cell(1, 2), "");
  for (int col = 0; col < 4; ++col) EXPECT_EQ(grid.Cell(col, 3), "");
}

TEST(LoadReplyIntoGrid, ShorterRowLeavesOtherCellsAsTheyWere) {
  StringGrid grid(3, 2);
  grid.SetCell(2, 1, "old");
  EXPECT_EQ(LoadReplyIntoGrid("x[*]y", grid), GridLoad::kRows);
  EXPECT_EQ(grid.Cell(2, 1), "old");
}

TEST(LoadReplyIntoGrid, ZeroEmptiesTheTableToOneBlankRow) {
  StringGrid grid(3, 6);
  grid.SetCell(0, 1, "r1");
  grid.SetCell(2, 1, "r1c2");
  grid.SetCell(0, 0, "caption");
  EXPECT_EQ(LoadReplyIntoGrid("0", grid), GridLoad::kNoRows);
  EXPECT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(grid.Cell(0, 0), "caption");
  for (int col = 0; col < 3; ++col) EXPECT_EQ(grid.Cell(col, 1), "");
}

TEST(LoadReplyIntoGrid, MinusOneIsAFailureThatLeavesTheGrid) {
  StringGrid grid(3, 3);
  grid.SetCell(1, 2, "keep");
  EXPECT_EQ(LoadReplyIntoGrid("-1", grid), GridLoad::kFailed);
  EXPECT_EQ(grid.RowCount(), 3);
  EXPECT_EQ(grid.Cell(1, 2), "keep");
  EXPECT_EQ(ListFetchErrorText(), Gbk("获取列表出错，请检查网络通讯是否正常。"));
}

TEST(LoadReplyIntoGrid, EmptyReplyIsDataWithNoRows) {
  // An empty text splits into no rows at all.
  StringGrid grid(3, 2);
  EXPECT_EQ(LoadReplyIntoGrid("", grid), GridLoad::kRows);
  EXPECT_EQ(grid.RowCount(), 2);
}

TEST(LoadReplyIntoGrid, FieldsBeyondTheLastColumnAreDropped) {
  StringGrid grid(2, 2);
  EXPECT_EQ(LoadReplyIntoGrid("a[*]b[*]c[*]d", grid), GridLoad::kRows);
  EXPECT_EQ(grid.RowCount(), 3);
  EXPECT_EQ(grid.Cell(0, 1), "a");
  EXPECT_EQ(grid.Cell(1, 1), "b");
  EXPECT_EQ(grid.Cell(2, 1), "");
}

TEST(LoadReplyIntoGrid, EmptyRowsStillTakeARow) {
  StringGrid grid(2, 2);
  EXPECT_EQ(LoadReplyIntoGrid("[#][#]z", grid), GridLoad::kRows);
  EXPECT_EQ(grid.RowCount(), 5);
  EXPECT_EQ(grid.Cell(0, 3), "z");
}

}  // namespace
}  // namespace seo5
