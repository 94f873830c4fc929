#include "search/engine_check.h"

#include "search/fetch.h"
#include "search/rank.h"

namespace seo5 {

ResultPage CheckEngine(const std::string& keyword, HttpClient& client) {
  FetchedPage fetched = FetchResultPage(client, PagedUrl(keyword, 0), "");
  if (fetched.to_verification) {
    ResultPage page;
    page.kind = PageKind::kVerification;
    page.verification = true;
    return page;
  }
  return ReadResultPage(fetched.body, 0, true, true);
}

}  // namespace seo5
