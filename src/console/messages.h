// The console's messages to the user and its diagnostic log.
//
// Threading: ShowError and ShowStatus on the UI thread (they are modal); LogLine from any
// thread.
#pragma once

#include <string>

#include "platform/ui.h"
#include "text/status.h"

namespace seo5 {

// The error message box: caption "错误", the error icon, an OK button.
void ShowError(Ui& ui, const GbkText& text);

// The box that tells how a piece of work went, its text the Status's message (UTF-8, shown
// as the box's GBK text). Nothing for ok. kNotMeasured (the work ended, part of it
// unmeasured) is a notice: caption "提示", the information icon; every other code is an
// error, as ShowError shows it.
void ShowStatus(Ui& ui, const Status& status);

// One line of the client's diagnostic log (platform/log.h), "seo5 console: " + `line`
// (UTF-8), cut to the log's line length.
void LogLine(const std::string& line);

}  // namespace seo5
