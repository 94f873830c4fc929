#include "search/proxy_pool.h"

#include <algorithm>
#include <initializer_list>

#include "text/gbk.h"

namespace seo5 {
namespace {

std::string SecondsText(std::chrono::milliseconds d) {
  return std::to_string((d.count() + 999) / 1000);  // rounded up: "0" reads as no pause
}

}  // namespace

ProxyPool::ProxyPool(std::vector<Proxy> proxies, ProxyPoolPolicy policy, OnNote on_note, Now now)
    : proxies_(std::move(proxies)),
      policy_(policy),
      on_note_(std::move(on_note)),
      now_(now ? std::move(now) : Now([] { return Clock::now(); })),
      states_(proxies_.size()) {}

void ProxyPool::Forget(State& s, Clock::time_point now) const {
  for (std::deque<Clock::time_point>* times : {&s.sent, &s.answered})
    while (!times->empty() && now - times->front() >= Period()) times->pop_front();
}

int ProxyPool::Need(const State& s) const {
  const int need = std::max(policy_.requests_per_keyword, 1);
  return s.budget ? std::min(need, *s.budget) : need;
}

bool ProxyPool::HasRoom(State& s, Clock::time_point now) const {
  if (!s.budget) return true;
  Forget(s, now);
  return static_cast<int>(s.sent.size()) + s.claimed + Need(s) <= *s.budget;
}

ProxyPool::Clock::time_point ProxyPool::RoomAt(const State& s, Clock::time_point now) const {
  if (!s.budget) return now;
  const int over = static_cast<int>(s.sent.size()) + s.claimed + Need(s) - *s.budget;
  if (over <= 0) return now;
  // Room comes as the oldest requests age out; room held by takers comes back when they
  // send or hand it back, at the latest (we guess) one period after the newest request.
  if (over <= static_cast<int>(s.sent.size())) return s.sent[over - 1] + Period();
  return (s.sent.empty() ? now : s.sent.back()) + Period();
}

std::optional<size_t> ProxyPool::Take(int* claimed) {
  const Clock::time_point now = now_();
  MutexLock lock(&mu_);
  for (size_t k = 0; k < states_.size(); ++k) {
    size_t i = (turn_ + k) % states_.size();
    State& s = states_[i];
    if (s.back_at <= now && HasRoom(s, now)) {
      turn_ = (i + 1) % states_.size();
      const int claim = s.budget ? Need(s) : 0;
      s.claimed += claim;
      if (claimed) *claimed = claim;
      return i;
    }
  }
  ++setbacks_;
  return std::nullopt;
}

void ProxyPool::Release(size_t i, int unused) {
  MutexLock lock(&mu_);
  State& s = states_[i];
  s.claimed = std::max(s.claimed - std::max(unused, 0), 0);
}

bool ProxyPool::Ready(size_t i) const {
  const Clock::time_point now = now_();
  MutexLock lock(&mu_);
  return states_[i].back_at <= now;
}

ProxyPool::Wait ProxyPool::UntilReady() const {
  const Clock::time_point now = now_();
  MutexLock lock(&mu_);
  Wait wait;
  Clock::time_point first = Clock::time_point::max();
  for (size_t i = 0; i < states_.size(); ++i) {
    State& s = states_[i];
    Forget(s, now);
    const Clock::time_point room = RoomAt(s, now);
    const Clock::time_point at = std::max(s.back_at, room);
    if (at <= now) return Wait{std::chrono::milliseconds(0), i, false};
    if (at < first) {
      first = at;
      wait.proxy = i;
      wait.paced = room > s.back_at;
    }
  }
  // Rounded up, so that a wait of that long always finds the proxy back.
  wait.duration = std::chrono::ceil<std::chrono::milliseconds>(first - now);
  return wait;
}

void ProxyPool::Record(State& s, Clock::time_point now, bool answered, bool claimed) {
  // Kept in order even when reports of two threads cross.
  if (!s.sent.empty()) now = std::max(now, s.sent.back());
  s.sent.push_back(now);
  if (answered) s.answered.push_back(now);
  if (claimed) s.claimed = std::max(s.claimed - 1, 0);
  Forget(s, now);
}

std::string ProxyPool::Learn(State& s, Clock::time_point now) {
  Forget(s, now);
  const int passed = static_cast<int>(s.answered.size());
  // The engine let `passed` through in about one period; one more was too many. A budget
  // that was kept and still met the page was too much for the engine: well under it.
  const int learned = s.budget ? std::min(*s.budget, passed * 3 / 4) : passed;
  s.budget = std::max(learned, 1);
  return Gbk("，此后每 ") + SecondsText(Period()) + Gbk(" 秒最多发 ") + std::to_string(*s.budget) +
         Gbk(" 个请求");
}

void ProxyPool::Sideline(size_t i, std::chrono::milliseconds first, const std::string& note_start,
                         const std::string& note_end) {
  const Clock::time_point now = now_();
  std::chrono::milliseconds pause;
  {
    MutexLock lock(&mu_);
    State& s = states_[i];
    ++s.strikes;
    PacingPolicy growing = policy_.rest;
    growing.first_pause = first;
    pause = std::max(growing.PauseBefore(s.strikes), std::chrono::milliseconds(0));
    // A proxy benched by two keywords at once keeps the later end.
    s.back_at = std::max(s.back_at, now + pause);
    ++setbacks_;
  }
  if (on_note_) on_note_(note_start + Gbk("，暂停 ") + SecondsText(pause) + Gbk(" 秒") + note_end);
}

void ProxyPool::Blocked(size_t i, bool claimed) {
  std::string learned;
  {
    const Clock::time_point now = now_();
    MutexLock lock(&mu_);
    State& s = states_[i];
    learned = Learn(s, now);
    Record(s, now, /*answered=*/false, claimed);
  }
  Sideline(i, policy_.rest.first_pause,
           Gbk("代理 ") + Utf8ToGbk(proxies_[i].Display()) + Gbk(" 遇到搜索引擎的验证页"), learned);
}

void ProxyPool::Failed(size_t i, const std::string& why) {
  Sideline(i, policy_.set_aside,
           Gbk("代理 ") + Utf8ToGbk(proxies_[i].Display()) + Gbk(" 不可用（") + Utf8ToGbk(why) +
               Gbk("）"));
}

void ProxyPool::Answered(size_t i, bool claimed) {
  const Clock::time_point now = now_();
  MutexLock lock(&mu_);
  State& s = states_[i];
  s.strikes = 0;
  Record(s, now, /*answered=*/true, claimed);
}

uint64_t ProxyPool::setbacks() const {
  MutexLock lock(&mu_);
  return setbacks_;
}

std::optional<int> ProxyPool::budget(size_t i) const {
  MutexLock lock(&mu_);
  return states_[i].budget;
}

}  // namespace seo5
