/*
 * Turns reply rows into keyword rows and ranks a usable row into the lists. It also builds the
 * real network, where each list fetch and upload opens its own HTTP client bound to the caller's
 * stop flag.
 */
#include "jobs/rerank.h"

#include <memory>

#include "service/calls.h"
#include "text/fields.h"

namespace seo5 {

std::optional<KeywordRow> ParseKeywordRow(const std::string& reply_row) {
  std::vector<std::string> fields = SplitFields(reply_row, "[*]");
  // Fields beyond the third are ignored; fewer than three give nullopt.
  if (fields.size() < 3) return std::nullopt;
  return KeywordRow{fields[0], fields[1], fields[2]};
}

AccountNetwork RealAccountNetwork() {
  AccountNetwork network;
  network.get_all_keys = [](int type, const StopFlag* stop) {
    std::unique_ptr<HttpClient> client = NewHttpClient();
    client->SetStopFlag(stop);
    return GetAllKeyV5(*client, type);
  };
  network.find_rank = [](const std::string& keyword, const std::string& site, Progress& progress) {
    // Once stopped, returns an empty RankResult without searching.
    if (progress.stopped()) return RankResult{};
    return FindSiteRankPaged(GbkText(keyword), GbkText(site), progress);
  };
  network.upload = [](const RankLists& lists, int type, const StopFlag* stop) {
    std::unique_ptr<HttpClient> client = NewHttpClient();
    client->SetStopFlag(stop);
    return UploadRankLists(*client, lists, type);
  };
  return network;
}

bool IsUsableRow(const KeywordRow& row) {
  return IsListableId(row.id) && !Trim(row.keyword).empty() && !Trim(row.site).empty();
}

KeywordRanked RankKeyword(const KeywordRow& row, RankLists& lists, const AccountNetwork& network,
                          Progress& progress, const PacingPolicy& policy) {
  KeywordRanked out;
  if (!IsUsableRow(row)) {
    // An unusable row is neither searched nor listed, and its result stays default.
    out.usable = false;
    return out;
  }
  out.result = FindPatiently([&] { return network.find_rank(row.keyword, row.site, progress); },
                             GbkText(row.keyword), progress, policy);
  // listed is false when the rank was not measured or the id cannot be listed; nothing was
  // appended then.
  out.listed = lists.Add(row.id, out.result);
  return out;
}

}  // namespace seo5
