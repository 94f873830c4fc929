// LoadReplyIntoGrid: how each reply form lands in a grid.
#include <gtest/gtest.h>

#include "recording_ui.h"
#include "service/gateway.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

using testing::RecordingUi;

TEST(LoadReplyIntoGrid, RowsOfUnevenWidthFillFromTheFirstWritePosition) {
  StringGrid grid(4, 2);
  grid.SetCell(0, 0, "caption");
  RecordingUi ui;
  EXPECT_TRUE(LoadReplyIntoGrid("a[*]b[#]c", grid, ui));
  EXPECT_EQ(grid.RowCount(), 4);
  EXPECT_EQ(grid.Cell(0, 0), "caption");
  EXPECT_EQ(grid.Cell(0, 1), "a");
  EXPECT_EQ(grid.Cell(1, 1), "b");
  EXPECT_EQ(grid.Cell(0, 2), "c");
  EXPECT_EQ(grid.Cell(1, 2), "");
  for (int col = 0; col < 4; ++col) EXPECT_EQ(grid.Cell(col, 3), "");
  EXPECT_TRUE(ui.boxes.empty());
}

TEST(LoadReplyIntoGrid, ShorterRowLeavesOtherCellsAsTheyWere) {
  StringGrid grid(3, 2);
  grid.SetCell(2, 1, "old");
  RecordingUi ui;
  EXPECT_TRUE(LoadReplyIntoGrid("x[*]y", grid, ui));
  EXPECT_EQ(grid.Cell(2, 1), "old");
}

TEST(LoadReplyIntoGrid, ZeroEmptiesTheTableToOneBlankRow) {
  StringGrid grid(3, 6);
  grid.SetCell(0, 1, "r1");
  grid.SetCell(2, 1, "r1c2");
  grid.SetCell(0, 0, "caption");
  RecordingUi ui;
  EXPECT_FALSE(LoadReplyIntoGrid("0", grid, ui));
  EXPECT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(grid.Cell(0, 0), "caption");
  for (int col = 0; col < 3; ++col) EXPECT_EQ(grid.Cell(col, 1), "");
  EXPECT_TRUE(ui.boxes.empty());
}

TEST(LoadReplyIntoGrid, MinusOneShowsTheErrorAndLeavesTheGrid) {
  StringGrid grid(3, 3);
  grid.SetCell(1, 2, "keep");
  RecordingUi ui;
  EXPECT_FALSE(LoadReplyIntoGrid("-1", grid, ui));
  EXPECT_EQ(grid.RowCount(), 3);
  EXPECT_EQ(grid.Cell(1, 2), "keep");
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, Gbk("获取列表出错，请检查网络通讯是否正常。"));
  EXPECT_EQ(ui.boxes[0].caption, Gbk("错误"));
  EXPECT_EQ(ui.boxes[0].icon, MessageIcon::kError);
}

TEST(LoadReplyIntoGrid, EmptyReplyIsDataWithNoRows) {
  // An empty text splits into no rows at all.
  StringGrid grid(3, 2);
  RecordingUi ui;
  EXPECT_TRUE(LoadReplyIntoGrid("", grid, ui));
  EXPECT_EQ(grid.RowCount(), 2);
}

TEST(LoadReplyIntoGrid, FieldsBeyondTheLastColumnAreDropped) {
  StringGrid grid(2, 2);
  RecordingUi ui;
  EXPECT_TRUE(LoadReplyIntoGrid("a[*]b[*]c[*]d", grid, ui));
  EXPECT_EQ(grid.RowCount(), 3);
  EXPECT_EQ(grid.Cell(0, 1), "a");
  EXPECT_EQ(grid.Cell(1, 1), "b");
  EXPECT_EQ(grid.Cell(2, 1), "");
}

TEST(LoadReplyIntoGrid, EmptyRowsStillTakeARow) {
  StringGrid grid(2, 2);
  RecordingUi ui;
  EXPECT_TRUE(LoadReplyIntoGrid("[#][#]z", grid, ui));
  EXPECT_EQ(grid.RowCount(), 5);
  EXPECT_EQ(grid.Cell(0, 3), "z");
}

}  // namespace
}  // namespace seo5
