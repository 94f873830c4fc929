// Trimming, splitting and reading numbers of texts (GBK bytes; a byte is a character).
// Pure functions, safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace seo5 {

// Removes leading and trailing bytes whose value is 32 or less (blanks, tabs, line
// breaks, control codes). Bytes from 128 up (GBK lead bytes) are never removed.
std::string Trim(std::string_view text);

// `text` with the ASCII capitals A-Z made small, every other byte as it was, whatever the
// process locale says. Its length is that of `text`, so a place found in it is the same
// place in `text`. GBK trail bytes may be ASCII letters, so the result is for matching,
// never for showing.
std::string AsciiLower(std::string_view text);

// Splits `text` at every occurrence of `separator`. The empty text gives no items;
// otherwise n separators give n + 1 items, empty ones included, nothing trimmed.
// An empty separator never matches, so a non-empty text gives one item.
std::vector<std::string> SplitFields(std::string_view text, std::string_view separator);

// A signed 32-bit decimal integer: an optional "+" or "-", then one or more digits, and
// nothing else (no blanks, no hex). Any other text, including a number outside the 32-bit
// range, gives nullopt, so that such values are refused rather than wrapped.
std::optional<int32_t> ParseInt32(std::string_view text);

// The platform's conversion error for a text that is not a whole number:
// "'TEXT' is not a valid integer value", TEXT cut to kQuoteChars characters (abridge.h):
// the text comes from a page field and may be of any size.
std::string NotAnIntegerMessage(std::string_view text);

}  // namespace seo5
