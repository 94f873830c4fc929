// Service replies into a string grid: LoadReplyIntoGrid on arbitrary replies and grid
// shapes, checked against the rules for "-1", "0" and data rows.
//
// Input: first byte = column count (1..8), second = initial row count (1..4), the rest is
// the reply.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "service/gateway.h"
#include "text/string_grid.h"
#include "text/fields.h"

namespace {

// Prints the violated property and aborts, which the fuzzer reports as a crash.
void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
  }
}

// A grid whose cells all carry a marker, so that stray writes show.
seo5::StringGrid MarkedGrid(int cols, int rows) {
  seo5::StringGrid grid(cols, rows);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c)
      grid.SetCell(c, r, "old" + std::to_string(r) + "." + std::to_string(c));
  }
  return grid;
}

// Grids differ if either dimension differs, or if any single cell differs.
bool SameGrid(const seo5::StringGrid& a, const seo5::StringGrid& b) {
  if (a.ColCount() != b.ColCount() || a.RowCount() != b.RowCount()) return false;
  for (int r = 0; r < a.RowCount(); ++r) {
    for (int c = 0; c < a.ColCount(); ++c) {
      if (a.Cell(c, r) != b.Cell(c, r)) return false;
    }
  }
  return true;
}

void CheckData(const std::string& reply, const seo5::StringGrid& before,
               const seo5::StringGrid& after, bool result) {
  std::vector<std::string> rows = seo5::SplitFields(reply, "[#]");
  // Writing starts at the grid's last row, not after it. With 3 rows and a two-row reply, rows 2
  // and 3 get data, the grid grows to 5 rows, and row 4 is left empty.
  int first = before.RowCount() - 1;
  Check(result, "a data reply returned false");
  Check(after.RowCount() == before.RowCount() + static_cast<int>(rows.size()),
        "row count is not old count plus reply rows");
  // Every row above the write position must keep its marker text.
  for (int r = 0; r < first; ++r) {
    for (int c = 0; c < after.ColCount(); ++c) {
      Check(after.Cell(c, r) == before.Cell(c, r), "a row before the write position changed");
    }
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    std::vector<std::string> fields = seo5::SplitFields(rows[i], "[*]");
    int row = first + static_cast<int>(i);
    // Fields beyond the reply row's own count leave the cell with what the grid held before. Extra
    // fields beyond the column count are ignored.
    for (int c = 0; c < after.ColCount(); ++c) {
      const std::string& expected =
          c < static_cast<int>(fields.size()) ? fields[c] : before.Cell(c, row);
      Check(after.Cell(c, row) == expected, "a cell does not hold its field");
    }
  }
  // A data reply always ends with one blank row after the written ones.
  for (int c = 0; c < after.ColCount(); ++c) {
    if (!rows.empty()) Check(after.Cell(c, after.RowCount() - 1).empty(), "last row not empty");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // Maps byte 0 to 1..8 columns and byte 1 to 1..4 rows. For example, 0x0A gives 1 + 10 % 8 = 3
  // columns.
  int cols = 1 + data[0] % 8;
  int rows = 1 + data[1] % 4;
  std::string reply(reinterpret_cast<const char*>(data) + 2, size - 2);

  const seo5::StringGrid before = MarkedGrid(cols, rows);
  seo5::StringGrid grid = before;
  const seo5::Result<seo5::GridLoad> load =
      seo5::LoadReplyIntoGrid(seo5::ReadReply(reply), grid);
  // True only for a load that reports rows. CheckData then requires it, so any other reply
  // reporting no rows fails there.
  const bool result = load.ok() && *load == seo5::GridLoad::kRows;

  // "-1" must come back as the service's refusal, and it must leave every cell and the grid's
  // shape untouched.
  if (reply == "-1") {
    Check(!load.ok() && load.status().code() == seo5::Status::Code::kRefused,
          "\"-1\" was not the service's refusal");
    Check(SameGrid(grid, before), "\"-1\" changed the grid");
    return 0;
  }
  Check(load.ok(), "a reply other than \"-1\" was a failure");
  // "0" means no rows. The grid ends with exactly two rows and a blank row 1, whatever row count
  // it started with.
  if (reply == "0") {
    Check(*load == seo5::GridLoad::kNoRows, "\"0\" was not no rows");
    Check(grid.RowCount() == 2, "\"0\" did not leave two rows");
    for (int c = 0; c < cols; ++c) Check(grid.Cell(c, 1).empty(), "\"0\" left row 1 filled");
    return 0;
  }
  CheckData(reply, before, grid, result);
  return 0;
}
