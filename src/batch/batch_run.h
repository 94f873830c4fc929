// One run of a batch update command: the job fetch into the run's own work table, the
// progress panel, the rows one after another (each shown as soon as its search is handed
// back, its rank uploaded after that), and the completion text.
//
// Re-entrancy: the run waits (for a job fetch, a row's search, its upload) in
// Ui::PumpUntil, so every poller may tick nested meanwhile (see console/console.h). The
// run's table and worker are its own, so nothing nested can change them; it holds no
// reference into anything else across a wait.
// Threading: UI thread only. The network is used on Workers (platform/worker.h) that the
// run owns and closes before it returns: one for the job fetch, one for all the
// rows; what they find comes back as hand-backs run on this thread.
// Failure: a job fetch that fails does not stop the run, which goes on with the next id;
// the ids whose fetch failed are told together in one error box before the rows run; a
// row whose rank could not be measured (its search failed, or threw) shows
// NotMeasuredMark() and is not uploaded; a row whose rank the back-end did not take (or
// whose upload failed) shows its rank with NotUploadedMark() and the reason; after
// kUnreadableInARowToStop such rows in a row whose result pages no reader could read, the
// run starts no more rows (unless none is left) and the counter says why. The run's end
// tells, in one box, how many ranks were uploaded and how many were not, and why (the
// first few rows), whenever some were not. A stop (the window closing) ends the run once
// the row in flight has ended, without writing that row or the completion text.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "batch/batch_kind.h"
#include "batch/batch_row.h"
#include "console/page.h"
#include "platform/stop.h"
#include "platform/ui.h"
#include "search/pacing.h"

namespace seo5 {

// The bar and the counter are written at most this often while rows come in (and always
// for the first and the last row): a few writes a second show the progress, one per row
// would load the page with thousands of writes nobody sees.
inline constexpr std::chrono::milliseconds kProgressInterval{250};
// The longest job id that can be a record number; a longer one is left out.
inline constexpr size_t kMaxJobIdDigits = 18;

struct BatchSetup {
  BatchSetup(HttpFactory http_factory, PacingPolicy pacing_policy, const StopFlag* stop_flag,
             HttpFactory search_factory = {})
      : http(std::move(http_factory)),
        pacing(pacing_policy),
        stop(stop_flag),
        search(std::move(search_factory)) {}

  HttpFactory http;  // never empty; the back-end's calls (job lists, uploads)
  PacingPolicy pacing;
  const StopFlag* stop;  // never null; outlives the run
  HttpFactory search;    // the rows' searches (proxy_route.h); empty: `http`
};

// What a run did, for the log and for tests.
struct BatchSummary {
  int rows = 0;          // N
  int shown = 0;         // rows shown in the result list
  int not_measured = 0;  // rows shown with the failure mark
  int uploaded = 0;      // ranks the back-end took
  int not_uploaded = 0;  // ranks measured that the back-end did not take (or never got)
  int not_in_dropdown = 0;  // dropdown rows whose words were not found: nothing to upload
  std::vector<std::string> reasons;  // the first few rows not uploaded and why, GBK
  int failed_fetches = 0;
  bool stopped = false;
  // Ended early after kUnreadableInARowToStop rows in a row met an unreadable result page.
  bool unreadable_stop = false;
};

// The whole run for the job ids `ids` (the value of "Id"; the flag is already taken).
BatchSummary RunBatch(BatchType type, Page& page, Ui& ui, const std::string& ids,
                      const BatchSetup& setup);

// The job ids of an "Id" value: split at ",", each trimmed; empty pieces and pieces that
// are not whole numbers of at most kMaxJobIdDigits digits are left out (a request for them could only answer "no rows",
// which would drop the rows of the jobs before them).
std::vector<std::string> JobIds(const std::string& ids);

}  // namespace seo5
