#include "search/markup.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "text/gbk.h"

namespace seo5 {
namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':';
}

// A comment, doctype or processing instruction at `begin` ("<!", "<?"): its end, or
// nullopt when it does not end within the tag limit.
std::optional<size_t> DeclarationEnd(std::string_view text, size_t begin) {
  std::string_view rest = text.substr(begin, kMaxTagBytes);
  size_t end = rest.rfind("<!--", 0) == 0 ? rest.find("-->", 4) : rest.find('>');
  if (end == std::string_view::npos) return std::nullopt;
  return begin + end + (rest[end] == '-' ? 3 : 1);
}

// Offset of the '>' that ends the tag whose attributes start at `from`; a quote opens a
// value only right after '='. nullopt past the tag limit.
std::optional<size_t> TagClose(std::string_view text, size_t begin, size_t from) {
  size_t limit = std::min(text.size(), begin + kMaxTagBytes);
  for (size_t i = from; i < limit; ++i) {
    if (text[i] == '>') return i;
    if (text[i] != '=') continue;
    size_t v = i + 1;
    while (v < limit && IsBlank(text[v])) ++v;
    if (v < limit && (text[v] == '"' || text[v] == '\'')) {
      size_t close = text.substr(0, limit).find(text[v], v + 1);
      if (close == std::string_view::npos) return std::nullopt;
      i = close;
    }
  }
  return std::nullopt;
}

