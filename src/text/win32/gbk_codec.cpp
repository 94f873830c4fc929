// GBK through the system's code page 936. Its table agrees with iconv's CP936 on every
// code except the user-defined ones (lead bytes AA-AF and F8-FE with low trail bytes, and
// A1-A7 with trail bytes 40-A0), which Windows maps into the private-use range
// U+E000-U+F8FF and iconv rejects: a character in that range counts as unconvertible
// both ways, so the two systems give the same bytes.
#include <windows.h>

#include "text/gbk_codec.h"

namespace seo5::gbk_codec {
namespace {

constexpr UINT kGbk = 936;

bool IsPrivateUse(wchar_t c) { return c >= 0xE000 && c <= 0xF8FF; }

std::string WideToUtf8(const wchar_t* text, int length) {
  if (length == 0) return std::string();
  int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
  return out;
}

// The UTF-16 of `gbk`, when every byte of it is part of a valid GBK character outside
// the user-defined codes.
bool WholeToWide(std::string_view gbk, std::wstring& wide) {
  int length = static_cast<int>(gbk.size());
  int size = MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, gbk.data(), length, nullptr, 0);
  if (size <= 0) return false;
  wide.assign(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, gbk.data(), length, wide.data(), size);
  for (wchar_t c : wide)
    if (IsPrivateUse(c)) return false;
  return true;
}

// The one character of GBK at the start of `bytes` (one or two bytes long), or 0 when
// those bytes start none.
wchar_t OneCharacter(const char* bytes, int length) {
  wchar_t out[2];
  int n = MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, bytes, length, out, 2);
  if (n != 1 || IsPrivateUse(out[0])) return 0;
  return out[0];
}

}  // namespace

std::string ToUtf8(std::string_view gbk) {
  std::wstring wide;
  if (gbk.empty()) return std::string();
  if (WholeToWide(gbk, wide)) return WideToUtf8(wide.data(), static_cast<int>(wide.size()));
  // Some byte is bad: character by character, as iconv goes, so that a bad byte costs
  // one "?" and the next byte starts afresh.
  std::string out;
  out.reserve(gbk.size() * 3 / 2 + 16);
  size_t i = 0;
  while (i < gbk.size()) {
    auto lead = static_cast<unsigned char>(gbk[i]);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    int length = lead >= 0x81 && lead <= 0xFE && i + 1 < gbk.size() ? 2 : 1;
    wchar_t c = OneCharacter(gbk.data() + i, length);
    if (c == 0) {
      out.push_back('?');
      ++i;
      continue;
    }
    out += WideToUtf8(&c, 1);
    i += static_cast<size_t>(length);
  }
  return out;
}

std::string FromValidUtf8(std::string_view utf8) {
  if (utf8.empty()) return std::string();
  int length = static_cast<int>(utf8.size());
  int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  if (size <= 0) return std::string();
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), size);

  bool plain = true;
  for (wchar_t c : wide)
    if (IsPrivateUse(c) || (c >= 0xD800 && c <= 0xDFFF)) plain = false;
  if (plain) {
    // No best fit: a character GBK lacks becomes "?", never a look-alike.
    BOOL lossy = FALSE;
    int out_size = WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0,
                                       "?", &lossy);
    std::string out(static_cast<size_t>(out_size > 0 ? out_size : 0), '\0');
    if (out_size > 0)
      WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, wide.data(), size, out.data(), out_size,
                          "?", &lossy);
    if (!lossy) return out;
  }
  // Character by character, so that each one GBK lacks (a pair of surrogates is one
  // character) is exactly one "?".
  std::string out;
  for (size_t i = 0; i < wide.size(); ++i) {
    wchar_t c = wide[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size()) {
      out.push_back('?');
      ++i;
      continue;
    }
    char bytes[4];
    BOOL lossy = FALSE;
    int n = IsPrivateUse(c) ? 0
                            : WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, &c, 1, bytes,
                                                  sizeof bytes, "?", &lossy);
    if (n <= 0 || lossy)
      out.push_back('?');
    else
      out.append(bytes, static_cast<size_t>(n));
  }
  return out;
}

}  // namespace seo5::gbk_codec
