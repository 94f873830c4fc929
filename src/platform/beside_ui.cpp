#include "platform/beside_ui.h"

#include <atomic>
#include <exception>
#include <thread>

namespace seo5 {

void RunBesideUi(Ui& ui, const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::exception_ptr error;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      error = std::current_exception();
    }
    done.store(true, std::memory_order_release);  // publishes `error`
    ui.WakeUp();
  });
  try {
    ui.PumpUntil([&done] { return done.load(std::memory_order_acquire); });
  } catch (...) {
    worker.join();
    throw;
  }
  worker.join();
  if (error) std::rethrow_exception(error);
}

}  // namespace seo5
