#include "platform/stop.h"

#include <algorithm>

namespace seo5 {

StopFlag::StopFlag(const StopFlag* parent) : parent_(parent) {
  if (!parent_) return;
  MutexLock hold(&parent_->mu_);
  parent_->children_.push_back(this);
  // Read under the parent's lock: a Stop of the parent either reaches this child or came
  // before, and then its flag is set.
  if (parent_->stopped()) stopped_.store(true, std::memory_order_release);
}

StopFlag::~StopFlag() {
  if (!parent_) return;
  // A parent's Stop holds this lock while it reaches its children, so after this no
  // Stop touches the flag being destroyed.
  MutexLock hold(&parent_->mu_);
  auto& siblings = parent_->children_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
}

void StopFlag::Stop() {
  {
    // Under the lock, so that a Sleep between its check and its wait cannot miss it, and
    // a child being made or destroyed meanwhile is either reached or sees the flag.
    MutexLock hold(&mu_);
    stopped_.store(true, std::memory_order_release);
    for (StopFlag* child : children_) child->Stop();
  }
  cv_.SignalAll();
}

bool StopFlag::Sleep(std::chrono::milliseconds duration) const {
  const auto deadline = std::chrono::steady_clock::now() + duration;
  MutexLock hold(&mu_);
  while (!stopped())
    if (!cv_.WaitUntil(mu_, deadline)) return !stopped();
  return false;
}

}  // namespace seo5
