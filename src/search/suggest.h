// Dropdown suggestion client.
#pragma once

#include <string>
#include <vector>

#include "platform/http_client.h"
#include "text/gbk_text.h"
#include "text/status.h"

namespace seo5 {

// Suggestion user agent (also used by the grid gateway).
extern const char kSuggestUserAgent[];

// Fetches the dropdown of `keyword` and returns its words in order, as received (no
// unescaping). A reply without a list gives an empty list; a failed request gives the
// request's failure. Any thread; uses only the given client, whose settings stay set.
Result<std::vector<GbkText>> FetchSuggestions(HttpClient& client, const GbkText& keyword);

// The word list inside a suggestion reply (the parse step of FetchSuggestions).
std::vector<std::string> ParseSuggestionReply(const std::string& reply);

// The reply text itself, as received; the request's failure when it failed. For callers
// that must tell an empty list from a reply without one. Same threading as above.
Result<GbkText> FetchSuggestionReply(HttpClient& client, const GbkText& keyword);

// Whether `reply` holds a list ParseSuggestionReply can read: a bracketed list of quoted
// words, or the empty list "s:[]". A reply of another kind, or one whose list holds a
// word with "]" in it, holds none (and parses as an empty list all the same).
bool HasReadableSuggestionList(const std::string& reply);

}  // namespace seo5
