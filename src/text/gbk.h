// GBK (code page 936) <-> UTF-8.
//
// The core keeps every text as GBK bytes; these are the only crossings to UTF-8 (UI,
// terminal, search-engine URLs and pages). All functions are pure and thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace seo5 {

// GBK bytes to UTF-8. A byte sequence that is not valid GBK becomes "?" per bad byte.
std::string GbkToUtf8(std::string_view gbk);

// UTF-8 to GBK. Characters that GBK lacks become "?", as Windows does.
// Returns nullopt when the input is not valid UTF-8 (a sequence cut short, a bad
// continuation byte, an overlong form or a surrogate): callers that read pages treat
// such a body as unreadable as a whole, never as partly converted text.
std::optional<std::string> DecodeUtf8ToGbk(std::string_view utf8);

// DecodeUtf8ToGbk, with invalid UTF-8 giving the empty text.
std::string Utf8ToGbk(std::string_view utf8);

// The one way Chinese literals of the source code (UTF-8) enter the core:
// Gbk("小时") is the GBK bytes of that word. Tests build GBK fixtures with it too.
std::string Gbk(std::string_view utf8_literal);

}  // namespace seo5
