// UTF-8 <-> UTF-16 at the edge of the Windows API: the program's strings (paths,
// arguments, console text) are UTF-8; the system's "W" functions take UTF-16.
// Pure functions; any thread. Invalid input becomes U+FFFD, never a cut-short string.
#pragma once

#include <string>
#include <string_view>

namespace seo5::win32 {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

}  // namespace seo5::win32
