// MD5 as RFC 1321 defines it: 64-byte blocks, little-endian words, four rounds of 16
// steps. The message is processed straight from the caller's buffer; only the padded
// tail (one or two blocks) is copied.

#include "service/md5.h"

#include <cstdint>
#include <cstring>

namespace seo5::md5 {
namespace {

// T[i] = floor(abs(sin(i + 1)) * 2^32).
constexpr uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Left-rotation amounts, four per round.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

inline uint32_t RotL(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

inline uint32_t LoadLittleEndian(const unsigned char* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

struct State {
  uint32_t a = 0x67452301, b = 0xefcdab89, c = 0x98badcfe, d = 0x10325476;
};

// One step: a = b + ((a + f + x + t) <<< shift), then the four words move round by one.
inline void Step(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, uint32_t f, uint32_t x, int i,
                 int shift) {
  uint32_t next = b + RotL(a + f + x + kT[i], shift);
  a = d;
  d = c;
  c = b;
  b = next;
}

// The four rounds as separate loops, each with its own function and message order, so
// that the compiler can unroll them without a branch per step.
void ProcessBlock(State& s, const unsigned char* block) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = LoadLittleEndian(block + 4 * i);
  uint32_t a = s.a, b = s.b, c = s.c, d = s.d;
#pragma GCC unroll 16
  for (int i = 0; i < 16; ++i) Step(a, b, c, d, (b & c) | (~b & d), x[i], i, kShift[0][i % 4]);
#pragma GCC unroll 16
  for (int i = 16; i < 32; ++i)
    Step(a, b, c, d, (b & d) | (c & ~d), x[(5 * i + 1) % 16], i, kShift[1][i % 4]);
#pragma GCC unroll 16
  for (int i = 32; i < 48; ++i)
    Step(a, b, c, d, b ^ c ^ d, x[(3 * i + 5) % 16], i, kShift[2][i % 4]);
#pragma GCC unroll 16
  for (int i = 48; i < 64; ++i)
    Step(a, b, c, d, c ^ (b | ~d), x[(7 * i) % 16], i, kShift[3][i % 4]);
  s.a += a;
  s.b += b;
  s.c += c;
  s.d += d;
}

void StoreLittleEndian(uint32_t v, unsigned char* p) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

Digest Compute(std::string_view data) {
  State state;
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  size_t whole = data.size() / 64;
  for (size_t i = 0; i < whole; ++i) ProcessBlock(state, bytes + 64 * i);

  // The rest, a 0x80 byte, zero fill, and the bit length (mod 2^64) in the last 8 bytes.
  unsigned char tail[128] = {};
  size_t rest = data.size() % 64;
  if (rest > 0) std::memcpy(tail, bytes + 64 * whole, rest);
  tail[rest] = 0x80;
  size_t tail_size = rest < 56 ? 64 : 128;
  uint64_t bits = static_cast<uint64_t>(data.size()) * 8;
  for (int i = 0; i < 8; ++i) tail[tail_size - 8 + i] = static_cast<unsigned char>(bits >> (8 * i));
  ProcessBlock(state, tail);
  if (tail_size == 128) ProcessBlock(state, tail + 64);

  Digest digest;
  StoreLittleEndian(state.a, digest.data());
  StoreLittleEndian(state.b, digest.data() + 4);
  StoreLittleEndian(state.c, digest.data() + 8);
  StoreLittleEndian(state.d, digest.data() + 12);
  return digest;
}

}  // namespace seo5::md5