void AppendUtf8(uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The GBK text of entity body `name` (between '&' and ';'), or nullopt when not known.
std::optional<std::string> EntityText(std::string_view name) {
  if (name == "amp") return "&";
  if (name == "lt") return "<";
  if (name == "gt") return ">";
  if (name == "quot") return "\"";
  if (name == "apos") return "'";
  if (name == "nbsp") return " ";
  if (name.size() < 2 || name[0] != '#') return std::nullopt;
  bool hex = name[1] == 'x' || name[1] == 'X';
  std::string_view digits = name.substr(hex ? 2 : 1);
  if (digits.empty() || digits.size() > 7) return std::nullopt;
  uint32_t cp = 0;
  for (char c : digits) {
    int d = std::isdigit(static_cast<unsigned char>(c))            ? c - '0'
            : hex && std::isxdigit(static_cast<unsigned char>(c)) ? std::tolower(c) - 'a' + 10
                                                                    : -1;
    if (d < 0) return std::nullopt;
    cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(d);
  }
  // Nothing a title could show: a control code, a surrogate, beyond Unicode.
  if (cp < 32 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return std::string("?");
  // The icon fonts' glyphs (private-use area) show as pictures, not as text.
  if (cp >= 0xE000 && cp <= 0xF8FF) return std::string();
  std::string utf8;
  AppendUtf8(cp, utf8);
  return Utf8ToGbk(utf8);
}

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool Tag::NameIs(std::string_view lower) const { return EqualsNoCase(name, lower); }

std::optional<Tag> NextTag(std::string_view text, size_t from) {
  // The next '>' is looked for once, not once per '<' before it: a page of "<" without
  // any ">" then costs one pass instead of one tag limit per '<'.
  size_t next_gt = 0;
  for (size_t at = text.find('<', from); at != std::string_view::npos;
       at = text.find('<', at + 1)) {
    if (at + 1 >= text.size()) return std::nullopt;
    if (next_gt <= at) next_gt = text.find('>', at);
    if (next_gt == std::string_view::npos) return std::nullopt;
    if (next_gt - at >= kMaxTagBytes) {
      at = next_gt - kMaxTagBytes;  // no tag can start before this and end in time
      continue;
    }
    Tag tag;
    tag.begin = at;
    char first = text[at + 1];
    if (first == '!' || first == '?') {
      std::optional<size_t> end = DeclarationEnd(text, at);
      if (!end) continue;
      tag.end = *end;
      return tag;
    }
    size_t name_start = at + 1;
    if (first == '/') {
      tag.closing = true;
      ++name_start;
    }
    size_t name_end = name_start;
    while (name_end < text.size() && IsNameChar(text[name_end])) ++name_end;
    if (name_end == name_start || !std::isalpha(static_cast<unsigned char>(text[name_start])))
      continue;
    std::optional<size_t> close = TagClose(text, at, name_end);
    if (!close) continue;
    tag.name = text.substr(name_start, name_end - name_start);
    tag.attrs = text.substr(name_end, *close - name_end);
    tag.end = *close + 1;
    return tag;
  }
  return std::nullopt;
}

std::optional<std::string_view> AttrValue(std::string_view attrs, std::string_view name) {
  size_t i = 0;
  while (i < attrs.size()) {
    while (i < attrs.size() && (IsBlank(attrs[i]) || attrs[i] == '/')) ++i;
    size_t name_start = i;
    while (i < attrs.size() && !IsBlank(attrs[i]) && attrs[i] != '=' && attrs[i] != '/') ++i;
    std::string_view attr = attrs.substr(name_start, i - name_start);
    size_t v = i;
    while (v < attrs.size() && IsBlank(attrs[v])) ++v;
    std::string_view value;
    if (v < attrs.size() && attrs[v] == '=') {
      ++v;
      while (v < attrs.size() && IsBlank(attrs[v])) ++v;
      if (v < attrs.size() && (attrs[v] == '"' || attrs[v] == '\'')) {
        size_t close = attrs.find(attrs[v], v + 1);
        if (close == std::string_view::npos) close = attrs.size();
        value = attrs.substr(v + 1, close - v - 1);
        i = close + 1;
      } else {
        size_t end = v;
        while (end < attrs.size() && !IsBlank(attrs[end])) ++end;
        value = attrs.substr(v, end - v);
        i = end;
      }
    }
    if (!attr.empty() && EqualsNoCase(attr, name)) return value;
    if (attr.empty() && i == name_start) ++i;  // a stray byte such as '='
  }
  return std::nullopt;
}

std::string DecodeEntities(std::string_view gbk) {
  std::string out;
  out.reserve(gbk.size());
  size_t i = 0;
  while (i < gbk.size()) {
    size_t amp = gbk.find('&', i);
    if (amp == std::string_view::npos) break;
    out.append(gbk, i, amp - i);
    size_t semi = gbk.substr(0, std::min(gbk.size(), amp + 12)).find(';', amp + 1);
    std::optional<std::string> text;
    if (semi != std::string_view::npos) text = EntityText(gbk.substr(amp + 1, semi - amp - 1));
    if (text) {
      out += *text;
      i = semi + 1;
    } else {
      out += '&';
      i = amp + 1;
    }
  }
  if (i < gbk.size()) out.append(gbk, i);
  return out;
}

std::string MarkupText(std::string_view gbk) {
  std::string bare;
  size_t at = 0;
  for (std::optional<Tag> tag = NextTag(gbk, 0); tag; tag = NextTag(gbk, at)) {
    bare.append(gbk, at, tag->begin - at);
    at = tag->end;
  }
  if (at < gbk.size()) bare.append(gbk, at);
  std::string decoded = DecodeEntities(bare);
  std::string folded;
  folded.reserve(decoded.size());
  bool blank = false;
  for (char c : decoded) {
    if (IsBlank(c)) {
      blank = !folded.empty();
      continue;
    }
    if (blank) folded += ' ';
    blank = false;
    folded += c;
  }
  return folded;
}

size_t ElementEnd(std::string_view text, const Tag& open, size_t limit) {
  int depth = 1;
  size_t at = open.end;
  std::string_view scope = text.substr(0, std::min(limit, text.size()));
  for (std::optional<Tag> tag = NextTag(scope, at); tag; tag = NextTag(scope, at)) {
    at = tag->end;
    if (tag->name.empty() || !EqualsNoCase(tag->name, open.name)) continue;
    depth += tag->closing ? -1 : 1;
    if (depth == 0) return tag->begin;
  }
  return scope.size();
}

}  // namespace seo5
