/*
 * Serves the fake search engine on three Listeners: result pages on "/s", suggestions on "/su",
 * and the redirector, cached-copy page and 404s through a catch-all. Every handler first calls
 * Admit, which counts and logs the request under the mutex, picks the fault that applies and
 * sleeps for the configured latency. Apply then either answers with that fault or lets the normal
 * answer proceed. Test settings (placements, suggestion lists, markups, faults, link answer) live
 * in Impl under one mutex. Handlers copy what they need under the lock and render pages outside
 * it.
 */
#include "search_engine.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <thread>
#include <utility>

#include "listener.h"
#include "result_markup.h"

#include "sync/mutex.h"

namespace seo5::sandbox {
namespace {

// Caps only the stored log per path; counts keeps growing without limit.
constexpr size_t kLogLimit = 2000;  // requests kept per path

// A page number or size: absent gives `fallback`; otherwise digits only, up to INT_MAX.
// nullopt for anything else (a sign, a blank, a larger number).
std::optional<int> PageParam(const httplib::Request& req, const char* name, int fallback) {
  // Example: "20" gives 20, "" or "+5" gives nullopt, and "2147483648" passes the length check but
  // exceeds INT_MAX, so it gives nullopt.
  if (!req.has_param(name)) return fallback;
  std::string text = req.get_param_value(name);
  // At most ten digits (9,999,999,999) fit easily in int64_t, so the loop cannot overflow before
  // the INT_MAX check.
  if (text.empty() || text.size() > 10) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > INT_MAX) return std::nullopt;
  return static_cast<int>(value);
}

// The engine's pages are answers to GET requests; nothing larger than a long URL and
// its headers is ever needed.
ListenerLimits EngineLimits() {
  ListenerLimits limits;
  // 64u << 10 is 65,536 bytes.
  limits.max_request_bytes = 64u << 10;
  return limits;
}

// The target of a redirector token: its hex digits decoded up to the first that is not
// one; a target without a scheme is an http:// address. Empty when nothing decodes.
std::string LinkTarget(const std::string& hex) {
  std::string target;
  // Reads two characters per step, so an odd trailing digit is ignored. Decoding stops at the
  // first pair that is not hex, so any later valid pairs are ignored.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    if (!std::isxdigit(static_cast<unsigned char>(hex[i])) ||
        !std::isxdigit(static_cast<unsigned char>(hex[i + 1])))
      break;
    target += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  if (target.empty()) return target;
  return target.find("://") == std::string::npos ? "http://" + target : target;
}

}  // namespace

namespace {

// The single table behind both ParseMarkup and MarkupName, so the two directions always agree.
constexpr std::pair<const char*, Markup> kMarkupNames[] = {{"classic", Markup::kClassic},
                                                            {"today", Markup::kToday},
                                                            {"mixed", Markup::kMixed},
                                                            {"unknown", Markup::kUnknown}};

}  // namespace

std::optional<Markup> ParseMarkup(const std::string& name) {
  for (const auto& [text, markup] : kMarkupNames)
    if (name == text) return markup;
  return std::nullopt;
}

const char* MarkupName(Markup markup) {
  for (const auto& [text, value] : kMarkupNames)
    if (value == markup) return text;
  // Reached only for a value absent from the table.
  return "classic";
}

std::string SeenRequest::Header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

bool SeenRequest::HasHeader(const std::string& name) const {
  return headers.find(name) != headers.end();
}

struct SearchEngine::Impl {
  std::string address = "127.0.0.1";
  Listener search{"search engine", EngineLimits()};
  Listener suggest{"suggestion service", EngineLimits()};
  Listener cache{"cached-copy host", EngineLimits()};

