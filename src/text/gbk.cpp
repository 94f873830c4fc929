#include "text/gbk.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace seo5 {
namespace {

// One iconv descriptor per call: iconv_t carries shift state and must not be shared
// between threads; opening one costs far less than the page work around it.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error(std::string("iconv_open failed: ") + from + " -> " + to);
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts as much as possible; on a byte it cannot take, appends "?" and skips
  // `skip(in, left)` bytes. Returns the converted text.
  template <typename Skip>
  std::string Run(std::string_view input, Skip skip) {
    std::string out;
    out.reserve(input.size() * 3 / 2 + 16);
    char* in = const_cast<char*>(input.data());
    size_t in_left = input.size();
    char buf[4096];
    while (in_left > 0) {
      char* o = buf;
      size_t o_left = sizeof buf;
      size_t rc = iconv(cd_, &in, &in_left, &o, &o_left);
      out.append(buf, o - buf);
      if (rc != static_cast<size_t>(-1)) continue;
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: an unconvertible or incomplete sequence.
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      out.push_back('?');
      size_t n = skip(in, in_left);
      in += n;
      in_left -= n;
    }
    return out;
  }

 private:
  iconv_t cd_;
};

// Length of the UTF-8 sequence starting at s, or 0 when it is not a valid one.
size_t Utf8SequenceLength(const unsigned char* s, size_t left) {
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
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

bool IsValidUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t left = s.size();
  while (left > 0) {
    size_t n = Utf8SequenceLength(p, left);
    if (n == 0) return false;
    p += n;
    left -= n;
  }
  return true;
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk) {
  Converter c("UTF-8", "CP936");
  return c.Run(gbk, [](const char*, size_t) -> size_t { return 1; });
}

std::optional<std::string> DecodeUtf8ToGbk(std::string_view utf8) {
  if (!IsValidUtf8(utf8)) return std::nullopt;
  Converter c("CP936", "UTF-8");
  // The input is valid, so iconv stops only at characters GBK lacks: skip one character.
  return c.Run(utf8, [](const char* in, size_t left) -> size_t {
    size_t n = Utf8SequenceLength(reinterpret_cast<const unsigned char*>(in), left);
    return n == 0 ? 1 : n;
  });
}

std::string Utf8ToGbk(std::string_view utf8) {
  return DecodeUtf8ToGbk(utf8).value_or(std::string());
}

std::string Gbk(std::string_view utf8_literal) { return Utf8ToGbk(utf8_literal); }

}  // namespace seo5
