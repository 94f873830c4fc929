// Fetching search-engine pages and converting them for the core.
//
// Threading: any thread; each call uses only the client object it is given.
#pragma once

#include <optional>
#include <string>

#include "platform/http_client.h"

namespace seo5 {

// Web-search user agent, sent with every result page.
extern const char kSearchUserAgent[];

// Sets Referer (empty: none) and the web-search User-Agent on `client`, GETs `url` as it
// stands, and returns the body as raw bytes; nullopt on any failure (no connection,
// broken transfer, status outside 2xx, redirect).
std::optional<std::string> FetchPageChecked(HttpClient& client, const std::string& url,
                                            const std::string& referer);
// A result page as a rank finder needs it: the engine that blocks a client either serves
// its verification page or redirects to it, and both must read as "blocked" rather than
// as an ordinary failure, or the run never pauses and every later keyword fails too.
struct FetchedPage {
  std::optional<std::string> body;   // as FetchPageChecked gives it
  bool to_verification = false;      // redirected to the verification page (body nullopt)
};
FetchedPage FetchResultPage(HttpClient& client, const std::string& url,
                            const std::string& referer);

// Whether a redirect target is the engine's verification page: a host whose name starts
// with "wappass." or "verify.", or a path (query left aside) that holds "captcha" (case ignored).
bool IsVerificationAddress(const std::string& url);

// FetchPageChecked with every failure turned into the empty text.
std::string FetchPage(HttpClient& client, const std::string& url, const std::string& referer);

}  // namespace seo5
