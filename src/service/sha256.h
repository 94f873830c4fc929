// The SHA-256 message digest (FIPS 180-4), for checking a downloaded program against the
// checksum its information file gives.
//
// Compute and Hex are pure functions, safe from any number of threads at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace seo5::sha256 {

using Digest = std::array<unsigned char, 32>;

// The digest of bytes that come in pieces: Add them in order, then Finish once.
// One object per message; not shared between threads.
class Hasher {
 public:
  Hasher();
  void Add(std::string_view piece);
  Digest Finish();

 private:
  uint32_t state_[8];
  unsigned char pending_[64];
  size_t pending_size_ = 0;
  uint64_t total_ = 0;
};

// The 32-byte digest of the bytes of `data`.
Digest Compute(std::string_view data);

// The digest as 64 lower-case hex digits.
std::string Hex(const Digest& digest);

}  // namespace seo5::sha256
