// The console's messages to the user and its diagnostic log.
//
// Threading: ShowError on the UI thread (it is modal); LogLine from any thread.
#pragma once

#include <string>

#include "platform/ui.h"

namespace seo5 {

// The error message box: caption "错误", the error icon, an OK button.
void ShowError(Ui& ui, const GbkText& text);

// One line of the client's diagnostic log (platform/log.h), "seo5 console: " + `line`
// (UTF-8), cut to the log's line length.
void LogLine(const std::string& line);

}  // namespace seo5
