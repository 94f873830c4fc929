// The short run of a bench: every bench also runs once under ctest (label "bench") with
// SEO5_BENCH_SHORT=1 in its environment, so that a bench which stops building or running
// is seen by ./test. In that run a bench does the least work that still goes through all
// of its code; its figures mean nothing and nothing checks them.
#pragma once

#include <cstdlib>
#include <cstring>

namespace seo5::bench {

inline bool ShortRun() {
  const char* value = std::getenv("SEO5_BENCH_SHORT");
  return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

// `full` in a measuring run, `short_run` in the short one.
inline int Scaled(int full, int short_run) { return ShortRun() ? short_run : full; }

}  // namespace seo5::bench
