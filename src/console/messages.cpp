/*
 * Shows the console's message boxes and writes its prefixed log lines; ShowStatus sends a Status
 * to a notice box or to ShowError by its code.
 */
#include "console/messages.h"

#include "platform/log.h"
#include "text/gbk.h"

namespace seo5 {

void ShowError(Ui& ui, const GbkText& text) {
  static const GbkText kCaption(Gbk("错误"));
  ui.MessageBox(text, kCaption, MessageIcon::kError);
}

void ShowStatus(Ui& ui, const Status& status) {
  if (status.ok()) return;
  // The Status message is UTF-8, while the box takes GBK text.
  GbkText text(Utf8ToGbk(status.message()));
  if (status.code() == Status::Code::kNotMeasured) {
    static const GbkText kNoticeCaption(Gbk("提示"));
    ui.MessageBox(text, kNoticeCaption, MessageIcon::kInformation);
    return;
  }
  ShowError(ui, text);
}

void LogLine(const std::string& line) { Log("seo5 console: " + line); }

}  // namespace seo5
