/*
 * Runs work on a one-use Worker while the caller's UI loop keeps turning.
 */
#include "platform/beside_ui.h"

namespace seo5 {

void RunBesideUi(UiLoop& loop, const std::function<void()>& work) {
  Worker worker(loop);
  worker.RunBeside([&work](const Worker::Link&) { work(); });
}

}  // namespace seo5
