// Known ranks: where the sandbox engine shows the sites of the demo data's keywords, so
// that a re-ranking of the demo account gives ranks a person (and a test) can check:
//
//   501 手机        www.example.com      3        601 手机壳      shop.example.com   8
//   502 智能手机    www.example.com      27       602 手机报价    shop.example.com   51
//   503 笔记本电脑  www.example.net      64       603 笔记本推荐  www.example.net    not shown
//   504 二手车      www.example.org      not shown
//   505 旅游攻略    travel.example.com   142      951 旅游        www.example.org    15
//
// The job rows of the demo data that share a keyword and a site share the rank.
//
// Threading: call once the engine runs (any thread, like the engine's setters).
#pragma once

#include <string>

#include "search_engine.h"

namespace seo5::sandbox {

struct KnownRank {
  const char* keyword;  // UTF-8
  const char* site;
  int rank;  // 0: the site is not among the results
};

// The table above.
const KnownRank* KnownRanks(size_t* count);

// Places every site of the table on the engine.
void PlaceKnownRanks(SearchEngine& engine);

}  // namespace seo5::sandbox
