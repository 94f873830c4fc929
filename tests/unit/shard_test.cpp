#include "jobs/shard.h"

#include <gtest/gtest.h>

#include <string>

namespace seo5 {
namespace {

// The published FNV-1a vectors: the hash is the one the README names, so anyone can
// recompute a keyword's shard.
TEST(ShardHash, IsFnv1a32) {
  EXPECT_EQ(ShardHash(""), 0x811c9dc5u);
  EXPECT_EQ(ShardHash("a"), 0xe40c292cu);
  EXPECT_EQ(ShardHash("foobar"), 0xbf9cf968u);
}

// A keyword's shard must never move between releases: machines that run different
// builds would then rank some keywords twice and others never. Computed once,
// independently of this code.
TEST(ShardOf, FixedTable) {
  struct Case {
    std::string id;
    int of_2, of_3, of_7, of_1000;
  };
  const Case cases[] = {
      {"501", 2, 2, 1, 28},      {"502", 1, 1, 6, 647},     {"503", 2, 3, 4, 266},
      {"504", 1, 2, 2, 885},     {"505", 2, 1, 7, 504},     {"601", 1, 1, 4, 959},
      {"602", 2, 2, 6, 340},     {"603", 1, 3, 1, 721},     {"1", 1, 2, 3, 445},
      {"42", 2, 3, 7, 12},       {"100000", 1, 2, 4, 509},  {"9999999", 1, 2, 7, 327},
      {"a,b", 1, 3, 7, 551},     {"\xca\xd6", 2, 2, 2, 18},  // bytes from 128 up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(ShardOf(c.id, 1), 1);
    EXPECT_EQ(ShardOf(c.id, 2), c.of_2);
    EXPECT_EQ(ShardOf(c.id, 3), c.of_3);
    EXPECT_EQ(ShardOf(c.id, 7), c.of_7);
    EXPECT_EQ(ShardOf(c.id, 1000), c.of_1000);
  }
}

TEST(ParseShard, Specs) {
  struct Case {
    const char* text;
    int index, count;  // 0, 0: refused
  };
  const Case cases[] = {
      {"1/1", 1, 1},     {"2/3", 2, 3},     {"3/3", 3, 3},    {"1000/1000", 1000, 1000},
      {"01/3", 1, 3},    {"0/3", 0, 0},     {"4/3", 0, 0},    {"3", 0, 0},
      {"a/b", 0, 0},     {"1/0", 0, 0},     {"-1/2", 0, 0},   {"1/-2", 0, 0},
      {"+1/2", 0, 0},    {"1/2/3", 0, 0},   {"1/1001", 0, 0}, {"1/4294967297", 0, 0},
      {"1/99999999999999999999", 0, 0},     {"", 0, 0},       {"/", 0, 0},
      {"1/", 0, 0},      {"/3", 0, 0},      {" 1/3", 0, 0},   {"1/3 ", 0, 0},
      {"1 /3", 0, 0},    {"1/0x3", 0, 0},   {"1.0/3", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<Shard> shard = ParseShard(c.text);
    if (c.count == 0) {
      EXPECT_FALSE(shard);
    } else {
      ASSERT_TRUE(shard);
      EXPECT_EQ(shard->index, c.index);
      EXPECT_EQ(shard->count, c.count);
    }
  }
}

}  // namespace
}  // namespace seo5
