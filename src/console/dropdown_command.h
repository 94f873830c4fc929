// tmrNXLTimer's command: the live dropdown of a keyword, shown in the message dialog.
//
// Threading: UI thread only. Runs one nxl worker and pumps events until it is done, so
// other pollers (this one included) may run nested; the command keeps its own work
// table, which only its worker writes.
// Failure: a failed request is said in the dialog; the wait ends in every case.
#pragma once

#include <string>

#include "platform/ui.h"

namespace seo5 {

// `keyword` is GBK, as read from "nxlkey". Nothing is written into the page. Returns a
// line for the log.
std::string RunDropdownDisplay(Ui& ui, const std::string& keyword);

}  // namespace seo5
