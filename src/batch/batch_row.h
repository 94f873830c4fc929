// One row of a batch run: what is looked up for it, and what is uploaded once it is shown.
//
// The run copies the row's texts out of its table on the UI thread and hands them to the
// work it starts on its Worker; these functions run there and touch only what they are
// given: the texts, their own HTTP client, the progress (stop flag and notes).
//
// A rank that could not be measured comes back as not measured and is never uploaded (a
// "0" would tell the back-end "not in the results"). A row whose id cannot stand in the
// upload's parameter list (empty, or holding its quote or separator) or whose keyword or
// site is blank is not searched: it is not measured.
//
// Threading: any thread; MeasureRow and UploadRow wait on the network, so the run calls
// them on its Worker.
// Failure: as Status (RowResult, UploadRow); a search that fails or is stopped is not
// measured; what the client throws goes up to the caller (the run counts it as not
// measured).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "batch/batch_kind.h"
#include "platform/http_client.h"
#include "platform/progress.h"
#include "search/pacing.h"
#include "text/status.h"

namespace seo5 {

// Makes the HTTP client of one operation (the real one, or a test's double).
using HttpFactory = std::function<std::unique_ptr<HttpClient>()>;

// Columns 0 to 2 of a row of the work table, GBK: the record id, then the keyword (or
// guide word) and the site (or target words).
struct RowTexts {
  std::string id, text1, text2;
};

// What was found for a row: the decimal text of its rank or position ("0" for not found),
// or why it could not be measured; nothing is uploaded for a row without a rank. The
// failure's code: kCouldNotRead when a result page was unreadable (the engine's markup
// may have changed; a run stops after a few such rows in a row), kStopped when the work
// was stopped meanwhile, kBlocked when the engine answered with its check page, kBadInput
// for a row that is not usable, kNotMeasured for the rest (the engine failed, no
// dropdown came, or the search threw).
using RowResult = Result<std::string>;

// True when the row was not measured because a result page could not be read.
inline bool UnreadableRow(const RowResult& result) {
  return result.status().code() == Status::Code::kCouldNotRead;
}

// Whether the row can be searched and uploaded at all.
bool RowUsable(const RowTexts& row);

// The organic rank of the row's site for its keyword (both batches of organic ranks), or
// the position of its target words in the guide word's dropdown. Not measured when the
// row is not usable, the search failed, or `progress` was stopped meanwhile.
RowResult MeasureRow(BatchType type, const RowTexts& row, HttpClient& client,
                     Progress& progress, const PacingPolicy& pacing);

// Uploads a measured result with the batch's own call (a dropdown position only when the
// words were found). Ok when the back-end took it; kBadInput when there was nothing to
// upload; kRefused when the back-end did not take it; the call's failure otherwise.
Status UploadRow(BatchType type, const RowTexts& row, const RowResult& result,
               HttpClient& client);

// The dropdown scan: the 1-based position of the first word that contains any of the
// targets ("a|b|c", byte-wise; an empty target matches nothing), or 0.
int DropdownPosition(const std::vector<std::string>& words, const std::string& targets);

}  // namespace seo5
