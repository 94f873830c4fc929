/*
 * Builds the HTML of one batch row from GBK text: each cell goes through Cell, which abridges and
 * escapes both its title and its visible text behind a caller-given opening tag, and BarWidth
 * turns a row number into the progress bar's width.
 */
#include "batch/fragments.h"

#include <charconv>

#include "console/natural_rank_command.h"
#include "text/abridge.h"
#include "text/escape.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

// `opening` ends inside an open title attribute, which the quote after the escaped title closes;
// text is cut before it is escaped, so an entity is never cut in half.
std::string Cell(const std::string& opening, const std::string& title, const std::string& text,
                 const char* width) {
  return opening + HtmlEscape(AbridgeGbk(title, kResultTextChars)) +
         "\" class=\"news_date\" style=\"width:" + width +
         "; overflow:hidden; text-align:left; float:left;\">" +
         HtmlEscape(AbridgeGbk(text, kResultTextChars)) + "</div>";
}

std::string Cell(const std::string& opening, const std::string& text, const char* width) {
  return Cell(opening, text, text, width);
}

}  // namespace

std::string NotMeasuredMark() { return Gbk("未能查询"); }

std::string RankCell(const RowResult& result) {
  return Cell(Gbk("<div title=\"排名:"), result.ok() ? *result : NotMeasuredMark(),
              "100px");
}

std::string NotUploadedCell(const std::string& rank, const std::string& why) {
  const std::string shown = rank + " " + NotUploadedMark();
  return Cell(Gbk("<div title=\"排名:"), shown + Gbk("：") + why, shown, "100px");
}

std::string Column2Cell(const BatchKind& kind, const std::string& text) {
  return Cell(Gbk(kind.cell2_opening_utf8), text, "260px");
}

std::string Column1Cell(const BatchKind& kind, const std::string& text) {
  return Cell(Gbk(kind.cell1_opening_utf8), text, "180px");
}

std::string RowSeparator() { return "<div style=\"clear:both;\"></div>"; }

std::string BarWidth(int row, int row_count) {
  // Example: row 1 of 3 gives 33.333…, written "33.33"; to_chars ignores the locale, so the
  // decimal point is always a point.
  const double percent = row_count < 1 ? 100.0 : row * 100.0 / row_count;
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, percent,
                                 std::chars_format::fixed, 2);
  if (ec != std::errc()) return "100.00%";
  return std::string(buffer, end) + "%";
}

}  // namespace seo5
