// The SHA-256 message digest (FIPS 180-4), for checking a downloaded program against the
// checksum its information file gives.
//
// A pure function of its argument; safe from any number of threads at once.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace seo5::sha256 {

using Digest = std::array<unsigned char, 32>;

// The 32-byte digest of the bytes of `data`.
Digest Compute(std::string_view data);

// The digest as 64 lower-case hex digits.
std::string Hex(const Digest& digest);

}  // namespace seo5::sha256
