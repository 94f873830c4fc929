/*
 * Converts between UTF-8 and UTF-16 with the system's conversion functions, each in two passes: a
 * first call measures the result and a second fills a string of exactly that size. Empty input, or
 * a measure that fails, yields an empty string.
 */
#include "platform/win32/wide.h"

#include <windows.h>

namespace seo5::win32 {

std::wstring Wide(std::string_view utf8) {
  if (utf8.empty()) return std::wstring();
  int length = static_cast<int>(utf8.size());
  // The explicit length, rather than -1, keeps any terminator out of the count, so the result
  // carries no trailing zero.
  int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  if (size <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, out.data(), size);
  return out;
}

std::string Utf8(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  int length = static_cast<int>(wide.size());
  int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, out.data(), size, nullptr, nullptr);
  return out;
}

}  // namespace seo5::win32
