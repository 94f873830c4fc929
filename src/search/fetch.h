// Fetching search-engine pages and converting them for the core.
//
// Threading: any thread; each call uses only the client object it is given.
#pragma once

#include <optional>
#include <string>

#include "platform/http_client.h"
#include "text/status.h"

namespace seo5 {

// Web-search user agent, sent with every result page.
extern const char kSearchUserAgent[];

// Sets Referer (empty: none) and the web-search User-Agent on `client`, GETs `url` as it
// stands, and returns the body as raw bytes; the request's failure otherwise (no
// connection, broken transfer, status outside 2xx, redirect: StatusOf).
Result<std::string> FetchPageChecked(HttpClient& client, const std::string& url,
                                     const std::string& referer);
// A result page as a rank finder needs it: the engine that blocks a client either serves
// its verification page or redirects to it, and both must read as "blocked" rather than
// as an ordinary failure, or the run never pauses and every later keyword fails too. A
// redirect to the verification page is kBlocked; other failures as FetchPageChecked.
Result<std::string> FetchResultPage(HttpClient& client, const std::string& url,
                                    const std::string& referer);

// The body of a fetch as the page readers take it: nullopt for a page that was not fetched.
std::optional<std::string> FetchedBody(Result<std::string> page);

// Whether a redirect target is the engine's verification page: a host whose name starts
// with "wappass." or "verify.", or a path (query left aside) that holds "captcha" (case ignored).
bool IsVerificationAddress(const std::string& url);

}  // namespace seo5
