// tmrNXLTimer's command: the live dropdown of a keyword, shown in the message dialog.
//
// Threading: UI thread only. Runs one nxl worker and pumps events until it is done, so
// other pollers may run nested (never this one: console.h); the command keeps its own
// work table, which only its worker writes.
// Failure: a failed request is said in the dialog; the wait ends in every case.
// Stop: once `stop` is set the request ends within about a second and no dialog is shown.
#pragma once

#include <cstddef>
#include <string>

#include "platform/stop.h"
#include "platform/ui.h"

namespace seo5 {

// The most suggestion words the dialog lists. The engine's dropdown shows ten; twice that
// keeps every real reply whole while a reply of thousands of words (a broken or hostile
// service) still gives a dialog of some twenty lines that shows at once. The words beyond
// are counted on a last line. Each word, and the keyword in the first line, is cut to
// kDropdownWordChars characters: real ones are a few words long.
inline constexpr int kDropdownShownWords = 20;
inline constexpr size_t kDropdownWordChars = 64;

// `keyword` is GBK, as read from "nxlkey". Nothing is written into the page. Returns a
// line for the log.
std::string RunDropdownDisplay(Ui& ui, const StopFlag& stop, const std::string& keyword);

}  // namespace seo5
