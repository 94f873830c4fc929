// ProxyPool: the proxies of a run and which of them may be used now. Keywords take the
// proxies in turn; a proxy that met the engine's verification page rests, with its own
// growing pause (the rules of PacingPolicy, one proxy at a time); a proxy that failed
// (no connection, garbage, a stall, 407) is set aside for a pause of its own kind; a
// request that goes well through a proxy clears both.
//
// A proxy also learns its own rate, so that it stops meeting the verification page: the
// first time it meets it, the requests the engine answered through it within the last
// rest period (rest.first_pause) become its budget, and from then on the pool hands it
// out only while it has sent fewer than that within the last rest period. Every request
// counts, result pages and redirect resolutions alike: the engine may count them all, and
// if it counts only some, a budget in requests still holds the same mix under its limit.
// A budget that meets the page again shrinks to 3/4 of what passed, and never grows back
// within a run (a limit met twice is not worth trying a third time). A proxy never blocked
// has no budget. A client that takes a proxy claims room for a keyword's requests
// (requests_per_keyword, or the whole budget if smaller), so that the pages of one keyword
// fit on one proxy even while other threads take it too.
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
#include <deque>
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
  // The room a client claims when it takes a proxy: a keyword's four result pages.
  int requests_per_keyword = 4;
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

  // The next proxy in turn that neither rests nor lacks room for a keyword, moving the
  // turn past it and claiming that room (its size in *claimed, if given; the taker hands
  // back what it did not use with Release); nullopt when there is none.
  std::optional<size_t> Take(int* claimed = nullptr);
  // Hands back `unused` requests of the room claimed on proxy `i`.
  void Release(size_t i, int unused);
  // Whether proxy `i` neither rests nor is set aside (its budget aside: a client that
  // holds a proxy keeps it for the rest of its keyword).
  bool Ready(size_t i) const;
  // How long until some proxy may be taken (zero when one may now), and which; `paced`:
  // that proxy does not rest but waits for room in its budget.
  struct Wait {
    std::chrono::milliseconds duration{0};
    size_t proxy = 0;
    bool paced = false;
  };
  Wait UntilReady() const;

  // Each report below is of one request sent through proxy `i`; `claimed`: it used the
  // room the reporter claimed with Take.
  //
  // The request brought the engine's verification page: the proxy rests, and learns (or
  // shrinks) its budget.
  void Blocked(size_t i, bool claimed = false);
  // The proxy failed (`why`, UTF-8, without a password): it is set aside. The request is
  // taken not to have reached the engine.
  void Failed(size_t i, const std::string& why);
  // The engine answered: the proxy's pauses start over.
  void Answered(size_t i, bool claimed = false);
  // How many times so far a proxy was rested or set aside, or a taker found none: a
  // keyword that saw this change while it was looked up lost its proxy and is worth
  // another try.
  uint64_t setbacks() const;
  // The requests proxy `i` may send per rest period, once learned.
  std::optional<int> budget(size_t i) const;

 private:
  struct State {
    int strikes = 0;  // rests and set-asides since the last answer
    Clock::time_point back_at{};
    std::optional<int> budget;
    // Requests sent through the proxy that reached the engine, and those of them it
    // answered, each at the time its reply came (never earlier than the engine counted
    // it), oldest first; none older than one rest period.
    std::deque<Clock::time_point> sent;
    std::deque<Clock::time_point> answered;
    int claimed = 0;  // room claimed by takers and not yet used or handed back
  };
  std::chrono::milliseconds Period() const { return policy_.rest.first_pause; }
  void Forget(State& s, Clock::time_point now) const REQUIRES(mu_);
  // The room a taker claims on `s`, and whether `s` has it at `now`.
  int Need(const State& s) const;
  bool HasRoom(State& s, Clock::time_point now) const REQUIRES(mu_);
  // When `s` will have room, if no one sends meanwhile.
  Clock::time_point RoomAt(const State& s, Clock::time_point now) const REQUIRES(mu_);
  void Record(State& s, Clock::time_point now, bool answered, bool claimed) REQUIRES(mu_);
  // Learns or shrinks the budget of `s`; the text for the note (GBK).
  std::string Learn(State& s, Clock::time_point now) REQUIRES(mu_);
  void Sideline(size_t i, std::chrono::milliseconds first, const std::string& note_start,
                const std::string& note_end = "");

  const std::vector<Proxy> proxies_;
  const ProxyPoolPolicy policy_;
  const OnNote on_note_;
  const Now now_;
  mutable Mutex mu_;
  mutable std::vector<State> states_ GUARDED_BY(mu_);
  size_t turn_ GUARDED_BY(mu_) = 0;
  uint64_t setbacks_ GUARDED_BY(mu_) = 0;
};

}  // namespace seo5
