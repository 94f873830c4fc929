// How the search layer reaches the engine: directly, or, once a front-end has handed it a
// proxy pool, only ever through the pool's proxies. Every client that talks to the engine
// or its suggestion host comes from NewSearchClient; the back-end's service calls never
// do (they make their own clients with NewHttpClient, which go directly).
//
// A pooled client takes the next proxy in turn when it is made and keeps it, so the pages
// of one keyword and its redirect resolutions go out through one proxy; with it, it claims
// room for a keyword in the proxy's budget (proxy_pool.h) and hands back what it did not
// use when it lets the proxy go. A client kept for more than a keyword's requests goes
// on through its proxy past that room: only the verification page moves it. It tells the
// pool how each request went: the verification page rests the proxy (and the client moves to
// the next proxy for its later requests); a failure of the proxy's own sets it aside and
// sends the same request again through the next proxy, as many times as there are
// proxies. A request that finds every proxy out of room in its budget (none resting)
// waits for the first to have room, at most kMaxRoomWait, and a stop ends the wait: room
// comes back within one rest period, and a single command would otherwise fail for a
// wait of seconds. When no proxy is left (every one rests, is set aside, or has no room
// within that time) the request fails as kCannotConnect with proxy_fault set: never a
// direct connection.
//
// A proxy may also answer for the engine (a captive portal, a login or error page of its
// own, with status 200). A first result page through a proxy that no reader can read is
// asked for once more through the next proxy: when the engine's page (read, or its
// no-results page) comes through that one, the first proxy is set aside as failed
// (kNotTheEnginesPage) and the caller gets the engine's page; when it does not, the
// engine itself most likely changed, and the caller gets the page to judge.
//
// Threading: UseProxyPool and NewSearchClient from any thread; a client as HttpClient says.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/http_client.h"
#include "search/proxy_pool.h"

namespace seo5 {

// From now on, search clients go through `pool`; null: directly again. Front-ends set
// it once at start, before any search.
void UseProxyPool(std::shared_ptr<ProxyPool> pool);
// The pool in use, or null.
std::shared_ptr<ProxyPool> ProxyPoolInUse();

// Why a proxy that answered for the engine was set aside.
inline constexpr char kNotTheEnginesPage[] = "not the engine's page";

// PooledClient::proxy_trouble of `client` when it is one, else empty.
std::string ProxyTroubleOf(const HttpClient& client);

// The longest a request waits for room in a proxy's budget.
inline constexpr std::chrono::milliseconds kMaxRoomWait{60'000};

// A client for the engine: a PooledClient while a pool is in use, a direct one otherwise.
std::unique_ptr<HttpClient> NewSearchClient();

class PooledClient final : public HttpClient {
 public:
  explicit PooledClient(std::shared_ptr<ProxyPool> pool);
  ~PooledClient() override;

  HttpResult Get(const std::string& url) override;
  HttpResult Post(const std::string& url, const std::string& body) override;

  // The proxy the latest request went through (or was to), if any.
  std::optional<size_t> proxy_index() const { return current_; }
  // Why requests of this client failed for want of a working proxy, for a person (GBK):
  // "代理 P 无响应" (the latest proxy that failed under one stalled), "代理 P 不可用" (it
  // failed otherwise; P without its password), or, when none failed under them,
  // "所有代理都在暂停中或不可用" (none was left to try); empty while no request failed so.
  const std::string& proxy_trouble() const { return proxy_trouble_; }

 private:
  HttpResult Send(bool post, const std::string& url, const std::string& body);
  // Keeps the proxy in hand while the pool says it may be used, otherwise takes the next.
  bool HoldUsableProxy();
  void LetGo();
  // Takes the next proxy, waiting for room as the header says; nullopt when none is left.
  std::optional<size_t> TakeWaitingForRoom();
  // Lets the proxy in hand go and takes the next in turn (no waiting for room); false
  // when that is none or `not_this` again.
  bool TakeAnother(size_t not_this);
  void Forward();

  std::shared_ptr<ProxyPool> pool_;
  std::optional<size_t> current_;
  int claimed_ = 0;  // room on current_ claimed and not yet used
  std::string proxy_trouble_;
  std::unique_ptr<HttpClient> inner_;
};

}  // namespace seo5
