// Small stand-alone pages of the sandbox (refusals, registration), UTF-8, styled inline.
// Pure functions, safe from any thread.
#pragma once

#include <string>

namespace seo5::sandbox {

inline constexpr char kHtmlType[] = "text/html; charset=utf-8";

// A page whose body is `body_html` (already HTML) under the heading `title` (plain text).
std::string SmallPage(const std::string& title, const std::string& body_html);

// A notice: `title`, the Chinese `message` and its English `english` line (plain texts).
// `good` picks the colour of success rather than of refusal.
std::string NoticePage(const std::string& title, const std::string& message,
                       const std::string& english, bool good);

}  // namespace seo5::sandbox
