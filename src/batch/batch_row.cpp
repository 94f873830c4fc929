/*
 * Measures and uploads one row of a batch. MeasureRow first checks the row with RowUsable, then
 * either fetches the guide word's suggestions and finds the targets' position, or looks up the
 * site's organic rank. Both return the rank as text or a failure Status. UploadRow sends a
 * measured result through the batch type's back-end call and turns the answer into a Status.
 */
#include "batch/batch_row.h"

#include "search/suggest.h"
#include "service/calls.h"
#include "text/fields.h"

namespace seo5 {
namespace {

RowResult MeasureRank(const RowTexts& row, HttpClient& client, Progress& progress,
                      const PacingPolicy& pacing) {
  RankResult found = FindSiteRankPatiently(GbkText(Trim(row.text1)), GbkText(Trim(row.text2)),
                                           client, progress, pacing);
  // Each failure check requires an unmeasured result, so a rank found despite a blocked or
  // unreadable page still counts.
  if (!found.measured() && found.unreadable)
    return Status::CouldNotRead("a result page could not be read");
  // Checked before the blocked and not-measured cases, so a stopped run is not reported as an
  // engine failure.
  if (progress.stopped()) return Status::Stopped("the run was stopped");
  if (found.blocked && !found.measured())
    return Status::Blocked("the engine answered with its check page");
  if (!found.measured()) return Status::NotMeasured("the engine gave no result pages");
  return found.Text();
}

RowResult MeasureDropdown(const RowTexts& row, HttpClient& client, const Progress& progress) {
  Result<std::vector<GbkText>> fetched = FetchSuggestions(client, GbkText(row.text1));
  if (progress.stopped()) return Status::Stopped("the run was stopped");
  if (!fetched.ok()) return Status::NotMeasured("no dropdown came: " + fetched.status().ToString());
  std::vector<std::string> words;
  for (GbkText& word : *fetched) words.push_back(std::move(word.bytes));
  // Gives "0" when no suggestion contains a target.
  return std::to_string(DropdownPosition(words, row.text2));
}

// A call's answer as the upload's Status: false is the back-end saying no.
Status Uploaded(const Result<bool>& taken) {
  if (!taken.ok()) return taken.status();
  // A failed call keeps its own Status; a clean "false" becomes Refused.
  return *taken ? Status::Ok() : Status::Refused("the back-end did not take the rank");
}

}  // namespace

bool RowUsable(const RowTexts& row) {
  // The id goes into the upload's parameter list; a row without a keyword or a site has
  // nothing to look for.
  return FitsParamList(row.id) && !Trim(row.text1).empty() && !Trim(row.text2).empty();
}

RowResult MeasureRow(BatchType type, const RowTexts& row, HttpClient& client, Progress& progress,
                     const PacingPolicy& pacing) {
  if (!RowUsable(row)) return Status::BadInput("no usable id, keyword or site");
  if (type == BatchType::kDropdown) return MeasureDropdown(row, client, progress);
  return MeasureRank(row, client, progress, pacing);
}

Status UploadRow(BatchType type, const RowTexts& row, const RowResult& result, HttpClient& client) {
  // The result is checked first, so the reason a measurement failed is carried into the message.
  if (!result.ok()) return Status::BadInput("no rank to upload: " + result.status().ToString());
  if (!RowUsable(row)) return Status::BadInput("no usable id, keyword or site");
  switch (type) {
    case BatchType::kNaturalRank:
      return Uploaded(UpZRKeyPM(client, GbkText(row.id), *result));
    case BatchType::kSugNaturalRank:
      return Uploaded(UpSugZRKeyPM(client, GbkText(row.id), *result));
    case BatchType::kDropdown:
      // "0" is DropdownPosition's not-found value, so nothing is uploaded for it.
      if (*result == "0") return Status::BadInput("the words are not in the dropdown");
      return Uploaded(UpXGKeyPM(client, GbkText(row.id), *result));
  }
  // Reached only with a value outside the enum.
  return Status::BadInput("no such batch type");
}

// Words are scanned in order and the first word containing any non-empty target wins, 1-based;
// e.g. words {"ab","cd"} with targets "x|c" gives 2.
int DropdownPosition(const std::vector<std::string>& words, const std::string& targets) {
  const std::vector<std::string> target_list = SplitFields(targets, "|");
  for (size_t i = 0; i < words.size(); ++i)
    for (const std::string& target : target_list)
      if (!target.empty() && words[i].find(target) != std::string::npos)
        return static_cast<int>(i) + 1;
  return 0;
}

}  // namespace seo5
