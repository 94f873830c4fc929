// ReadReply and LoadReplyIntoGrid: how each reply form is read, and how it lands in a grid.
#include <gtest/gtest.h>

#include "service/gateway.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

// What loading `reply` did: "rows", "no rows", or the failure that left the grid alone.
std::string Load(const std::string& reply, StringGrid& grid) {
  // ReadReply's result goes straight into the grid; a failure from either step comes back as its
  // status text, so tests compare one string.
  Result<GridLoad> load = LoadReplyIntoGrid(ReadReply(reply), grid);
  if (!load.ok()) return load.status().ToString();
  return *load == GridLoad::kRows ? "rows" : "no rows";
}

// Rows are split at "[#]" and fields at "[*]"; row 0 holds the caption and is kept, data starts at
// row 1. The grid ends with one blank row after the data: two data rows give 1 + 2 + 1 = 4 rows.
TEST(LoadReplyIntoGrid, RowsOfUnevenWidthFillFromTheFirstWritePosition) {
  StringGrid grid(4, 2);
  grid.SetCell(0, 0, "caption");
  EXPECT_EQ(Load("a[*]b[#]c", grid), "rows");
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
  // Only the cells a row supplies are written; column 2 of row 1 keeps "old".
  EXPECT_EQ(Load("x[*]y", grid), "rows");
  EXPECT_EQ(grid.Cell(2, 1), "old");
}

TEST(LoadReplyIntoGrid, ZeroEmptiesTheTableToOneBlankRow) {
  StringGrid grid(3, 6);
  grid.SetCell(0, 1, "r1");
  grid.SetCell(2, 1, "r1c2");
  grid.SetCell(0, 0, "caption");
  // "0" shrinks the grid to the caption row plus one cleared row, so RowCount is 2 and the old
  // data is gone.
  EXPECT_EQ(Load("0", grid), "no rows");
  EXPECT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(grid.Cell(0, 0), "caption");
  for (int col = 0; col < 3; ++col) EXPECT_EQ(grid.Cell(col, 1), "");
}

TEST(LoadReplyIntoGrid, MinusOneIsAFailureThatLeavesTheGrid) {
  StringGrid grid(3, 3);
  grid.SetCell(1, 2, "keep");
  // The status is kRefused, the grid keeps its three rows and their cells, and the message shown
  // for a failed list fetch is a fixed GBK text.
  EXPECT_EQ(Load("-1", grid), "refused: answered -1 (the service's own failure)");
  EXPECT_EQ(grid.RowCount(), 3);
  EXPECT_EQ(grid.Cell(1, 2), "keep");
  EXPECT_EQ(ListFetchErrorText(), Gbk("获取列表出错，请检查网络通讯是否正常。"));
}

TEST(LoadReplyIntoGrid, EmptyReplyIsDataWithNoRows) {
  // An empty text splits into no rows at all.
  StringGrid grid(3, 2);
  // Counted as data, not as "none": 1 caption + 0 rows + 1 blank gives 2 rows.
  EXPECT_EQ(Load("", grid), "rows");
  EXPECT_EQ(grid.RowCount(), 2);
}

TEST(LoadReplyIntoGrid, FieldsBeyondTheLastColumnAreDropped) {
  StringGrid grid(2, 2);
  // Only the two columns of the grid are filled; c and d are discarded.
  EXPECT_EQ(Load("a[*]b[*]c[*]d", grid), "rows");
  EXPECT_EQ(grid.RowCount(), 3);
  EXPECT_EQ(grid.Cell(0, 1), "a");
  EXPECT_EQ(grid.Cell(1, 1), "b");
  EXPECT_EQ(grid.Cell(2, 1), "");
}

TEST(LoadReplyIntoGrid, EmptyRowsStillTakeARow) {
  StringGrid grid(2, 2);
  EXPECT_EQ(Load("[#][#]z", grid), "rows");
  // Three rows, two of them empty, give 1 + 3 + 1 = 5 rows, with z in row 3.
  EXPECT_EQ(grid.RowCount(), 5);
  EXPECT_EQ(grid.Cell(0, 3), "z");
}

TEST(ReadReply, OnlyTheExactFormsAreFailureAndNothing) {
  struct Case {
    std::string reply;
    bool ok, none;
    size_t rows;
  } cases[] = {
      {"-1", false, false, 0}, {"0", true, true, 0},    {" 0", true, false, 1},
      {"-1 ", true, false, 1}, {"", true, false, 0},    {"a[*]b[#]c", true, false, 2},
      {"00", true, false, 1},  {"-10", true, false, 1},
  };
  for (const Case& c : cases) {
    Result<GridReply> r = ReadReply(c.reply);
    ASSERT_EQ(r.ok(), c.ok) << "'" << c.reply << "'";
    if (!r.ok()) {
      EXPECT_EQ(r.status().code(), Status::Code::kRefused);
      continue;
    }
    EXPECT_EQ(r->none, c.none) << "'" << c.reply << "'";
    EXPECT_EQ(r->text, c.reply);
    EXPECT_EQ(r->Rows().size(), c.rows) << "'" << c.reply << "'";
  }
}

}  // namespace
}  // namespace seo5
