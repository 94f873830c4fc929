// The diagnostic log: what the client did and what it told the user, one line each, for
// failure reports and tests. It is off until the program turns it on (the desktop client
// does when SEO5_LOG_FILE names a file), so a user's terminal stays quiet.
//
// Threading: any thread. Each line is one write, so lines from different threads never
// interleave.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

namespace seo5 {

// The longest line written, in characters; a longer one is cut with an ellipsis.
inline constexpr size_t kLogLineChars = 400;

// Sends the log to `stream`, which must stay open while it is in use, or turns the log off
// (nullptr, the state at start).
void SetLogStream(std::FILE* stream);
bool LogEnabled();

// Writes `line` (UTF-8) and a line break, when the log is on. The line is cut to
// kLogLineChars, and a CR or LF inside it is written as "\r" or "\n", so one entry is
// always one line.
void Log(std::string_view line);

}  // namespace seo5
