#include "console/messages.h"

#include "platform/log.h"
#include "text/gbk.h"

namespace seo5 {

void ShowError(Ui& ui, const GbkText& text) {
  static const GbkText kCaption(Gbk("错误"));
  ui.MessageBox(text, kCaption, MessageIcon::kError);
}

void LogLine(const std::string& line) { Log("seo5 console: " + line); }

}  // namespace seo5
