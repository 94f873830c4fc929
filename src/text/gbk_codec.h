// The conversion under text/gbk.h, one form per system: iconv's CP936 on POSIX systems
// (posix/gbk_codec.cpp), the system's code page 936 on Windows (win32/gbk_codec.cpp). Both
// give the same bytes for every input; gbk.h is what the rest of the program calls.
//
// Threading: pure functions, safe from any thread.
#pragma once

#include <stddef.h>

#include <string>
#include <string_view>

namespace seo5::gbk_codec {

// GBK bytes to UTF-8: a byte that starts no valid GBK character becomes "?" and the
// conversion goes on with the next byte.
std::string ToUtf8(std::string_view gbk);

// UTF-8 that is known to be valid, to GBK: each character GBK lacks becomes "?".
std::string FromValidUtf8(std::string_view utf8);

// Length of the UTF-8 sequence starting at `s` (`left` bytes there), or 0 when it is not
// a valid one (cut short, a bad continuation byte, an overlong form, a surrogate).
size_t Utf8SequenceLength(const unsigned char* s, size_t left);

}  // namespace seo5::gbk_codec
