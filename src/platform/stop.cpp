#include "platform/stop.h"

namespace seo5 {

void StopFlag::Stop() {
  {
    // Under the lock, so that a Sleep between its check and its wait cannot miss it.
    std::lock_guard<std::mutex> hold(mu_);
    stopped_.store(true, std::memory_order_release);
  }
  cv_.notify_all();
}

bool StopFlag::Sleep(std::chrono::milliseconds duration) const {
  std::unique_lock<std::mutex> hold(mu_);
  return !cv_.wait_for(hold, duration, [this] { return stopped(); });
}

}  // namespace seo5
