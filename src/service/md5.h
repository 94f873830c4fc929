// The MD5 message digest (RFC 1321).
//
// A pure function of its argument; safe from any number of threads at once.
#pragma once

#include <array>
#include <string_view>

namespace seo5::md5 {

using Digest = std::array<unsigned char, 16>;

// The 16-byte digest of the bytes of `data`.
Digest Compute(std::string_view data);

}  // namespace seo5::md5
