// RankLists: the two comma-separated lists of an account-wide update (ids and ranks, one
// entry per keyword in the order processed), and the upload that sends them whole
// (account_run.h says when). Shared by the console's account-wide job and `seo5-cli
// rerank`, so both send the back-end exactly the same.
//
// Sound rules over the lists as first described: only a measured rank is entered (a
// rank that could not be measured is never sent as "0"), and only with an id that can
// stand in a comma-separated list (not empty, no comma, no quote); a keyword that cannot
// be entered is left out of both lists, so the n-th id always goes with the n-th rank.
//
// Threading: a RankLists is used by one thread at a time (the job hands it between the UI
// thread and its fetch thread only across a join). The upload runs on any thread.
#pragma once

#include <string>

#include "platform/http_client.h"
#include "search/rank.h"

namespace seo5 {

class RankLists {
 public:
  // Appends `id` and the rank of `result` when both can be entered; false (and nothing
  // changes) otherwise.
  bool Add(const std::string& id, const RankResult& result);

  const std::string& ids() const { return ids_; }
  const std::string& ranks() const { return ranks_; }
  int size() const { return size_; }

 private:
  std::string ids_;
  std::string ranks_;
  int size_ = 0;
};

// Whether `id` can be an entry of the id list.
bool IsListableId(const std::string& id);

// "UpKeyPM500V5" with the lists as they stand (the id list first on the wire) and the
// type number, on `client`. True when the back-end took them.
Result<bool> UploadRankLists(HttpClient& client, const RankLists& lists, int type);

}  // namespace seo5
