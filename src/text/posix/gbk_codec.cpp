#include <iconv.h>

#include <cerrno>
#include <stdexcept>

#include "text/gbk_codec.h"

namespace seo5::gbk_codec {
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

}  // namespace

std::string ToUtf8(std::string_view gbk) {
  Converter c("UTF-8", "CP936");
  return c.Run(gbk, [](const char*, size_t) -> size_t { return 1; });
}

std::string FromValidUtf8(std::string_view utf8) {
  Converter c("CP936", "UTF-8");
  // The input is valid, so iconv stops only at characters GBK lacks: skip one character.
  return c.Run(utf8, [](const char* in, size_t left) -> size_t {
    size_t n = Utf8SequenceLength(reinterpret_cast<const unsigned char*>(in), left);
    return n == 0 ? 1 : n;
  });
}

}  // namespace seo5::gbk_codec
