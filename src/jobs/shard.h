// Shards of an account's keyword list, so that N processes (on N machines, each searching
// from its own address) re-rank one account together: shard K of N takes the keywords
// whose id hashes to K, each process uploads the cumulative lists of its own shard, and
// every keyword is ranked and uploaded by exactly one of them.
//
// The hash is FNV-1a (32 bits) over the id's bytes as the keyword list gives them, and the
// shard is hash % N + 1: a keyword's shard depends on its id and N alone, so it stays in
// its shard when keywords are added or removed, and anyone can recompute it.
//
// Pure functions, safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace seo5 {

// More shards than any fleet that shares one account needs; a bound, so that a mistyped
// count is refused rather than run as thousands of empty shards.
inline constexpr int kMaxShards = 1000;

struct Shard {
  int index = 1;  // K, from 1
  int count = 1;  // N
};

// "K/N" with 1 <= K <= N <= kMaxShards, both written in decimal digits only (no sign, no
// blanks); nullopt for anything else.
std::optional<Shard> ParseShard(std::string_view text);

// FNV-1a, 32 bits, over `bytes`.
uint32_t ShardHash(std::string_view bytes);

// The shard (1 to count) of the keyword with this id. `count` is at least 1.
int ShardOf(std::string_view id, int count);

}  // namespace seo5
