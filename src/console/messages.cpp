#include "console/messages.h"

#include <cstdio>

#include "text/gbk.h"

namespace seo5 {

void ShowError(Ui& ui, const std::string& text) {
  static const std::string kCaption = Gbk("错误");
  ui.MessageBox(text, kCaption, MessageIcon::kError);
}

void LogLine(const std::string& line) {
  // One write, so that lines from different threads never interleave.
  std::string text = "seo5 console: " + line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace seo5
