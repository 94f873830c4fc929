// Hexadecimal text of bytes, for logs, tests, benchmarks and the sandbox's tokens.
// (The cipher keeps its own in-place hex paths: they are part of its speed.)
// Pure functions, safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace seo5 {

enum class HexCase { kLower, kUpper };

// Two digits per byte, high nibble first.
std::string ToHex(std::string_view bytes, HexCase letter_case = HexCase::kLower);

// The bytes of `hex` (either case); nullopt for an odd length or a non-hex digit.
std::optional<std::string> FromHex(std::string_view hex);

}  // namespace seo5
