#include "platform/worker.h"

#include <memory>
#include <utility>

namespace seo5 {

Worker::Worker(UiLoop& loop) : loop_(loop), inbox_(loop) {}

Worker::Worker(UiLoop& loop, const StopFlag& parent)
    : loop_(loop), stop_(&parent), inbox_(loop) {}

Worker::~Worker() { Close(); }

bool Worker::Start(Work work) {
  if (closed()) return false;
  JoinThread();
  error_ = nullptr;
  run_stop_ = std::make_unique<StopFlag>(&stop_);
  ended_.store(false, std::memory_order_relaxed);
  thread_ = std::thread([this, work = std::move(work)] { Run(work); });
  return true;
}

void Worker::Run(const Work& work) {
  try {
    work(Link(run_stop_.get(), inbox_.sender()));
  } catch (...) {
    error_ = std::current_exception();
  }
  ended_.store(true, std::memory_order_release);  // publishes error_
  loop_.WakeUp();
}

void Worker::RunBeside(Work work) {
  if (!Start(std::move(work))) return;
  try {
    loop_.PumpUntil([this] { return ended(); });
  } catch (...) {
    // Nobody will read what the work would give: cancel it, and let it end before the
    // caller unwinds what it lent it.
    run_stop_->Stop();
    JoinThread();
    throw;
  }
  Join();
}

void Worker::JoinThread() {
  if (thread_.joinable()) thread_.join();
}

void Worker::Join() {
  JoinThread();
  if (std::exception_ptr error = std::exchange(error_, nullptr)) std::rethrow_exception(error);
}

void Worker::Close() {
  // The inbox first: work that sees the cancel finds its posts refused.
  inbox_.Close();
  stop_.Stop();
  JoinThread();
  error_ = nullptr;
}

}  // namespace seo5
