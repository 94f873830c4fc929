// Cutting a text from outside (a page field, a search result, a server's reply) down to a
// size that a message box, a log line or the console shows at once. A field of 10 KiB
// quoted whole in a message box froze the window for over a minute; a result address of
// 1 MiB without a blank kept the console's page busy for two.
//
// A cut text ends with an ellipsis ("…") and never ends inside a character.
// Pure functions, safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace seo5 {

// The most of one outside text that a message to the user or a log line quotes.
inline constexpr size_t kQuoteChars = 200;

// `gbk` itself when it has at most `max_chars` characters; otherwise its first
// `max_chars - 1` characters followed by the GBK "…". A character is one byte below 0x81,
// or a lead byte 0x81..0xFE with the trail byte after it; a stray byte counts as one.
std::string AbridgeGbk(std::string_view gbk, size_t max_chars);

// The same for UTF-8 text, by code points; a byte that starts no valid sequence counts as
// one character, and a cut never separates a lead byte from its continuation bytes.
std::string AbridgeUtf8(std::string_view utf8, size_t max_chars);

}  // namespace seo5
