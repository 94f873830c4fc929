#include "search/lister.h"

#include <optional>
#include <vector>

#include "search/fetch.h"
#include "search/rank.h"
#include "search/result_page.h"

namespace seo5 {

ListOutcome ListTopResults(const GbkText& keyword, StringGrid& grid, HttpClient& client,
                           Progress& progress) {
  client.SetStopFlag(progress.stop_flag());
  std::vector<std::optional<std::string>> bodies;
  std::string previous_url;
  for (int p = 0; p < kListPages; ++p) {
    std::string url = PagedUrl(keyword, p);
    bodies.push_back(FetchedBody(FetchPageChecked(client, url, previous_url)));
    previous_url = url;
    // A stopped walk lists nothing: a page cut short by the stop is not what the engine
    // holds.
    if (!progress.Report("")) return {};
  }
  EngineLinkResolver resolver(client);
  return ListFromPages(bodies, grid, &resolver);
}

}  // namespace seo5
