/*
 * Cuts GBK or UTF-8 text down to a number of characters. It walks the text one character at a time
 * with a length function for the encoding and remembers where the last kept character ends. Only
 * then does it decide between the whole text and a prefix followed by the ellipsis.
 */
#include "text/abridge.h"

#include "text/gbk.h"

namespace seo5 {
namespace {

size_t GbkCharLength(std::string_view s, size_t at) {
  auto lead = static_cast<unsigned char>(s[at]);
  // A byte outside 0x81..0xFE, or a lead byte with nothing after it, is one character by itself.
  if (lead < 0x81 || lead > 0xFE || at + 1 >= s.size()) return 1;
  auto trail = static_cast<unsigned char>(s[at + 1]);
  return trail >= 0x40 && trail <= 0xFE && trail != 0x7F ? 2 : 1;
}

size_t Utf8CharLength(std::string_view s, size_t at) {
  auto lead = static_cast<unsigned char>(s[at]);
  // A stray continuation byte (0x80..0xBF) or a byte from 0xF8 up counts as one character.
  size_t n = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 1;
  for (size_t k = 1; k < n; ++k)
    if (at + k >= s.size() || (static_cast<unsigned char>(s[at + k]) & 0xC0) != 0x80) return 1;
  return n;
}

// `length(s, at)` is the byte length of the character that starts at `at`.
template <typename CharLength>
std::string Abridge(std::string_view s, size_t max_chars, const std::string& ellipsis,
                    CharLength length) {
  if (s.size() <= max_chars) return std::string(s);  // no more characters than bytes
  size_t keep = max_chars == 0 ? 0 : max_chars - 1;
  size_t at = 0, chars = 0, cut = 0;
  while (at < s.size()) {
    // Example: "abcde" with max_chars 3 gives keep 2, so cut becomes 2. The loop breaks with at 3,
    // which is short of 5, so the result is "ab…". With max_chars 0 the result is the empty
    // string, with no ellipsis.
    if (chars == keep) cut = at;
    if (chars == max_chars) break;
    at += length(s, at);
    ++chars;
  }
  if (at >= s.size()) return std::string(s);  // max_chars characters or fewer
  return std::string(s.substr(0, cut)) + (max_chars == 0 ? "" : ellipsis);
}

}  // namespace

std::string AbridgeGbk(std::string_view gbk, size_t max_chars) {
  static const std::string kEllipsis = Gbk("…");
  return Abridge(gbk, max_chars, kEllipsis, GbkCharLength);
}

std::string AbridgeUtf8(std::string_view utf8, size_t max_chars) {
  return Abridge(utf8, max_chars, "…", Utf8CharLength);
}

}  // namespace seo5
