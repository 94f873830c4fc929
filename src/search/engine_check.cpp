#include "search/engine_check.h"

#include "search/fetch.h"
#include "search/rank.h"

namespace seo5 {

ResultPage CheckEngine(const GbkText& keyword, HttpClient& client) {
  Result<std::string> fetched = FetchResultPage(client, PagedUrl(keyword, 0), "");
  if (fetched.status().code() == Status::Code::kBlocked) {
    ResultPage page;
    page.kind = PageKind::kVerification;
    page.verification = true;
    return page;
  }
  return ReadResultPage(FetchedBody(std::move(fetched)), 0, true, true);
}

}  // namespace seo5
