/*
 * Escapes outside text in three ways: for HTML text, as a quoted JSON string, and as HTML with its
 * tags removed. JsonQuote walks the text one UTF-8 sequence at a time through Utf8SequenceLength.
 * That function decodes the code point and rejects overlong forms, surrogates and values past
 * U+10FFFF, so each bad byte is replaced on its own.
 */
#include "text/escape.h"

#include <cstdio>

namespace seo5 {
namespace {

// Length of the valid UTF-8 sequence at `s[i]`, or 0 when the byte there starts none.
size_t Utf8SequenceLength(std::string_view s, size_t i) {
  auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b = at(i);
  // Lead-byte patterns are 0xxxxxxx, 110xxxxx, 1110xxxx and 11110xxx; a continuation byte or 0xF8
  // and above starts nothing.
  size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  unsigned long cp = len == 1 ? b : len == 2 ? (b & 0x1f) : len == 3 ? (b & 0x0f) : (b & 0x07);
  for (size_t k = 1; k < len; ++k) {
    if ((at(i + k) & 0xc0) != 0x80) return 0;
    cp = (cp << 6) | (at(i + k) & 0x3f);
  }
  static const unsigned long kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  // Example: C0 80 decodes to 0, which is below the two-byte minimum 0x80, so it is rejected as
  // overlong. ED A0 80 decodes to 0xD800, a surrogate, and is also rejected.
  if (cp < kMin[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
  return len;
}

void AppendUnicodeEscape(std::string& out, unsigned code) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\u%04x", code);
  out += buf;
}

}  // namespace

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string JsonQuote(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  for (size_t i = 0; i < text.size();) {
    size_t len = Utf8SequenceLength(text, i);
    // Only one byte is consumed, so the next byte is tried as the start of a new sequence.
    if (len == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    // U+2028 and U+2029 are valid in JSON but end a line in JavaScript source, so they are written
    // as escapes.
    if (len == 3 && text.compare(i, 3, "\xe2\x80\xa8") == 0) {
      out += "\\u2028";
    } else if (len == 3 && text.compare(i, 3, "\xe2\x80\xa9") == 0) {
      out += "\\u2029";
    } else if (len > 1) {
      out.append(text, i, len);
    } else {
      unsigned char c = static_cast<unsigned char>(text[i]);
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '<':
        case '>':
        case '&':
          AppendUnicodeEscape(out, c);
          break;
        default:
          if (c < 0x20 || c == 0x7f)
            AppendUnicodeEscape(out, c);
          else
            out += static_cast<char>(c);
      }
    }
    i += len;
  }
  out += '"';
  return out;
}

std::string SafeHtmlText(std::string_view html) {
  auto opens_tag = [&](size_t i) {
    if (i + 1 >= html.size()) return false;
    char next = html[i + 1];
    return (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') || next == '/' ||
           next == '!' || next == '?';
  };
  std::string out;
  out.reserve(html.size());
  for (size_t i = 0; i < html.size(); ++i) {
    char c = html[i];
    // A '<' followed by a letter, '/', '!' or '?' starts a tag, and everything through the next
    // '>' is dropped. Example: "3 < 4" keeps its '<' as "&lt;".
    if (c == '<' && opens_tag(i)) {
      size_t close = html.find('>', i);
      // When no '>' follows, the '<' is escaped and the rest is still scanned.
      if (close != std::string_view::npos) {
        i = close;
        continue;
      }
    }
    if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

}  // namespace seo5
