// DES with the usual software speed-ups, all derived at compile time from the published
// tables below so that the tables themselves stay readable and checkable:
//
// - The S-boxes and P are merged into eight "SP" tables: one lookup gives the P-permuted
//   four output bits of one S-box. The halves are kept rotated left by one bit, which
//   lines the six-bit E groups up on byte boundaries (four groups from the half, four
//   from the half rotated right by four), so E needs no table at all.
// - IP and its inverse are done by five masked bit-swaps instead of 64 bit moves; a
//   static_assert below proves them equal to the table permutations.
// - The key schedule looks PC-1 up per key byte and PC-2 per seven bits of C and D, and
//   stores each round key already split into the subkeys of the eight S-boxes.
// - Blocks go through in pairs: the rounds of one block form a single chain of
//   dependent lookups, and two independent chains keep the processor busy.

#include "service/des.h"

#include <array>

namespace seo5::des {
namespace {

// ---------------------------------------------------------------- published tables

constexpr int kIp[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                         62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                         57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                         61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

constexpr int kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                        2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

constexpr int kPc1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                          10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                          63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                          14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

constexpr int kPc2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                          26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                          51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

constexpr int kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

constexpr int kSBox[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11}};

// ---------------------------------------------------------------- bit helpers
// Bit n (1-based, as the tables count) of a w-bit value is bit (w - n) of the integer.

constexpr uint32_t RotL(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }
constexpr uint32_t RotR(uint32_t v, int n) { return (v >> n) | (v << (32 - n)); }

constexpr bool Bit64(uint64_t v, int n) { return (v >> (64 - n)) & 1; }

// ---------------------------------------------------------------- SP tables

// The P-permuted output of S-box `box` (0-7) for the six-bit input `six`, rotated left by
// one like the halves it is XORed into.
constexpr uint32_t SpEntry(int box, int six) {
  int row = ((six >> 4) & 2) | (six & 1);
  int col = (six >> 1) & 15;
  uint32_t s_out = static_cast<uint32_t>(kSBox[box][row * 16 + col]) << (28 - 4 * box);
  uint32_t permuted = 0;
  for (int j = 1; j <= 32; ++j) {
    if ((s_out >> (32 - kP[j - 1])) & 1) permuted |= uint32_t{1} << (32 - j);
  }
  return RotL(permuted, 1);
}

using SpTables = std::array<std::array<uint32_t, 64>, 8>;

constexpr SpTables MakeSpTables() {
  SpTables sp{};
  for (int box = 0; box < 8; ++box) {
    for (int six = 0; six < 64; ++six) sp[box][six] = SpEntry(box, six);
  }
  return sp;
}

constexpr SpTables kSp = MakeSpTables();

// ---------------------------------------------------------------- IP and its inverse

// On return `left`/`right` are the halves of IP(block), each rotated left by one.
constexpr void InitialPermutation(uint32_t& left, uint32_t& right) {
  uint32_t t;
  t = ((left >> 4) ^ right) & 0x0f0f0f0f;
  right ^= t;
  left ^= t << 4;
  t = ((left >> 16) ^ right) & 0x0000ffff;
  right ^= t;
  left ^= t << 16;
  t = ((right >> 2) ^ left) & 0x33333333;
  left ^= t;
  right ^= t << 2;
  t = ((right >> 8) ^ left) & 0x00ff00ff;
  left ^= t;
  right ^= t << 8;
  right = RotL(right, 1);
  t = (left ^ right) & 0xaaaaaaaa;
  left ^= t;
  right ^= t;
  left = RotL(left, 1);
}

// The exact inverse of InitialPermutation: the same swaps in reverse order.
constexpr void FinalPermutation(uint32_t& left, uint32_t& right) {
  left = RotR(left, 1);
  uint32_t t;
  t = (left ^ right) & 0xaaaaaaaa;
  left ^= t;
  right ^= t;
  right = RotR(right, 1);
  t = ((right >> 8) ^ left) & 0x00ff00ff;
  left ^= t;
  right ^= t << 8;
  t = ((right >> 2) ^ left) & 0x33333333;
  left ^= t;
  right ^= t << 2;
  t = ((left >> 16) ^ right) & 0x0000ffff;
  right ^= t;
  left ^= t << 16;
  t = ((left >> 4) ^ right) & 0x0f0f0f0f;
  right ^= t;
  left ^= t << 4;
}

// IP moves input bit kIp[j] to output bit j. Both sides are linear in the bits, so it is
// enough to compare them on every single-bit block.
constexpr bool SwapsMatchIpTable() {
  for (int j = 1; j <= 64; ++j) {
    uint64_t in = uint64_t{1} << (64 - kIp[j - 1]);
    uint32_t left = static_cast<uint32_t>(in >> 32);
    uint32_t right = static_cast<uint32_t>(in);
    InitialPermutation(left, right);
    uint64_t out = (uint64_t{RotR(left, 1)} << 32) | RotR(right, 1);
    if (out != uint64_t{1} << (64 - j)) return false;
    FinalPermutation(left, right);
    if (((uint64_t{left} << 32) | right) != in) return false;
  }
  return true;
}
static_assert(SwapsMatchIpTable(), "the IP bit-swaps must equal the IP table");

// ---------------------------------------------------------------- key schedule tables

// The 56 bits C||D after PC-1, as bits 55..0 (C bit 1 highest).
constexpr uint64_t Pc1(uint64_t key) {
  uint64_t cd = 0;
  for (int n = 1; n <= 56; ++n) {
    if (Bit64(key, kPc1[n - 1])) cd |= uint64_t{1} << (56 - n);
  }
  return cd;
}

// PC-2 of C||D (as Pc1 returns it), arranged as the block function reads a round key:
// high word = subkeys of S1, S3, S5, S7 at bits 24, 16, 8, 0; low word = S2, S4, S6, S8.
constexpr uint64_t Pc2Arranged(uint64_t cd) {
  uint64_t out = 0;
  for (int j = 1; j <= 48; ++j) {
    if (!((cd >> (56 - kPc2[j - 1])) & 1)) continue;
    int box = (j - 1) / 6;      // 0..7
    int bit = 5 - (j - 1) % 6;  // place inside the six-bit subkey
    int shift = 24 - 8 * (box / 2) + bit;
    out |= box % 2 == 0 ? uint64_t{1} << (32 + shift) : uint64_t{1} << shift;
  }
  return out;
}

// PC-1 per key byte; the parity bit (bit 8 of each byte) is never selected, so the
// table is indexed by the upper seven bits.
using Pc1Table = std::array<std::array<uint64_t, 128>, 8>;

constexpr Pc1Table MakePc1Table() {
  Pc1Table t{};
  for (int byte = 0; byte < 8; ++byte) {
    for (int v = 0; v < 128; ++v) t[byte][v] = Pc1(uint64_t(v << 1) << (56 - 8 * byte));
  }
  return t;
}

// PC-2 per seven bits: groups 0-3 cover C (28 bits, highest first), 4-7 cover D.
using Pc2Table = std::array<std::array<uint64_t, 128>, 8>;

constexpr Pc2Table MakePc2Table() {
  Pc2Table t{};
  for (int group = 0; group < 8; ++group) {
    for (int v = 0; v < 128; ++v) t[group][v] = Pc2Arranged(uint64_t(v) << (49 - 7 * group));
  }
  return t;
}

constexpr Pc1Table kPc1Table = MakePc1Table();
constexpr Pc2Table kPc2Table = MakePc2Table();

constexpr uint32_t Rot28(uint32_t v, int n) { return ((v << n) | (v >> (28 - n))) & 0x0fffffff; }

// ---------------------------------------------------------------- the block function

inline uint32_t LoadBigEndian(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

inline void StoreBigEndian(uint32_t v, unsigned char* p) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

// The cipher function f of one half (rotated left by one) under one round key.
// Masking both words once leaves each six-bit group alone in its byte.
inline uint32_t F(uint32_t half, const uint32_t* round_key) {
  uint32_t odd = (RotR(half, 4) ^ round_key[0]) & 0x3f3f3f3f;
  uint32_t even = (half ^ round_key[1]) & 0x3f3f3f3f;
  return kSp[0][odd >> 24] | kSp[2][(odd >> 16) & 0xff] | kSp[4][(odd >> 8) & 0xff] |
         kSp[6][odd & 0xff] | kSp[1][even >> 24] | kSp[3][(even >> 16) & 0xff] |
         kSp[5][(even >> 8) & 0xff] | kSp[7][even & 0xff];
}

inline void CryptBlock(const uint32_t* keys, unsigned char* block) {
  uint32_t left = LoadBigEndian(block);
  uint32_t right = LoadBigEndian(block + 4);
  InitialPermutation(left, right);
  for (int round = 0; round < 16; round += 2) {
    left ^= F(right, keys + 2 * round);
    right ^= F(left, keys + 2 * round + 2);
  }
  // The last round does not swap the halves: store R16 before L16.
  FinalPermutation(right, left);
  StoreBigEndian(right, block);
  StoreBigEndian(left, block + 4);
}

// Two blocks at a time: their rounds do not depend on each other, so the processor can
// overlap them.
inline void CryptBlockPair(const uint32_t* keys, unsigned char* block) {
  uint32_t l0 = LoadBigEndian(block), r0 = LoadBigEndian(block + 4);
  uint32_t l1 = LoadBigEndian(block + 8), r1 = LoadBigEndian(block + 12);
  InitialPermutation(l0, r0);
  InitialPermutation(l1, r1);
  for (int round = 0; round < 16; round += 2) {
    l0 ^= F(r0, keys + 2 * round);
    l1 ^= F(r1, keys + 2 * round);
    r0 ^= F(l0, keys + 2 * round + 2);
    r1 ^= F(l1, keys + 2 * round + 2);
  }
  FinalPermutation(r0, l0);
  FinalPermutation(r1, l1);
  StoreBigEndian(r0, block);
  StoreBigEndian(l0, block + 4);
  StoreBigEndian(r1, block + 8);
  StoreBigEndian(l1, block + 12);
}

}  // namespace

RoundKeys MakeRoundKeys(const unsigned char key[8], Direction direction) {
  uint64_t cd = 0;
  for (int byte = 0; byte < 8; ++byte) cd |= kPc1Table[byte][key[byte] >> 1];
  uint32_t c = static_cast<uint32_t>(cd >> 28);
  uint32_t d = static_cast<uint32_t>(cd) & 0x0fffffff;

  RoundKeys keys;
  for (int round = 0; round < 16; ++round) {
    c = Rot28(c, kShifts[round]);
    d = Rot28(d, kShifts[round]);
    uint64_t k = kPc2Table[0][c >> 21] | kPc2Table[1][(c >> 14) & 0x7f] |
                 kPc2Table[2][(c >> 7) & 0x7f] | kPc2Table[3][c & 0x7f] | kPc2Table[4][d >> 21] |
                 kPc2Table[5][(d >> 14) & 0x7f] | kPc2Table[6][(d >> 7) & 0x7f] |
                 kPc2Table[7][d & 0x7f];
    int slot = direction == Direction::kEncrypt ? round : 15 - round;
    keys.words[2 * slot] = static_cast<uint32_t>(k >> 32);
    keys.words[2 * slot + 1] = static_cast<uint32_t>(k);
  }
  return keys;
}

void CryptBlocks(const RoundKeys& keys, unsigned char* data, size_t blocks) {
  size_t i = 0;
  for (; i + 2 <= blocks; i += 2) CryptBlockPair(keys.words, data + 8 * i);
  if (i < blocks) CryptBlock(keys.words, data + 8 * i);
}

}  // namespace seo5::des
