// tmr5Timer's command: the rank of a site for a suggestion keyword, into "FirstPM".
//
// Threading: UI thread only. The four result pages are fetched on a worker while the UI
// thread keeps handling events, so other pollers (this one's included) may run nested
// meanwhile; "FirstPM" is written once the worker has ended.
// Failure: an empty keyword or site is a message. When the pages could not be looked at,
// an error message says so and "FirstPM" keeps its value: a made-up "0" would read as
// "not found". A site that was looked for and not found gets "0".
// Stop: once `stop` is set the requests end within about a second, and the command
// writes nothing and shows nothing more.
#pragma once

#include <string>

#include "console/page.h"
#include "platform/stop.h"
#include "platform/ui.h"

namespace seo5 {

// `keyword` and `site` are GBK, as read from "sugsokey" and "sugurl". Returns a line for
// the log.
std::string RunSuggestionSiteRank(Page& page, Ui& ui, const StopFlag& stop,
                                  const std::string& keyword, const std::string& site);

}  // namespace seo5
