#include "search/fetch.h"

namespace seo5 {

const char kSearchUserAgent[] =
    "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.1; WOW64; Trident/5.0; SLCC2; "
    ".NET CLR 2.0.50727; .NET CLR 3.5.30729; .NET CLR 3.0.30729; Media Center PC 6.0; "
    ".NET4.0C; .NET4.0E)";

std::optional<std::string> FetchPageChecked(HttpClient& client, const std::string& url,
                                            const std::string& referer) {
  // Set on every call: the same client serves all pages of one operation, and another
  // operation may have left its own settings on it.
  client.SetReferer(referer);
  client.SetUserAgent(kSearchUserAgent);
  HttpResult result = client.Get(url);
  if (!result.ok) return std::nullopt;
  return std::move(result.body);
}

std::string FetchPage(HttpClient& client, const std::string& url, const std::string& referer) {
  return FetchPageChecked(client, url, referer).value_or(std::string());
}

}  // namespace seo5
