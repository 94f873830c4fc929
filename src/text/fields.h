// Trimming and splitting of texts (GBK bytes; a byte is a character).
// Pure functions, safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace seo5 {

// Removes leading and trailing bytes whose value is 32 or less (blanks, tabs, line
// breaks, control codes). Bytes from 128 up (GBK lead bytes) are never removed.
std::string Trim(std::string_view text);

// Splits `text` at every occurrence of `separator`. The empty text gives no items;
// otherwise n separators give n + 1 items, empty ones included, nothing trimmed.
// An empty separator never matches, so a non-empty text gives one item.
std::vector<std::string> SplitFields(std::string_view text, std::string_view separator);

}  // namespace seo5
