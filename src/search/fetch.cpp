#include "search/fetch.h"

#include "text/fields.h"

namespace seo5 {

const char kSearchUserAgent[] =
    "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.1; WOW64; Trident/5.0; SLCC2; "
    ".NET CLR 2.0.50727; .NET CLR 3.5.30729; .NET CLR 3.0.30729; Media Center PC 6.0; "
    ".NET4.0C; .NET4.0E)";

namespace {

HttpResult GetPage(HttpClient& client, const std::string& url, const std::string& referer) {
  // Set on every call: the same client serves all pages of one operation, and another
  // operation may have left its own settings on it.
  client.SetReferer(referer);
  client.SetUserAgent(kSearchUserAgent);
  return client.Get(url);
}

}  // namespace

Result<std::string> FetchPageChecked(HttpClient& client, const std::string& url,
                                     const std::string& referer) {
  HttpResult result = GetPage(client, url, referer);
  if (!result.ok) return StatusOf(result);
  return std::move(result.body);
}

Result<std::string> FetchResultPage(HttpClient& client, const std::string& url,
                                    const std::string& referer) {
  HttpResult result = GetPage(client, url, referer);
  if (result.ok) return std::move(result.body);
  if (!result.location.empty() && IsVerificationAddress(result.location))
    return Status::Blocked("redirected to the verification page " + result.location);
  return StatusOf(result);
}

std::optional<std::string> FetchedBody(Result<std::string> page) {
  if (!page.ok()) return std::nullopt;
  return *std::move(page);
}

bool IsVerificationAddress(const std::string& url) {
  std::string text = AsciiLower(url);
  size_t scheme = text.find("://");
  size_t host_start = scheme == std::string::npos ? 0 : scheme + 3;
  size_t host_end = text.find_first_of("/?#", host_start);
  std::string host = text.substr(host_start, host_end - host_start);
  std::string path;
  if (host_end != std::string::npos && text[host_end] == '/')
    path = text.substr(host_end, text.find_first_of("?#", host_end) - host_end);
  return host.rfind("wappass.", 0) == 0 || host.rfind("verify.", 0) == 0 ||
         path.find("captcha") != std::string::npos;
}


}  // namespace seo5
