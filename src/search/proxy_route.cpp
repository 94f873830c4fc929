#include "search/proxy_route.h"

#include <algorithm>

#include "search/fetch.h"
#include "search/result_page.h"
#include "sync/mutex.h"
#include "text/gbk.h"

namespace seo5 {
namespace {

struct Route {
  Mutex mu;
  std::shared_ptr<ProxyPool> pool GUARDED_BY(mu);
};

Route& TheRoute() {
  static Route route;
  return route;
}

// A result page is never redirected by the engine except to its verification page: a
// redirect anywhere else came from the proxy (a portal, a login page of its own).
bool RedirectedByProxy(const std::string& url, const HttpResult& r) {
  if (r.status < 300 || r.status > 399) return false;
  size_t path = url.find("://");
  path = url.find('/', path == std::string::npos ? 0 : path + 3);
  if (path == std::string::npos || url.compare(path, 3, "/s?") != 0) return false;
  return !IsVerificationAddress(r.location);
}

// The first result page of a search (no "pn", or "pn=0"): every keyword and list asks for
// it, and every engine answers it with results or its no-results page.
bool IsFirstResultPage(const std::string& url) {
  size_t path = url.find("://");
  path = url.find('/', path == std::string::npos ? 0 : path + 3);
  if (path == std::string::npos || url.compare(path, 3, "/s?") != 0) return false;
  for (const char* pn : {"?pn=", "&pn="}) {
    size_t at = url.find(pn, path);
    if (at == std::string::npos) continue;
    size_t value = at + 4;
    size_t end = url.find_first_of("&#", value);
    return url.substr(value, end == std::string::npos ? std::string::npos : end - value) == "0";
  }
  return true;
}

// Whether a first result page came from the engine: a reader read it, or it is the
// engine's no-results page.
bool IsEnginesPage(const std::string& body) {
  const PageKind kind = ReadResultPage(body, 0, /*expected=*/true).kind;
  return kind == PageKind::kRead || kind == PageKind::kNoResults;
}

bool IsVerification(const HttpResult& r) {
  if (r.status >= 300 && r.status <= 399) return IsVerificationAddress(r.location);
  return r.ok && IsVerificationBody(r.body);
}

HttpResult NoProxyLeft() {
  HttpResult r;
  r.failure = HttpFailure::kCannotConnect;
  r.proxy_fault = true;
  r.error = "every proxy of the list rests, is set aside or has no room";
  return r;
}

}  // namespace

void UseProxyPool(std::shared_ptr<ProxyPool> pool) {
  Route& route = TheRoute();
  MutexLock lock(&route.mu);
  route.pool = std::move(pool);
}

std::shared_ptr<ProxyPool> ProxyPoolInUse() {
  Route& route = TheRoute();
  MutexLock lock(&route.mu);
  return route.pool;
}

std::unique_ptr<HttpClient> NewSearchClient() {
  std::shared_ptr<ProxyPool> pool = ProxyPoolInUse();
  if (!pool) return NewHttpClient();
  return std::make_unique<PooledClient>(std::move(pool));
}

PooledClient::PooledClient(std::shared_ptr<ProxyPool> pool) : pool_(std::move(pool)) {
  current_ = pool_->Take(&claimed_);
}

PooledClient::~PooledClient() { LetGo(); }

void PooledClient::LetGo() {
  if (current_ && claimed_ > 0) pool_->Release(*current_, claimed_);
  claimed_ = 0;
}

HttpResult PooledClient::Get(const std::string& url) { return Send(false, url, ""); }

HttpResult PooledClient::Post(const std::string& url, const std::string& body) {
  return Send(true, url, body);
}

std::optional<size_t> PooledClient::TakeWaitingForRoom() {
  const StopFlag never;
  const StopFlag& stop = stop_ ? *stop_ : never;
  const auto deadline = std::chrono::steady_clock::now() + kMaxRoomWait;
  for (;;) {
    if (std::optional<size_t> taken = pool_->Take(&claimed_)) return taken;
    // A proxy that rests after a verification page is not waited for here: the keyword
    // loop (pacing.h) waits for it, and says so; a single command fails at once.
    const ProxyPool::Wait wait = pool_->UntilReady();
    if (wait.duration.count() > 0 && !wait.paced) return std::nullopt;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Room that came back between the two questions is taken on the next turn.
    const auto pause = std::max(wait.duration, std::chrono::milliseconds(1));
    if (pause > left || !stop.Sleep(pause)) return std::nullopt;
  }
}

bool PooledClient::HoldUsableProxy() {
  if (current_ && pool_->Ready(*current_) && inner_) return true;
  if (!current_ || !pool_->Ready(*current_)) {
    LetGo();
    current_ = TakeWaitingForRoom();
  }
  if (!current_) return false;
  // A new connection (and cookie jar) for each proxy: the engine must not see one
  // client's cookies come from several addresses.
  inner_ = NewHttpClient();
  inner_->SetProxy(pool_->proxy(*current_).ForClient());
  return true;
}

void PooledClient::Forward() {
  inner_->SetReferer(referer_);
  inner_->SetUserAgent(user_agent_);
  inner_->SetContentType(content_type_);
  inner_->SetLimits(limits_);
  inner_->SetMaxBodyBytes(max_body_bytes_);
  inner_->SetStopFlag(stop_);
  inner_->SetBodyProgress(body_progress_);
  inner_->SetBodySink(body_sink_);
}

bool PooledClient::TakeAnother(size_t not_this) {
  LetGo();
  inner_.reset();
  current_ = pool_->Take(&claimed_);
  return current_ && *current_ != not_this;
}

HttpResult PooledClient::Send(bool post, const std::string& url, const std::string& body) {
  HttpResult r = NoProxyLeft();
  // A first result page that no reader could read, and the proxy it came through: either
  // the engine changed its markup or the proxy answered for it (a captive portal, a page
  // of its own). The next proxy tells which.
  std::optional<size_t> unread_by;
  HttpResult unread;
  const bool first_page = IsFirstResultPage(url);
  std::string trouble;  // the latest proxy that failed under this request
  for (size_t attempt = 0; attempt < pool_->size(); ++attempt) {
    if (!HoldUsableProxy()) break;
    Forward();
    r = post ? inner_->Post(url, body) : inner_->Get(url);
    const size_t used = *current_;
    const std::string shown = pool_->proxy(used).Display();
    if (r.failure == HttpFailure::kStopped) break;
    if (r.proxy_fault || RedirectedByProxy(url, r)) {
      if (!r.proxy_fault) r.error = "the proxy redirected a result page";
      r.proxy_fault = true;
      trouble = Gbk("代理 ") + Utf8ToGbk(shown) +
                (r.failure == HttpFailure::kTooSlow ? Gbk(" 无响应") : Gbk(" 不可用"));
      pool_->Failed(used, r.error);
      r.error = "proxy " + shown + ": " + r.error;
      continue;
    }
    const bool claimed = claimed_ > 0;
    if (claimed) --claimed_;
    const bool verification = IsVerification(r);
    if (verification)
      pool_->Blocked(used, claimed);
    else
      pool_->Answered(used, claimed);
    if (!first_page || !r.ok || verification) break;
    const bool engines = IsEnginesPage(r.body);
    if (!engines && !unread_by) {
      unread_by = used;
      unread = std::move(r);
      r = NoProxyLeft();
      if (TakeAnother(used)) continue;
      break;
    }
    // The engine's page came through this proxy: the other one answered for it. (Two
    // proxies that neither bring a readable page leave the question to the readers.)
    if (engines && unread_by) pool_->Failed(*unread_by, kNotTheEnginesPage);
    break;
  }
  if (unread_by && r.proxy_fault) r = std::move(unread);
  // A request that found no proxy left after one failed under an earlier request says
  // less than that one did: the proxy that failed stays named.
  if (r.proxy_fault && !trouble.empty()) proxy_trouble_ = trouble;
  if (r.proxy_fault && proxy_trouble_.empty()) proxy_trouble_ = Gbk("所有代理都在暂停中或不可用");
  last_failure_ = r.failure;
  return r;
}

std::string ProxyTroubleOf(const HttpClient& client) {
  const auto* pooled = dynamic_cast<const PooledClient*>(&client);
  return pooled ? pooled->proxy_trouble() : std::string();
}

}  // namespace seo5
