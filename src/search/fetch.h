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
// FetchPageChecked with every failure turned into the empty text.
std::string FetchPage(HttpClient& client, const std::string& url, const std::string& referer);

}  // namespace seo5
