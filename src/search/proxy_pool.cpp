#include "search/proxy_pool.h"

#include <algorithm>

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

std::optional<size_t> ProxyPool::Take() {
  const Clock::time_point now = now_();
  MutexLock lock(&mu_);
  for (size_t k = 0; k < states_.size(); ++k) {
    size_t i = (turn_ + k) % states_.size();
    if (states_[i].back_at <= now) {
      turn_ = (i + 1) % states_.size();
      return i;
    }
  }
  return std::nullopt;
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
    if (states_[i].back_at <= now) return Wait{std::chrono::milliseconds(0), i};
    if (states_[i].back_at < first) {
      first = states_[i].back_at;
      wait.proxy = i;
    }
  }
  // Rounded up, so that a wait of that long always finds the proxy back.
  wait.duration = std::chrono::ceil<std::chrono::milliseconds>(first - now);
  return wait;
}

void ProxyPool::Sideline(size_t i, std::chrono::milliseconds first, const std::string& note_start) {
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
  if (on_note_) on_note_(note_start + Gbk("，暂停 ") + SecondsText(pause) + Gbk(" 秒"));
}

void ProxyPool::Blocked(size_t i) {
  Sideline(i, policy_.rest.first_pause,
           Gbk("代理 ") + Utf8ToGbk(proxies_[i].Display()) + Gbk(" 遇到搜索引擎的验证页"));
}

void ProxyPool::Failed(size_t i, const std::string& why) {
  Sideline(i, policy_.set_aside,
           Gbk("代理 ") + Utf8ToGbk(proxies_[i].Display()) + Gbk(" 不可用（") + Utf8ToGbk(why) +
               Gbk("）"));
}

void ProxyPool::Answered(size_t i) {
  MutexLock lock(&mu_);
  states_[i].strikes = 0;
}

uint64_t ProxyPool::setbacks() const {
  MutexLock lock(&mu_);
  return setbacks_;
}

}  // namespace seo5
