// ProxyPool: the proxies of a run and which of them may be used now. Keywords take the
// proxies in turn; a proxy that met the engine's verification page rests, with its own
// growing pause (the rules of PacingPolicy, one proxy at a time); a proxy that failed
// (no connection, garbage, a stall, 407) is set aside for a pause of its own kind; a
// request that goes well through a proxy clears both.
//
// The pool only keeps the books; whoever sends requests asks it which proxy to use and
// tells it how that went (PooledClient, proxy_route.h), and whoever may wait (the keyword
// loop of pacing.h) asks it how long until a proxy is back.
//
// Threading: every member may be called from any thread (an annotated Mutex guards the
// state). The note callback is called without the lock held, on the reporting thread.
// Ownership: shared (std::shared_ptr) by the front-end that read the list and the clients
// that use it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "search/pacing.h"
#include "search/proxy_list.h"
#include "sync/mutex.h"

namespace seo5 {

struct ProxyPoolPolicy {
  // The rest after a verification page: first_pause, growth and max_pause (max_tries is
  // the keyword loop's, not the pool's).
  PacingPolicy rest;
  // A proxy that failed: set aside for `set_aside`, growing as `rest` does, at most
  // `rest.max_pause`.
  std::chrono::milliseconds set_aside{60'000};
};

class ProxyPool {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;
  // A note for a person (GBK): a proxy rests or is set aside, and why.
  using OnNote = std::function<void(const std::string& note)>;

  // `proxies` not empty. `now` null: the steady clock.
  ProxyPool(std::vector<Proxy> proxies, ProxyPoolPolicy policy, OnNote on_note = nullptr,
            Now now = nullptr);
  ProxyPool(const ProxyPool&) = delete;
  ProxyPool& operator=(const ProxyPool&) = delete;

  size_t size() const { return proxies_.size(); }
  // Never changes after construction, so it needs no lock.
  const Proxy& proxy(size_t i) const { return proxies_[i]; }

  // The next proxy in turn that may be used now, moving the turn past it; nullopt when
  // every proxy rests or is set aside.
  std::optional<size_t> Take();
  // Whether proxy `i` may be used now.
  bool Ready(size_t i) const;
  // How long until some proxy may be used (zero when one may now), and which.
  struct Wait {
    std::chrono::milliseconds duration{0};
    size_t proxy = 0;
  };
  Wait UntilReady() const;

  // Proxy `i` brought the engine's verification page: it rests.
  void Blocked(size_t i);
  // Proxy `i` failed (`why`, UTF-8, without a password): it is set aside.
  void Failed(size_t i, const std::string& why);
  // A request through proxy `i` was answered by the engine: its pauses start over.
  void Answered(size_t i);
  // How many times so far a proxy was rested or set aside: a keyword that saw this
  // change while it was looked up lost its proxy and is worth another try.
  uint64_t setbacks() const;

 private:
  struct State {
    int strikes = 0;  // rests and set-asides since the last answer
    Clock::time_point back_at{};
  };
  void Sideline(size_t i, std::chrono::milliseconds first, const std::string& note_start);

  const std::vector<Proxy> proxies_;
  const ProxyPoolPolicy policy_;
  const OnNote on_note_;
  const Now now_;
  mutable Mutex mu_;
  std::vector<State> states_ GUARDED_BY(mu_);
  size_t turn_ GUARDED_BY(mu_) = 0;
  uint64_t setbacks_ GUARDED_BY(mu_) = 0;
};

}  // namespace seo5
