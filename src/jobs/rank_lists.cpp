/*
 * Builds the id and rank lists entry by entry and hands them whole to the upload call.
 */
#include "jobs/rank_lists.h"

#include "service/calls.h"

namespace seo5 {
namespace {

void Append(std::string& list, const std::string& entry) {
  // No leading comma: with entries "7" and "9" the list becomes "7", then "7,9".
  if (list.empty())
    list = entry;
  else
    list += "," + entry;
}

}  // namespace

bool IsListableId(const std::string& id) { return FitsParamList(id); }

bool RankLists::Add(const std::string& id, const RankResult& result) {
  // Checking both before appending keeps the two lists the same length.
  if (!result.measured() || !IsListableId(id)) return false;
  Append(ids_, id);
  Append(ranks_, result.Text());
  ++size_;
  return true;
}

Result<bool> UploadRankLists(HttpClient& client, const RankLists& lists, int type) {
  return UpKeyPM500V5(client, lists.ranks(), GbkText(lists.ids()), type);
}

}  // namespace seo5
