#include "console/dropdown_command.h"

#include <algorithm>

#include "console/nxl.h"
#include "text/abridge.h"
#include "text/gbk.h"
#include "text/string_grid.h"

namespace seo5 {
namespace {

constexpr char kLineBreak[] = "\r\n";

// The dialog's first line: the quoted keyword and what the list is.
std::string Headline(const std::string& keyword) {
  return "\"" + AbridgeGbk(keyword, kDropdownWordChars) + "\" " + Gbk("百度实时下拉") + kLineBreak;
}

// The last line when words were left out: "……（另有 N 个词未列出）".
std::string LeftOut(int words) {
  return Gbk("……（另有 ") + std::to_string(words) + Gbk(" 个词未列出）");
}

}  // namespace

std::string RunDropdownDisplay(Ui& ui, const StopFlag& stop, const std::string& keyword) {
  StringGrid table(4, 2);
  table.SetCell(0, 0, Gbk("下拉出词"));
  bool failed = false;
  {
    Nxl worker(keyword, table, ui, stop);
    ui.PumpUntil([&worker] { return worker.Done(); });
    failed = worker.Failed();
  }
  if (stop.stopped()) return "stopped, nothing shown";
  // The keyword the words belong to, not whatever the page holds by now.
  std::string text = Headline(keyword);
  if (failed) {
    text += kLineBreak + Gbk("百度下拉词获取失败，请检查网络后再试!");
    ui.ShowMessage(GbkText(text));
    return "dropdown request failed";
  }
  int rows = table.RowCount() - 1;
  int shown = std::min(rows, kDropdownShownWords);
  for (int r = 1; r <= shown; ++r)
    text += kLineBreak + AbridgeGbk(table.Cell(0, r), kDropdownWordChars);
  if (rows > shown) text += kLineBreak + LeftOut(rows - shown);
  ui.ShowMessage(GbkText(text));
  int words = rows == 1 && table.Cell(0, 1).empty() ? 0 : rows;
  if (words > shown)
    return std::to_string(words) + " dropdown words, " + std::to_string(shown) + " shown";
  return std::to_string(words) + " dropdown words shown";
}

}  // namespace seo5
