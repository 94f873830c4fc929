// Text from outside (result pages, suggestions, service replies, arguments echoed back)
// made safe to print: no byte of it reaches the terminal as a control. Characters that
// could move the cursor, recolour or retitle the window, or reorder the line become
// visible escapes instead:
//   C0 controls and DEL            "\x1b", "\x7f" (tab and line breaks included)
//   C1 controls U+0080..U+009F     "\u009b"
//   bidirectional controls         "\u202e" (U+061C, U+200E/F, U+202A..E, U+2066..9)
//   bytes that are not UTF-8       "\xff"
// Everything else, Chinese text included, passes unchanged. Backslashes are left as
// they are: the output is for reading, not for parsing back (that is what --json is for).
//
// Pure functions; any thread.
#pragma once

#include <string>

namespace seo5::cli {

// One line of output: every control escaped.
std::string TerminalText(const std::string& utf8);
// A message of several lines: "\n" (and "\r\n") stay line breaks, the rest as above.
std::string TerminalLines(const std::string& utf8);
// A JSON string literal: quotes and backslashes escaped, and the characters above as
// "\u00XX" (or "\u202e"), so that the JSON printed on a terminal is as safe as the text.
std::string JsonString(const std::string& utf8);

}  // namespace seo5::cli
