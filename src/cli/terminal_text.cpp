#include "cli/terminal_text.h"

#include <cstdio>

namespace seo5::cli {
namespace {

// One character of a UTF-8 text: its code point, or -1 for a byte that starts no valid
// sequence (then `length` is 1).
struct Char {
  long code;
  size_t length;
};

Char Decode(const std::string& s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return {c, 1};
  size_t n = 0;
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  if (c >= 0xE0 && c <= 0xEF) n = 3;
  if (c >= 0xF0 && c <= 0xF4) n = 4;
  if (n == 0 || i + n > s.size()) return {-1, 1};
  long code = c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    unsigned char t = static_cast<unsigned char>(s[i + k]);
    if ((t & 0xC0) != 0x80) return {-1, 1};
    code = (code << 6) | (t & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  static const long kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[n] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return {-1, 1};
  return {code, n};
}

bool IsBidiControl(long code) {
  return code == 0x061C || code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069);
}

// Whether the character must not reach the terminal as it is.
bool IsDangerous(long code) {
  return code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F) || IsBidiControl(code);
}

std::string Hex(const char* format, long value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, format, static_cast<unsigned>(value));
  return buf;
}

std::string Escaped(const std::string& utf8, bool keep_line_breaks) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    Char c = Decode(utf8, i);
    if (keep_line_breaks && c.code == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') {
      ++i;
      continue;
    }
    if (c.code < 0) {
      out += Hex("\\x%02x", static_cast<unsigned char>(utf8[i]));
    } else if (keep_line_breaks && c.code == '\n') {
      out += '\n';
    } else if (!IsDangerous(c.code)) {
      out.append(utf8, i, c.length);
    } else if (c.code < 0x80) {
      out += Hex("\\x%02x", c.code);
    } else {
      out += Hex("\\u%04x", c.code);
    }
    i += c.length;
  }
  return out;
}

}  // namespace

std::string TerminalText(const std::string& utf8) { return Escaped(utf8, false); }

std::string TerminalLines(const std::string& utf8) { return Escaped(utf8, true); }

std::string JsonString(const std::string& utf8) {
  std::string out = "\"";
  for (size_t i = 0; i < utf8.size();) {
    Char c = Decode(utf8, i);
    if (c.code == '"' || c.code == '\\') {
      out += '\\';
      out += static_cast<char>(c.code);
    } else if (c.code == '\n') {
      out += "\\n";
    } else if (c.code == '\r') {
      out += "\\r";
    } else if (c.code == '\t') {
      out += "\\t";
    } else if (c.code < 0) {
      out += "\\ufffd";  // JSON has no way to carry a byte that is not UTF-8
    } else if (IsDangerous(c.code)) {
      out += Hex("\\u%04x", c.code);
    } else {
      out.append(utf8, i, c.length);
    }
    i += c.length;
  }
  return out + "\"";
}

}  // namespace seo5::cli
