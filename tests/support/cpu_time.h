// CPU time of the calling thread, for tests that bound the cost of some work: unlike the
// wall clock it does not grow while the machine is busy with other work (other tests,
// sanitizers' neighbours), so a generous bound on it fails only when the work itself costs
// too much.
#pragma once

#include <time.h>

#include <chrono>

namespace seo5::testing {

inline std::chrono::nanoseconds ThreadCpuTime() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

}  // namespace seo5::testing
