// A small, forgiving scanner of HTML markup in GBK text, for readers of result pages that
// are not fit for one regular expression (attributes in any order, nested elements).
//
// GBK trail bytes are never one of the bytes that shape markup ('<', '>', '"', '\'', '=',
// '/', blanks), so the scanner works on the bytes as they stand. Every function is linear
// in what it reads; a tag longer than kMaxTagBytes is not taken as a tag, so a quote that
// never closes cannot make a scan run to the end of the page again and again.
//
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace seo5 {

inline constexpr size_t kMaxTagBytes = 64 * 1024;

// Byte-wise equality with ASCII letters compared case-insensitively (names, hosts).
bool EqualsNoCase(std::string_view a, std::string_view b);

// One tag: "<name attrs>" or "</name>". Views into the scanned text.
struct Tag {
  size_t begin = 0;           // offset of '<'
  size_t end = 0;             // offset just past '>'
  bool closing = false;       // "</name>"
  std::string_view name;      // as written (compare with NameIs)
  std::string_view attrs;     // what stands between the name and '>'

  // Case-insensitive comparison of the tag's name with `lower` (given in lower case).
  bool NameIs(std::string_view lower) const;
};

// The first tag that starts at `from` or later; nullopt when there is none. Comments,
// doctype and processing instructions are passed over as tags with an empty name.
std::optional<Tag> NextTag(std::string_view text, size_t from);

// The raw value of attribute `name` (lower case; names compare case-insensitively) in
// `attrs`; quotes removed, entities not decoded. nullopt when absent; a name without a
// value gives the empty text.
std::optional<std::string_view> AttrValue(std::string_view attrs, std::string_view name);

// Entities (&amp; &lt; &gt; &quot; &apos; &nbsp; &#N; &#xH;) decoded into GBK; a
// character that GBK lacks becomes "?", one of the private-use area (icon-font glyphs)
// nothing; an entity not known stays as written.
std::string DecodeEntities(std::string_view gbk);

// The text of a piece of markup as a reader shows it: tags removed, entities decoded,
// every run of blanks and control codes folded into one blank, none at either end.
std::string MarkupText(std::string_view gbk);

// Offset of the end tag that closes the element whose start tag is `open` (nested elements
// of the same name counted), looking no further than `limit`; `limit` when it is not
// closed before it.
size_t ElementEnd(std::string_view text, const Tag& open, size_t limit);

}  // namespace seo5
