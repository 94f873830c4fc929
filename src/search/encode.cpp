#include "search/encode.h"

namespace seo5 {
namespace {

bool IsAlnum(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Every escaped byte takes exactly two hex digits, so a tab is "%09", never "%9".
void AppendEscaped(std::string& out, unsigned char c) {
  static const char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 0x0F];
}

bool IsFormSafe(unsigned char c) {
  switch (c) {
    case '!':
    case '$':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '-':
    case '.':
    case '@':
    case '_':
      return true;
    default:
      return IsAlnum(c);
  }
}

bool IsPercentSafe(unsigned char c) {
  switch (c) {
    case '_':
    case '-':
    case '.':
    case '*':
    case '@':
      return true;
    default:
      return IsAlnum(c);
  }
}

}  // namespace

std::string FormEncode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 3);
  for (char ch : bytes) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == ' ')
      out += '+';
    else if (IsFormSafe(c))
      out += ch;
    else
      AppendEscaped(out, c);
  }
  return out;
}

std::string PercentEncode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 3);
  for (char ch : bytes) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (IsPercentSafe(c))
      out += ch;
    else
      AppendEscaped(out, c);
  }
  return out;
}

}  // namespace seo5
