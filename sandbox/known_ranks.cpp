/*
 * Keeps the demo ranks in a fixed table, hands it out with its length, and places each row with a
 * positive rank on the engine; rows of rank 0 are never placed.
 */
#include "known_ranks.h"

namespace seo5::sandbox {
namespace {

constexpr KnownRank kKnownRanks[] = {
    {"手机", "www.example.com", 3},          {"智能手机", "www.example.com", 27},
    {"笔记本电脑", "www.example.net", 64},   {"二手车", "www.example.org", 0},
    {"旅游攻略", "travel.example.com", 142}, {"手机壳", "shop.example.com", 8},
    {"手机报价", "shop.example.com", 51},    {"笔记本推荐", "www.example.net", 0},
    {"旅游", "www.example.org", 15},
};

}  // namespace

// The count comes from the array's size, so a row added to kKnownRanks is returned with no other
// change.
const KnownRank* KnownRanks(size_t* count) {
  *count = sizeof(kKnownRanks) / sizeof(kKnownRanks[0]);
  return kKnownRanks;
}

void PlaceKnownRanks(SearchEngine& engine) {
  for (const KnownRank& k : kKnownRanks)
    if (k.rank > 0) engine.Place(k.keyword, k.site, {k.rank});
}

}  // namespace seo5::sandbox
