// SearchEngine: the sandbox's stand-in for the web-search engine, its suggestion service
// and its cached-copy host, each on its own port.
//
// Result pages ("/s?wd=K&pn=P&rn=R") are UTF-8 HTML, by default in the engine's classic
// markup (SetMarkup and SetKeywordMarkup choose today's, a mix or an unknown one): one
// block per result, marked id="N" with data-click and mu attributes, the title link with
// the keyword highlighted by <em> or <font>, a Chinese abstract, the display URL in
// <span class="g"> followed by a full date ("2026-12-1") or an hour count ("5小时前"),
// and a cached-copy link on the cache host. Each block is padded to more than 1700 bytes
// so that the greedy gaps of the per-result patterns never reach into a neighbour.
// At most 50 results per page; result numbers run from pn + 1. pn and rn are numbers from
// 0 to INT_MAX in plain digits (anything else is answered 400); a pn past the last
// result gives a page without results.
//
// Results are deterministic per keyword (seeded from a hash of its UTF-8 bytes): every
// keyword has between 300 and 699 results, each at a generated site that never repeats.
// Tests put a site where they need it:
//   engine.Place("关键词", "www.target.com/", {37, 120});          // full date, one blank
//   engine.Place("kw", "www.hour.com/", {12}, {DateForm::kHours});  // "N小时前"
//   engine.Place("kw", "www.wide.com/", {5}, {DateForm::kFullDate, 3});  // three blanks
// From outside the process, a keyword can carry its own placement:
//   "北京旅游 @www.target.com/#37,120"   "kw @www.hour.com/#12#hours"   "kw @w.cn/#5#blanks3"
// A keyword has no results (the no-results page with "抱歉，没有找到与") when
// SetResultCount(keyword, 0) was called, or when it starts with "nores".
//
// Suggestion replies ("/su?wd=K&cb=...") are GBK script text
//   window.bdsug.sug({q:"K",p:false,s:["w1","w2",...]});
// with the words written raw (no escaping). By default ten words built from the keyword,
// deterministic per keyword; keywords starting with "nosug" get the empty list "s:[]";
// "sugcomma" gets a word holding the separator (甲","乙, then 丙) and "sugbracket" one
// holding "]";
// SetSuggestions() gives any list, e.g. {"a\",\"b"} for a word holding the separator.
//
// The redirector "/link?url=TOKEN" (TOKEN: the target's bytes in hex; a target without a
// scheme is taken as http://) answers a 302 to the target, or with SetLinkAnswer the
// meta-refresh page; a token that names no target is answered 404. It is an engine
// request like a result page: logged and counted under "/link", delayed by the latency,
// and answered with the fault of every request, the verification page included.
//
// Fault switches (in-process, or flags of seo5-sandbox): latency per request, an HTTP
// status instead of the answer, a connection broken after the headers, and the
// verification page (title "百度安全验证"), for every request or for the result pages of
// one pn only. Every request is counted per path and logged with its raw target and
// headers.
//
// Threading: every method may be called from any thread; Start/Stop from one thread.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace seo5::sandbox {

enum class DateForm { kFullDate, kHours };

// The markup of result pages (today_pages.h): the classic one that the first reader
// reads, today's, a mix of both by keyword and page, or one that no reader knows.
enum class Markup { kClassic, kToday, kMixed, kUnknown };
// "classic", "today", "mixed", "unknown" and back; nullopt for any other name.
std::optional<Markup> ParseMarkup(const std::string& name);
const char* MarkupName(Markup markup);

// How the redirector answers "/link?url=TOKEN": a 302 with the target as Location, or a
// 200 page that names it in a meta refresh (URL='...') and a script.
enum class LinkAnswer { kRedirect, kMetaRefresh };

// How a placed site's result shows its date.
struct ResultLook {
  DateForm date = DateForm::kFullDate;
  int blanks_before_date = 1;
};

struct Fault {
  int status = 0;             // answer with this HTTP status (0: no)
  bool drop = false;          // send the headers, then break the connection
  bool verification = false;  // serve the verification page with status 200
  bool any() const { return status != 0 || drop || verification; }
};

struct SeenRequest {
  std::string target;  // path and query exactly as they arrived
  // As the server library parses them: percent-escapes in values come out decoded.
  std::multimap<std::string, std::string> headers;
  std::string Header(const std::string& name) const;  // "" when absent
  bool HasHeader(const std::string& name) const;
};

class SearchEngine {
 public:
  SearchEngine();
  ~SearchEngine();
  SearchEngine(const SearchEngine&) = delete;
  SearchEngine& operator=(const SearchEngine&) = delete;

  // Port 0 binds any free port. Throws std::runtime_error when a port cannot be bound.
  void Start(const std::string& bind_address, int search_port, int suggest_port, int cache_port);
  void Stop();

  int search_port() const;
  int suggest_port() const;
  int cache_port() const;
  // "127.0.0.1:PORT", for the client's endpoint settings.
  std::string SearchHost() const;
  std::string SuggestHost() const;
  std::string CacheHost() const;

  // Results (keywords and sites in UTF-8, as they travel in URLs and pages). Placing a
  // site that is already placed for the keyword replaces its earlier places.
  void Place(const std::string& keyword, const std::string& site, const std::vector<int>& ranks,
             ResultLook look = {});
  void SetResultCount(const std::string& keyword, int count);
  void SetSuggestions(const std::string& keyword, std::vector<std::string> words);

  // Markup of every result page, of the pages with one pn, and of one keyword's pages
  // (UTF-8); the keyword's wins over the page's, which wins over every page's.
  void SetMarkup(Markup markup);
  void SetPageMarkup(int pn, Markup markup);
  void SetKeywordMarkup(const std::string& keyword, Markup markup);
  void SetLinkAnswer(LinkAnswer answer);

  // Faults.
  void SetLatency(std::chrono::milliseconds per_request);
  void SetFault(Fault fault);              // every request on every port
  void SetPageFault(int pn, Fault fault);  // result pages with this pn only
  // Result pages of this keyword (UTF-8) only; a fault without effect removes it.
  void SetKeywordFault(const std::string& keyword, Fault fault);

  // Forgets placements, suggestion lists, markups, faults, counters and the log.
  void Reset();

  // Requests seen per path ("/s", "/su", "/c", ...), faulted ones included.
  int RequestCount(const std::string& path) const;
  // Requests seen on every path together.
  int TotalRequestCount() const;
  std::vector<SeenRequest> Requests(const std::string& path) const;
  std::optional<SeenRequest> LastRequest(const std::string& path) const;
  // Client connections accepted on all ports (connection reuse shows here).
  int ConnectionCount() const;

  // The page and reply bodies, as served (for benchmarks and tests of the markup).
  // In the markup the engine would serve the page in.
  std::string ResultPageHtml(const std::string& keyword, int pn, int rn) const;
  std::string SuggestionReply(const std::string& keyword) const;  // GBK
  // The display text of result `number` of `keyword` (generated or placed).
  std::string SiteAt(const std::string& keyword, int number) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace seo5::sandbox
