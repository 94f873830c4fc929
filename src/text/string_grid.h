// StringGrid: the string grid of the forms (work table, hidden style grid), as a value.
//
// A fixed number of columns and a settable row count; row 0 is the caption row by
// convention. Growing the row count adds empty rows, shrinking drops the last ones.
// Reading or writing a cell outside the grid is ignored (reads give the empty text), as
// no caller expects more columns than its grid has.
//
// Threading: not synchronised; the owner decides which thread may touch it.
#pragma once

#include <string>
#include <vector>

namespace seo5 {

class StringGrid {
 public:
  StringGrid(int col_count, int row_count) : cols_(col_count < 1 ? 1 : col_count) {
    SetRowCount(row_count);
  }

  int ColCount() const { return cols_; }
  int RowCount() const { return static_cast<int>(rows_.size()); }
  void SetRowCount(int rows) { rows_.resize(rows < 0 ? 0 : rows, std::vector<std::string>(cols_)); }

  const std::string& Cell(int col, int row) const {
    static const std::string kEmpty;
    return InRange(col, row) ? rows_[row][col] : kEmpty;
  }
  void SetCell(int col, int row, std::string value) {
    if (InRange(col, row)) rows_[row][col] = std::move(value);
  }
  // Empties every cell of `row`.
  void ClearRow(int row) {
    if (row >= 0 && row < RowCount()) rows_[row].assign(cols_, std::string());
  }

 private:
  bool InRange(int col, int row) const {
    return col >= 0 && col < cols_ && row >= 0 && row < RowCount();
  }

  int cols_;
  std::vector<std::vector<std::string>> rows_;
};

}  // namespace seo5
