// Escaping texts for the two languages the console page speaks: HTML and script.
// Pure functions, safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace seo5 {

// Replaces & < > " ' by their character references, so that the text shows as itself
// in element content and in quoted attribute values. Bytes from 128 up pass unchanged,
// so GBK and UTF-8 texts both come through (neither has an ASCII byte inside a
// multi-byte character).
std::string HtmlEscape(std::string_view text);

// A JSON string literal, quotes included, of the UTF-8 `text`: safe to paste into a
// script, also inside an HTML <script> element (< > & are written as \u escapes, and so
// are U+2028 and U+2029, which old script engines take for line breaks). Byte sequences
// that are not valid UTF-8 become U+FFFD, one per bad byte.
std::string JsonQuote(std::string_view text);

// A fragment of HTML from a page we do not control, made safe to set as inner HTML of
// our own page: every tag ("<" followed by a letter, "/", "!" or "?", up to the next ">")
// is removed, and any "<" or ">" left over is written as a character reference, so the
// result holds neither byte and cannot open an element. Character references stay as
// they are, so the text shows as it did on its page. GBK and UTF-8 pass unchanged (no
// trail byte of either is "<" or ">").
std::string SafeHtmlText(std::string_view html);

}  // namespace seo5
