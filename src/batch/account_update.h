// The account-wide update behind the mode field "ExeType" (tmr6Timer): re-ranks the
// keywords ticked in the console's table "DataList" (modes 1 and 3) or every keyword of
// the account (modes 2 and 4, from "GetAllKeyV5"), tells the page its progress through
// its two script functions, and uploads the lists gathered so far ("UpKeyPM500V5",
// jobs/rank_lists.h) at most every few seconds and at the end (jobs/account_run.h).
//
// The order the page sees is that of the job as first described: for each keyword a
// progress call, one pass over pending events, a pause of 10 ms, the rank (and the
// upload when one is due); then the last upload and the final progress call. Page reads and calls run on the UI thread in the
// handler; the fetches and uploads run on a worker while the UI thread keeps handling
// events (the job's Worker), so the window never waits on the network. "DataList" is read
// whole once per job; after each keyword its ticks are read (Page::TableTicks) only when
// the page says they may have changed, and the rows again when the ticks changed, so the
// user may tick and untick rows meanwhile and a job of thousands of rows costs no more
// per keyword than one of ten.
//
// Sound behaviour where the first description has faults:
//   - a keyword whose rank could not be measured (the engine failed, or blocked us past
//     the pacing's tries) is left out of both lists and nothing is uploaded for it;
//   - a ticked row whose check box value is empty (or holds a comma or quote) is left
//     out of both lists too, so no rank is ever sent under another keyword's id;
//   - an "ExeType" value that is not a whole number is reset to "0" and runs no job;
//   - a verification page makes the job pause and retry (search/pacing.h); the pause is
//     shown through sProcessMessage;
//   - no job ends in silence: a keyword row without a check box is no keyword of the job
//     (it cannot be ticked), and a ticked row without its keyword and site cells, or a
//     reply row with fewer than three fields, is skipped and the job goes on. The final
//     call counts only the keywords whose ranks the back-end took, and when some were
//     not, one box says how many were uploaded and how many not, and why (the first ten
//     reasons): an information box ("提示") when ranks could not be measured, an error
//     box when the back-end did not take ranks measured (those stay in the lists and go
//     out again with the next upload). Uploads already made stand. A keyword list that
//     could not be fetched ends as the page's end of an empty job and an error box that
//     says so. After three unreadable result pages in a row the job ends early only when
//     keywords remain. A missing "DataList" reads as a table without rows. Keyword and
//     site go into the page's calls cut to kResultTextChars.
//
// Stop: once `stop` is set (the window is closing), the job ends at once: its requests
// end, the ranks measured and not yet uploaded go out (bounded by kLastUploadLimit), and
// it calls nothing more in the page.
//
// Threading: the handler runs on the UI thread (Console::Tick).
#pragma once

#include <optional>
#include <string>

#include "jobs/account_run.h"
#include "jobs/rerank.h"
#include "console/console.h"
#include "platform/stop.h"
#include "search/pacing.h"

namespace seo5 {

inline constexpr char kKeywordTable[] = "DataList";
inline constexpr int kKeywordTableHeaderRows = 5;

// The mode number of "ExeType": a whole decimal number (optional sign) that fits in 32
// bits; nullopt for anything else (empty, blanks, a fraction, letters).
std::optional<int> ParseMode(const std::string& text);

// The tmr6 handler. `stop` must outlive every call of the handler.
Console::BatchHandler AccountUpdateHandler(const StopFlag& stop,
                                           AccountNetwork network = RealAccountNetwork(),
                                           PacingPolicy policy = {}, UploadPacing uploads = {});

}  // namespace seo5
