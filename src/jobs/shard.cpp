#include "jobs/shard.h"

namespace seo5 {
namespace {

// A count of 1 to kMaxShards in decimal digits; nullopt otherwise. The length is checked
// first, so that no text can overflow the sum.
std::optional<int> ParseShardNumber(std::string_view text) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > kMaxShards) return std::nullopt;
  return value;
}

}  // namespace

std::optional<Shard> ParseShard(std::string_view text) {
  size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::optional<int> index = ParseShardNumber(text.substr(0, slash));
  std::optional<int> count = ParseShardNumber(text.substr(slash + 1));
  if (!index || !count || *index > *count) return std::nullopt;
  return Shard{*index, *count};
}

uint32_t ShardHash(std::string_view bytes) {
  uint32_t hash = 2166136261u;
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

int ShardOf(std::string_view id, int count) {
  return static_cast<int>(ShardHash(id) % static_cast<uint32_t>(count)) + 1;
}

}  // namespace seo5
