#include "batch/batch_row.h"

#include <optional>

#include "search/suggest.h"
#include "service/calls.h"
#include "text/fields.h"

namespace seo5 {
namespace {

RowResult MeasureRank(const RowTexts& row, HttpClient& client, Progress& progress,
                      const PacingPolicy& pacing) {
  RankResult found =
      FindSiteRankPatiently(Trim(row.text1), Trim(row.text2), client, progress, pacing);
  RowResult result;
  if (!found.measured() || progress.stopped()) {
    result.unreadable = !found.measured() && found.unreadable;
    return result;
  }
  result.measured = true;
  result.rank = found.Text();
  return result;
}

RowResult MeasureDropdown(const RowTexts& row, HttpClient& client, const Progress& progress) {
  std::optional<std::vector<std::string>> words = FetchSuggestions(client, row.text1);
  if (!words || progress.stopped()) return RowResult{};  // no dropdown: not measured
  return RowResult{true, std::to_string(DropdownPosition(*words, row.text2))};
}

}  // namespace

bool RowUsable(const RowTexts& row) {
  // The id goes into the upload's parameter list; a row without a keyword or a site has
  // nothing to look for.
  return FitsParamList(row.id) && !Trim(row.text1).empty() && !Trim(row.text2).empty();
}

RowResult MeasureRow(BatchType type, const RowTexts& row, HttpClient& client,
                     Progress& progress, const PacingPolicy& pacing) {
  if (!RowUsable(row)) return RowResult{};
  if (type == BatchType::kDropdown) return MeasureDropdown(row, client, progress);
  return MeasureRank(row, client, progress, pacing);
}

bool UploadRow(BatchType type, const RowTexts& row, const RowResult& result,
               HttpClient& client) {
  if (!result.measured || !RowUsable(row)) return false;
  switch (type) {
    case BatchType::kNaturalRank:
      return UpZRKeyPM(client, row.id, result.rank).value_or(false);
    case BatchType::kSugNaturalRank:
      return UpSugZRKeyPM(client, row.id, result.rank).value_or(false);
    case BatchType::kDropdown:
      return result.rank != "0" && UpXGKeyPM(client, row.id, result.rank).value_or(false);
  }
  return false;
}

int DropdownPosition(const std::vector<std::string>& words, const std::string& targets) {
  const std::vector<std::string> target_list = SplitFields(targets, "|");
  for (size_t i = 0; i < words.size(); ++i)
    for (const std::string& target : target_list)
      if (!target.empty() && words[i].find(target) != std::string::npos)
        return static_cast<int>(i) + 1;
  return 0;
}

}  // namespace seo5