  mutable Mutex mu;
  // Keywords never changed by a test are not stored; ResultsOf regenerates them from the keyword
  // each time.
  std::map<std::string, KeywordResults> results GUARDED_BY(mu);  // only keywords tests changed
  std::map<std::string, std::vector<std::string>> suggestions GUARDED_BY(mu);
  Markup markup GUARDED_BY(mu) = Markup::kClassic;
  std::map<int, Markup> page_markups GUARDED_BY(mu);
  std::map<std::string, Markup> keyword_markups GUARDED_BY(mu);
  LinkAnswer link_answer GUARDED_BY(mu) = LinkAnswer::kRedirect;
  std::chrono::milliseconds latency GUARDED_BY(mu){0};
  Fault fault GUARDED_BY(mu);
  std::map<int, Fault> page_faults GUARDED_BY(mu);
  std::map<std::string, Fault> keyword_faults GUARDED_BY(mu);
  std::map<std::string, int> counts GUARDED_BY(mu);
  std::map<std::string, std::deque<SeenRequest>> log GUARDED_BY(mu);

  // Returns a copy, so callers can render after releasing the lock.
  KeywordResults ResultsOf(const std::string& keyword) const REQUIRES(mu) {
    auto it = results.find(keyword);
    if (it != results.end()) return it->second;
    return DefaultResults(keyword);
  }
  // Precedence is keyword, then pn, then the engine-wide setting. kMixed is returned as is and
  // resolved later by MarkupOfPage inside the renderer.
  Markup MarkupOf(const std::string& keyword, int pn) const REQUIRES(mu) {
    auto it = keyword_markups.find(keyword);
    if (it != keyword_markups.end()) return it->second;
    auto page = page_markups.find(pn);
    return page != page_markups.end() ? page->second : markup;
  }
  KeywordResults& MutableResults(const std::string& keyword) REQUIRES(mu) {
    auto it = results.find(keyword);
    // The first change to a keyword copies its generated results, including any placement carried
    // in the keyword text, so the edit starts from what the page already showed.
    if (it == results.end()) it = results.emplace(keyword, ResultsOf(keyword)).first;
    return it->second;
  }

  // Records the request and returns the fault to apply to it.
  Fault Admit(const httplib::Request& req, std::optional<int> pn) {
    std::chrono::milliseconds delay;
    Fault applied;
    {
      MutexLock hold(&mu);
      // Counted and logged before any fault is chosen, so faulted requests show up in RequestCount
      // and Requests too.
      ++counts[req.path];
      SeenRequest seen;
      seen.target = req.target;
      for (const auto& [k, v] : req.headers) seen.headers.emplace(k, v);
      auto& entries = log[req.path];
      entries.push_back(std::move(seen));
      // Drops the oldest entry once a path holds more than kLogLimit requests.
      if (entries.size() > kLogLimit) entries.pop_front();
      delay = latency;
      applied = fault;
      // Result pages only, since every other caller passes nullopt. The engine-wide fault is the
      // base; a page fault replaces it; a keyword fault replaces both.
      if (pn) {
        auto it = page_faults.find(*pn);
        // any() is checked because SetPageFault also stores faults with no effect. Keyword faults
        // need no such check, because SetKeywordFault stores only faults that have one.
        if (it != page_faults.end() && it->second.any()) applied = it->second;
        auto kw = keyword_faults.find(req.get_param_value("wd"));
        if (kw != keyword_faults.end()) applied = kw->second;
      }
    }
    // Sleeps after the lock is released, so one delayed request does not hold up the others or the
    // setters.
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
    return applied;
  }

  // Applies a fault; returns true when the answer has been decided by it.
  static bool Apply(const Fault& f, httplib::Response& res, bool verification_allowed) {
    // Checked in the order drop, status, verification, so a fault that sets several of them acts
    // as the first one that is set.
    if (f.drop) {
      // Promise a body, then abandon it: the client sees a broken transfer.
      res.set_content_provider(4096, "text/html",
                               [](size_t, size_t, httplib::DataSink&) { return false; });
      return true;
    }
    if (f.status != 0) {
      res.status = f.status;
      // A 3xx status also gets a Location header, so clients that follow redirects see a target.
      if (f.status >= 300 && f.status < 400)
        res.set_header("Location", "http://wappass.baidu.com/static/captcha/tuxing.html");
      res.set_content("error " + std::to_string(f.status), "text/plain");
      return true;
    }
    // Suggestions and the catch-all paths pass false, so a verification fault leaves their normal
    // answer in place.
    if (f.verification && verification_allowed) {
      res.set_content(RenderVerificationPage(), "text/html; charset=utf-8");
      return true;
    }
    return false;
  }

