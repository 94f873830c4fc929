// The two finders differ on purpose (URL tails, referers, cleaning, patterns, trimming,
// one page at a time or all pages joined); callers depend on each one's behaviour.
// How a page is judged seen or not is described in result_page.h.
#include "search/rank.h"

#include <memory>
#include <optional>
#include <vector>

#include "config/config.h"
#include "search/encode.h"
#include "search/fetch.h"
#include "search/proxy_route.h"
#include "search/result_page.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

std::string SearchUrlStart(const std::string& keyword) {
  return "http://" + config::SearchHost() + "/s?wd=" + FormEncode(GbkToUtf8(keyword));
}

std::string RankUrl(const std::string& keyword, int page) {
  return SearchUrlStart(keyword) + "&pn=" + std::to_string(kResultsPerPage * page) +
         "&rn=50&ie=utf-8&usm=2";
}

}  // namespace

std::string PagedUrl(const GbkText& keyword, int page) {
  return SearchUrlStart(keyword.bytes) + "&rn=50&pn=" + std::to_string(kResultsPerPage * page) +
         "&ie=utf-8&usm=4";
}

namespace {

// What the pages walked so far say of a result that is not (or not yet) found.
RankResult WithPages(RankResult result, const PageChain& chain) {
  result.blocked = result.blocked || chain.blocked();
  result.unreadable = chain.unreadable();
  return result;
}

}  // namespace

RankResult FindSiteRank(const GbkText& keyword, const GbkText& site, HttpClient& client) {
  std::vector<std::optional<std::string>> bodies(kRankPages);
  int fetched = 0;
  bool blocked = false;
  while (fetched < kRankPages && !blocked) {
    Result<std::string> page =
        FetchResultPage(client, RankUrl(keyword.bytes, fetched), config::SearchHome());
    const bool to_verification = page.status().code() == Status::Code::kBlocked;
    bodies[fetched] = FetchedBody(std::move(page));
    blocked = to_verification || IsVerificationBody(bodies[fetched]);
    ++fetched;
  }
  EngineLinkResolver resolver(client);
  RankResult result = FindRankInPages(bodies, site.bytes, &resolver);
  result.pages_fetched = fetched;
  result.blocked = result.blocked || blocked;
  return result;
}

RankResult FindSiteRankPaged(const GbkText& keyword, const GbkText& site, Progress& progress) {
  std::unique_ptr<HttpClient> client = NewSearchClient();
  client->SetStopFlag(progress.stop_flag());
  RankResult result;
  PageChain chain;
  EngineLinkResolver resolver(*client);
  std::string previous_url;
  // A verification page ends the walk (see RankResult::blocked).
  for (int p = 0; p < kRankPages && !chain.blocked(); ++p) {
    std::string url = PagedUrl(keyword, p);
    Result<std::string> fetched = FetchResultPage(*client, url, previous_url);
    previous_url = url;
    ++result.pages_fetched;
    const bool to_verification = fetched.status().code() == Status::Code::kBlocked;
    ResultPage page = chain.Read(FetchedBody(std::move(fetched)), p);
    if (to_verification) chain.NoteVerificationRedirect();
    // Stopped: a page cut short is unseen, so neither "found" nor "not found" is measured.
    if (!progress.Report("")) return result;
    // A page that could hold the site and that no reader read: no later page can give a
    // measured rank, and each request more only adds to the engine's count.
    if (!page.seen && page.kind == PageKind::kUnreadable) return WithPages(result, chain);
    if (!page.seen) continue;
    std::optional<int> rank;
    if (page.reader == PageReader::kToday) {
      TodayRank today = FindRankOnTodayPage(page, p, site.bytes, &resolver, result.resolutions);
      result.blocked = today.blocked;
      if (today.decided) rank = today.rank;
    } else {
      rank = FindRankOnPage(page.text, p, site.bytes);
    }
    // Could not search this page: no later page can give a rank that is measured.
    if (!rank) return WithPages(result, chain);
    if (*rank == 0) continue;
    // Shown here but an earlier page went unseen: it may stand higher, so no rank.
    if (chain.missed()) return WithPages(result, chain);
    result.outcome = RankOutcome::kFound;
    result.rank = *rank;
    return result;
  }
  result.outcome = chain.missed() ? RankOutcome::kCouldNotLook : RankOutcome::kNotFound;
  return WithPages(result, chain);
}

}  // namespace seo5
