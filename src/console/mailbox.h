// The command mailbox: how a poller tick finds a request in the console page.
//
// Threading: UI thread only (the page's).
// Failure: nothing here throws; a page that cannot answer reads as "no request".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "console/page.h"

namespace seo5 {

// The first steps of every flag poller's tick: nothing while the page is busy; nothing
// when the flag field is absent (or not an input field); otherwise the flag is taken
// (exactly "1" becomes "0" and the parameter fields are read, in one step). Returns the
// request when one was taken; any other flag value is left as it is.
std::optional<Page::TakenFlag> TakeRequest(Page& page, const std::string& flag_id,
                                           const std::vector<std::string>& param_ids);

// The mode field of the account-wide update: its value when it asks for a job (present
// and not "0"), otherwise nullopt. Changes nothing: the job resets the field itself once
// it has started.
std::optional<std::string> PeekModeRequest(Page& page, const std::string& mode_id);

}  // namespace seo5