  void ServeResults(const httplib::Request& req, httplib::Response& res) {
    std::optional<int> pn = PageParam(req, "pn", 0);
    std::optional<int> rn = PageParam(req, "rn", 10);
    // The fault is applied before pn and rn are validated. A malformed pn is still counted and can
    // get the engine-wide fault, but no page or keyword fault, because Admit received nullopt.
    if (Apply(Admit(req, pn), res, true)) return;
    if (!pn || !rn) {
      res.status = 400;
      res.set_content("pn and rn are numbers from 0 to 2147483647\n", "text/plain");
      return;
    }
    std::string keyword = req.get_param_value("wd");
    KeywordResults r;
    Markup page_markup;
    {
      MutexLock hold(&mu);
      r = ResultsOf(keyword);
      page_markup = MarkupOf(keyword, *pn);
    }
    // Set only when the request carries no cookie of that name. The value comes from KeywordHash
    // over the client's address and port, so it is stable for one client endpoint.
    if (req.get_header_value("Cookie").find("BAIDUID=") == std::string::npos) {
      res.set_header(
          "Set-Cookie",
          "BAIDUID=" +
              std::to_string(KeywordHash(req.remote_addr + std::to_string(req.remote_port))) +
              ":FG=1; path=/");
    }
    // Links name the hosts as the client addressed us, so its link patterns recognise them.
    std::string host = req.get_header_value("Host");
    // Falls back to the bind address when the request has no Host header.
    if (host.empty()) host = SearchHostText(search.port());
    std::string cache_host = host.substr(0, host.rfind(':')) + ":" + std::to_string(cache.port());
    res.set_content(RenderResultPage(keyword, *pn, *rn, r, host, cache_host, page_markup),
                    "text/html; charset=utf-8");
  }

  void ServeSuggestions(const httplib::Request& req, httplib::Response& res) {
    if (Apply(Admit(req, std::nullopt), res, false)) return;
    std::string keyword = req.get_param_value("wd");
    std::vector<std::string> words;
    {
      MutexLock hold(&mu);
      auto it = suggestions.find(keyword);
      // An explicit list, even an empty one, wins over the generated words.
      words = it != suggestions.end() ? it->second : DefaultSuggestions(keyword);
    }
    res.set_content(RenderSuggestionReply(keyword, words), "text/javascript; charset=gbk");
  }

  void ServeLink(const httplib::Request& req, httplib::Response& res) {
    if (Apply(Admit(req, std::nullopt), res, true)) return;
    std::string target = LinkTarget(req.get_param_value("url"));
    // An empty target means the token decoded to nothing, for example a missing url= or a first
    // pair that is not hex.
    if (target.empty()) {
      res.status = 404;
      res.set_content("no such link", "text/plain");
      return;
    }
    LinkAnswer answer;
    {
      MutexLock hold(&mu);
      answer = link_answer;
    }
    if (answer == LinkAnswer::kRedirect) {
      // Answers a 302 with the target as Location.
      res.set_redirect(target);
      return;
    }
    res.set_content(RenderMetaRefreshPage(target), "text/html; charset=utf-8");
  }

  void ServeOther(const httplib::Request& req, httplib::Response& res) {
    // Handed over before Admit, because ServeLink admits the request itself; otherwise it would be
    // counted and delayed twice.
    if (req.path == "/link") return ServeLink(req, res);
    if (Apply(Admit(req, std::nullopt), res, false)) return;
    // Any path on any port answers with the fixed cached-copy page when it is "/c", whatever the
    // query.
    if (req.path == "/c") {
      res.set_content(
          "<html><head><meta charset=\"utf-8\"><title>百度快照</title></head>"
          "<body>这是网页的快照。</body></html>",
          "text/html; charset=utf-8");
      return;
    }
    res.status = 404;
    res.set_content("not found", "text/plain");
  }

