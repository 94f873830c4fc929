#include "console/dropdown_command.h"

#include "console/nxl.h"
#include "text/gbk.h"
#include "text/string_grid.h"

namespace seo5 {
namespace {

constexpr char kLineBreak[] = "\r\n";

// The dialog's first line: the quoted keyword and what the list is.
std::string Headline(const std::string& keyword) {
  return "\"" + keyword + "\" " + Gbk("百度实时下拉") + kLineBreak;
}

}  // namespace

std::string RunDropdownDisplay(Ui& ui, const std::string& keyword) {
  StringGrid table(4, 2);
  table.SetCell(0, 0, Gbk("下拉出词"));
  bool failed = false;
  {
    Nxl worker(keyword, table, ui);
    ui.PumpUntil([&worker] { return worker.Done(); });
    failed = worker.Failed();
  }
  // The keyword the words belong to, not whatever the page holds by now.
  std::string text = Headline(keyword);
  if (failed) {
    text += kLineBreak + Gbk("百度下拉词获取失败，请检查网络后再试!");
    ui.ShowMessage(text);
    return "dropdown request failed";
  }
  for (int r = 1; r < table.RowCount(); ++r) text += kLineBreak + table.Cell(0, r);
  ui.ShowMessage(text);
  int words = table.RowCount() == 2 && table.Cell(0, 1).empty() ? 0 : table.RowCount() - 1;
  return std::to_string(words) + " dropdown words shown";
}

}  // namespace seo5
