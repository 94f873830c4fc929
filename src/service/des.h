// The DES block cipher (FIPS 46-3), electronic code book only.
//
// Blocks are 8 bytes; bit 1 of a block or key is the most significant bit of its first
// byte. Parity bits of the key are ignored. The round keys are a value the caller
// computes per key (cheap: well under a microsecond), so nothing is shared between
// calls and every function here is safe from any number of threads at once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace seo5::des {

// The 16 round keys in the order the block function uses them: two words per round,
// holding the six-bit subkeys of S-boxes 1, 3, 5, 7 and of 2, 4, 6, 8 respectively.
struct RoundKeys {
  uint32_t words[32];
};

enum class Direction { kEncrypt, kDecrypt };

// Round keys of the 64-bit key `key` (8 bytes), in encryption order or reversed.
RoundKeys MakeRoundKeys(const unsigned char key[8], Direction direction);

// Enciphers or deciphers (by the order of `keys`) `blocks` consecutive 8-byte blocks of
// `data` in place.
void CryptBlocks(const RoundKeys& keys, unsigned char* data, size_t blocks);

}  // namespace seo5::des