  // Uses the bind address from Start, so these host texts differ from the Host header when a
  // client addressed the engine by another name.
  std::string SearchHostText(int port) const { return address + ":" + std::to_string(port); }
};

SearchEngine::SearchEngine() : impl_(std::make_unique<Impl>()) {}

SearchEngine::~SearchEngine() { Stop(); }

void SearchEngine::Start(const std::string& bind_address, int search_port, int suggest_port,
                         int cache_port) {
  Impl& d = *impl_;
  d.address = bind_address;
  // The handlers capture Impl by reference, which stays valid because impl_ lives as long as the
  // SearchEngine.
  auto results = [&d](const httplib::Request& q, httplib::Response& r) { d.ServeResults(q, r); };
  auto suggest = [&d](const httplib::Request& q, httplib::Response& r) {
    d.ServeSuggestions(q, r);
  };
  auto other = [&d](const httplib::Request& q, httplib::Response& r) { d.ServeOther(q, r); };
  // "/s" and "/su" are registered before ".*" because the server answers with the first matching
  // handler; in the other order the catch-all would take every request.
  d.search.server().Get("/s", results);
  d.search.server().Get(".*", other);
  d.suggest.server().Get("/su", suggest);
  d.suggest.server().Get(".*", other);
  d.cache.server().Get(".*", other);
  try {
    d.search.Start(bind_address, search_port);
    d.suggest.Start(bind_address, suggest_port);
    d.cache.Start(bind_address, cache_port);
  } catch (...) {
    Stop();
    throw;
  }
}

void SearchEngine::Stop() {
  impl_->search.Stop();
  impl_->suggest.Stop();
  impl_->cache.Stop();
}

int SearchEngine::search_port() const { return impl_->search.port(); }
int SearchEngine::suggest_port() const { return impl_->suggest.port(); }
int SearchEngine::cache_port() const { return impl_->cache.port(); }
std::string SearchEngine::SearchHost() const { return impl_->SearchHostText(impl_->search.port()); }
std::string SearchEngine::SuggestHost() const {
  return impl_->SearchHostText(impl_->suggest.port());
}
std::string SearchEngine::CacheHost() const { return impl_->SearchHostText(impl_->cache.port()); }

void SearchEngine::Place(const std::string& keyword, const std::string& site,
                         const std::vector<int>& ranks, ResultLook look) {
  MutexLock hold(&impl_->mu);
  KeywordResults& r = impl_->MutableResults(keyword);
  // A site placed again moves: its earlier places (the demo data's known ranks, say) go.
  for (auto it = r.placed.begin(); it != r.placed.end();)
    it = it->second.site == site ? r.placed.erase(it) : std::next(it);
  for (int rank : ranks) {
    // Ranks below 1 are skipped without error. A rank that another site held is overwritten, and
    // the last look given wins.
    if (rank < 1) continue;
    r.placed[rank] = {site, look};
    // Raises count so that a placed rank always exists. Example: placing at 900 on a keyword with
    // 450 results makes it 900.
    r.count = std::max(r.count, rank);
  }
}

void SearchEngine::SetResultCount(const std::string& keyword, int count) {
  MutexLock hold(&impl_->mu);
  // A negative count is stored as 0, which gives the no-results page.
  impl_->MutableResults(keyword).count = std::max(0, count);
}

void SearchEngine::SetSuggestions(const std::string& keyword, std::vector<std::string> words) {
  MutexLock hold(&impl_->mu);
  impl_->suggestions[keyword] = std::move(words);
}

void SearchEngine::SetMarkup(Markup markup) {
  MutexLock hold(&impl_->mu);
  impl_->markup = markup;
}

void SearchEngine::SetPageMarkup(int pn, Markup markup) {
  MutexLock hold(&impl_->mu);
  impl_->page_markups[pn] = markup;
}

void SearchEngine::SetKeywordMarkup(const std::string& keyword, Markup markup) {
  MutexLock hold(&impl_->mu);
  impl_->keyword_markups[keyword] = markup;
}

void SearchEngine::SetLinkAnswer(LinkAnswer answer) {
  MutexLock hold(&impl_->mu);
  impl_->link_answer = answer;
}

