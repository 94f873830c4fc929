#include "search/lister.h"

#include <optional>
#include <vector>

#include "config/config.h"
#include "search/encode.h"
#include "search/fetch.h"
#include "search/result_page.h"
#include "text/gbk.h"

namespace seo5 {

bool ListTopResults(const std::string& keyword, StringGrid& grid, HttpClient& client,
                    Progress& progress) {
  client.SetStopFlag(progress.stop_flag());
  std::vector<std::optional<std::string>> bodies;
  std::string previous_url;
  for (int p = 0; p < kListPages; ++p) {
    std::string url = "http://" + config::SearchHost() + "/s?wd=" + FormEncode(GbkToUtf8(keyword)) +
                      "&rn=50&pn=" + std::to_string(kResultsPerPage * p) + "&ie=utf-8&usm=4";
    bodies.push_back(FetchPageChecked(client, url, previous_url));
    previous_url = url;
    // A stopped walk lists nothing: a page cut short by the stop is not what the engine
    // holds.
    if (!progress.Report("")) return false;
  }
  return ListFromPages(bodies, grid);
}

}  // namespace seo5
