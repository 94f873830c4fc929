#include "search/suggest.h"

#include "config/config.h"
#include "search/encode.h"
#include "search/pattern.h"
#include "text/fields.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

// The first bracketed list of quoted words; a word holding "]" makes the list unreadable.
constexpr char kListPattern[] = R"re(\["([^\]]+)"\])re";
constexpr char kEmptyListPattern[] = R"re(s:\[\])re";
constexpr char kWordSeparator[] = "\",\"";
// The engine's own page sends this fixed time stamp; a changing one would only make
// identical questions look different.
constexpr char kUrlTail[] = "&p=3&cb=window.bdsug.sug&t=1303353186614";

}  // namespace

const char kSuggestUserAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; WindowsNT5.0; SV1; Maxthon)";

std::vector<std::string> ParseSuggestionReply(const std::string& reply) {
  return SplitFields(RegexFirst(reply, "$1", kListPattern), kWordSeparator);
}

bool HasReadableSuggestionList(const std::string& reply) {
  return !RegexFirst(reply, "l", kListPattern).empty() ||
         !RegexFirst(reply, "e", kEmptyListPattern).empty();
}

Result<std::vector<GbkText>> FetchSuggestions(HttpClient& client, const GbkText& keyword) {
  Result<GbkText> reply = FetchSuggestionReply(client, keyword);
  if (!reply.ok()) return reply.status();
  std::vector<GbkText> words;
  for (std::string& word : ParseSuggestionReply(reply->bytes)) words.emplace_back(std::move(word));
  return words;
}

Result<GbkText> FetchSuggestionReply(HttpClient& client, const GbkText& keyword) {
  client.SetReferer(config::SearchHome());
  client.SetUserAgent(kSuggestUserAgent);
  // Sent although the request has no body: the engine's own search box does the same.
  client.SetContentType("application/x-www-form-urlencoded");
  std::string url = "http://" + config::SuggestHost() +
                    "/su?wd=" + PercentEncode(GbkToUtf8(keyword.bytes)) + kUrlTail;
  HttpResult result = client.Get(url);
  if (!result.ok) return StatusOf(result);
  return GbkText(std::move(result.body));
}

}  // namespace seo5