void SearchEngine::SetLatency(std::chrono::milliseconds per_request) {
  MutexLock hold(&impl_->mu);
  impl_->latency = per_request;
}

void SearchEngine::SetFault(Fault fault) {
  MutexLock hold(&impl_->mu);
  impl_->fault = fault;
}

void SearchEngine::SetPageFault(int pn, Fault fault) {
  MutexLock hold(&impl_->mu);
  impl_->page_faults[pn] = fault;
}

void SearchEngine::SetKeywordFault(const std::string& keyword, Fault fault) {
  MutexLock hold(&impl_->mu);
  if (fault.any())
    impl_->keyword_faults[keyword] = fault;
  else
    impl_->keyword_faults.erase(keyword);
}

// Also resets the connection counters, but the listeners keep running.
void SearchEngine::Reset() {
  MutexLock hold(&impl_->mu);
  impl_->results.clear();
  impl_->suggestions.clear();
  impl_->markup = Markup::kClassic;
  impl_->page_markups.clear();
  impl_->keyword_markups.clear();
  impl_->link_answer = LinkAnswer::kRedirect;
  impl_->latency = std::chrono::milliseconds(0);
  impl_->fault = Fault{};
  impl_->page_faults.clear();
  impl_->keyword_faults.clear();
  impl_->counts.clear();
  impl_->log.clear();
  impl_->search.ResetConnectionCount();
  impl_->suggest.ResetConnectionCount();
  impl_->cache.ResetConnectionCount();
}

int SearchEngine::RequestCount(const std::string& path) const {
  MutexLock hold(&impl_->mu);
  auto it = impl_->counts.find(path);
  return it == impl_->counts.end() ? 0 : it->second;
}

// Sums the per-path counters, which the log cap does not limit, so the total can exceed the number
// of logged requests.
int SearchEngine::TotalRequestCount() const {
  MutexLock hold(&impl_->mu);
  int total = 0;
  for (const auto& [path, count] : impl_->counts) total += count;
  return total;
}

std::vector<SeenRequest> SearchEngine::Requests(const std::string& path) const {
  MutexLock hold(&impl_->mu);
  auto it = impl_->log.find(path);
  if (it == impl_->log.end()) return {};
  // Copies the deque into a new vector while the lock is held.
  return {it->second.begin(), it->second.end()};
}

std::optional<SeenRequest> SearchEngine::LastRequest(const std::string& path) const {
  MutexLock hold(&impl_->mu);
  auto it = impl_->log.find(path);
  if (it == impl_->log.end() || it->second.empty()) return std::nullopt;
  return it->second.back();
}

int SearchEngine::ConnectionCount() const {
  // Reads the listeners' counters without the mutex, which does not guard them.
  return impl_->search.connections() + impl_->suggest.connections() + impl_->cache.connections();
}

std::string SearchEngine::ResultPageHtml(const std::string& keyword, int pn, int rn) const {
  KeywordResults r;
  Markup markup;
  {
    MutexLock hold(&impl_->mu);
    r = impl_->ResultsOf(keyword);
    markup = impl_->MarkupOf(keyword, pn);
  }
  // Renders with the bind-address hosts, not a request's Host header, so links can differ from a
  // page served to a client that used another host name.
  return RenderResultPage(keyword, pn, rn, r, SearchHost(), CacheHost(), markup);
}

std::string SearchEngine::SiteAt(const std::string& keyword, int number) const {
  MutexLock hold(&impl_->mu);
  // Resolved from the same stored or generated results that a served page uses.
  return SiteOf(keyword, number, impl_->ResultsOf(keyword));
}

std::string SearchEngine::SuggestionReply(const std::string& keyword) const {
  std::vector<std::string> words;
  {
    MutexLock hold(&impl_->mu);
    auto it = impl_->suggestions.find(keyword);
    words = it != impl_->suggestions.end() ? it->second : DefaultSuggestions(keyword);
  }
  return RenderSuggestionReply(keyword, words);
}

}  // namespace seo5::sandbox
