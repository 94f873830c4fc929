// The sandbox's search engine in the bench's own process (no latency), started on first
// use and kept to the end of the process, and the addresses of its result pages, for the
// benches that fetch pages from it.
//
// Threading: Engine() from any thread (a function-local static); PageUrl is pure.
#pragma once

#include <cstdint>
#include <string>

#include "search_engine.h"

namespace seo5::bench {

inline seo5::sandbox::SearchEngine& Engine() {
  static seo5::sandbox::SearchEngine* engine = [] {
    auto* e = new seo5::sandbox::SearchEngine();
    e->Start("127.0.0.1", 0, 0, 0);
    return e;
  }();
  return *engine;
}

// Result page `page` (of four, in turn) of one keyword with `per_page` results: 50 as the
// client asks (about 120 KB), or 1 (small pages, where connection set-up weighs most).
inline std::string PageUrl(int page, int64_t per_page) {
  return "http://" + Engine().SearchHost() +
         "/s?wd=%E6%89%8B%E6%9C%BA&rn=" + std::to_string(per_page) +
         "&pn=" + std::to_string(per_page * (page % 4)) + "&ie=utf-8&usm=4";
}

}  // namespace seo5::bench
