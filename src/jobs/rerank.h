// The work of an account-wide update on one keyword, shared by the console's job
// (account_update.h) and `seo5-cli rerank`: find the rank with pacing, enter it into the
// lists. When the lists go out is AccountRun's business (account_run.h).
//
// Threading: RankKeyword runs on the thread that does the network work (the job's fetch
// thread, the command-line tool's main thread); the network functions likewise.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "jobs/rank_lists.h"
#include "platform/progress.h"
#include "platform/stop.h"
#include "search/pacing.h"
#include "search/rank.h"
#include "service/gateway.h"
#include "text/status.h"

namespace seo5 {

// One keyword of the account: its id (as the back-end knows it), the keyword and the
// site to look for (GBK).
struct KeywordRow {
  std::string id;
  std::string keyword;
  std::string site;
};

// A row of the "GetAllKeyV5" reply (fields id, keyword, site, used as they stand);
// nullopt when it has fewer than three fields. Both front-ends skip such a row, tell it,
// and go on with the next.
std::optional<KeywordRow> ParseKeywordRow(const std::string& reply_row);

// The network of an account-wide update. Each function runs on the network thread and
// hands `stop` to its HTTP clients, so a stop ends a request in flight.
struct AccountNetwork {
  // "GetAllKeyV5": the account's keyword rows, or why there are none.
  std::function<Result<GridReply>(int type, const StopFlag* stop)> get_all_keys;
  // The rank of `site` for `keyword`, page by page, reporting to `progress` (whose stop
  // flag its client watches).
  std::function<RankResult(const std::string& keyword, const std::string& site, Progress& progress)>
      find_rank;
  // "UpKeyPM500V5" with the lists as they stand; true when the back-end took them.
  std::function<Result<bool>(const RankLists& lists, int type, const StopFlag* stop)> upload;
};

// The real one: the sandbox or the service under config::ServerUrl(), the engine under
// config::SearchHost().
AccountNetwork RealAccountNetwork();

// Whether the row can be worked on: an id that fits the lists (IsListableId), and a
// keyword and a site that are not blank. Anything else is not searched.
bool IsUsableRow(const KeywordRow& row);

// What became of one keyword.
struct KeywordRanked {
  bool usable = true;  // false: not searched, nothing uploaded (IsUsableRow)
  RankResult result;
  bool listed = false;  // entered into the lists (measured, and its id can be listed)
};

// For a usable row, finds the keyword's rank with pacing (a blocked engine: pauses,
// retries, then "could not look"); when it was measured, enters it into `lists`. Nothing
// is entered for a keyword that was not measured.
KeywordRanked RankKeyword(const KeywordRow& row, RankLists& lists, const AccountNetwork& network,
                          Progress& progress, const PacingPolicy& policy);

}  // namespace seo5
