/*
 * Keeps one branding value and a map of observers under rising ids, so calls follow subscription
 * order. Subscribe stores an observer and calls it once with the current value. Publish swaps in a
 * changed value and calls every observer present when it began. Each call goes through a copy of
 * the observer, so it may end its own or another's subscription meanwhile.
 */
#include "app/branding_feed.h"

#include <vector>

namespace seo5 {

BrandingFeed::Subscription& BrandingFeed::Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    Reset();
    feed_ = other.feed_;
    id_ = other.id_;
    other.feed_ = nullptr;
  }
  return *this;
}

void BrandingFeed::Subscription::Reset() {
  if (feed_ != nullptr) feed_->observers_.erase(id_);
  feed_ = nullptr;
}

BrandingFeed::Subscription BrandingFeed::Subscribe(Observer observer) {
  int id = ++last_id_;
  observers_[id] = std::move(observer);
  Subscription subscription(this, id);
  Observer first = observers_[id];  // a copy: the observer may end its own subscription
  first(current_);
  return subscription;
}

void BrandingFeed::Publish(Branding branding) {
  if (branding == current_) return;
  current_ = std::move(branding);
  std::vector<int> ids;
  for (const auto& [id, observer] : observers_) ids.push_back(id);
  // A copy, so every observer gets the same value even if one of them publishes again.
  const Branding now = current_;
  for (int id : ids) {
    auto it = observers_.find(id);
    if (it == observers_.end()) continue;  // ended by an earlier observer
    Observer observer = it->second;
    observer(now);
  }
}

BrandingFeed& Brandings() {
  static BrandingFeed feed;
  return feed;
}

void ResetBrandingForTesting() { Brandings().Publish(Branding()); }

}  // namespace seo5
