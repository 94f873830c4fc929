/*
 * Checks UTF-8 in full before handing it to the per-system codec, so GBK is made only from valid
 * input; GBK to UTF-8 goes straight to the codec.
 */
#include "text/gbk.h"

#include "text/gbk_codec.h"

namespace seo5 {

size_t gbk_codec::Utf8SequenceLength(const unsigned char* s, size_t left) {
  unsigned char c = s[0];
  if (c < 0x80) return 1;
  size_t len;
  unsigned min;
  unsigned cp;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
    min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
    min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
    min = 0x10000;
  } else
    return 0;
  if (left < len) return 0;
  for (size_t i = 1; i < len; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (s[i] & 0x3F);
  }
  // The minimum per length refuses overlong forms: E0 80 80 decodes to 0, below 0x800, and gives
  // 0; surrogates and values past 10FFFF are refused as well.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

namespace {

bool IsValidUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t left = s.size();
  while (left > 0) {
    size_t n = gbk_codec::Utf8SequenceLength(p, left);
    if (n == 0) return false;
    p += n;
    left -= n;
  }
  return true;
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk) { return gbk_codec::ToUtf8(gbk); }

std::optional<std::string> DecodeUtf8ToGbk(std::string_view utf8) {
  if (!IsValidUtf8(utf8)) return std::nullopt;
  return gbk_codec::FromValidUtf8(utf8);
}

std::string Utf8ToGbk(std::string_view utf8) {
  // Invalid input gives the empty text, which a caller cannot tell from an empty valid input.
  return DecodeUtf8ToGbk(utf8).value_or(std::string());
}

std::string Gbk(std::string_view utf8_literal) { return Utf8ToGbk(utf8_literal); }

}  // namespace seo5
