/*
 * Validates a JSON text without building any value, using a recursive-descent pass over a
 * string_view with a single shared read position. Run skips leading blanks and classifies the top
 * value by its first byte. Value dispatches on the next byte: Object and Array recurse with a
 * depth limit, String checks escapes, control bytes and UTF-8, and Number follows the JSON number
 * grammar. Any failure makes the whole text kInvalid, and so do bytes left over after the value
 * and its trailing blanks.
 */
#include "json_check.h"

#include <cstdint>

namespace seo5::sandbox {
namespace {

class Checker {
 public:
  Checker(std::string_view text, int max_depth) : s_(text), max_depth_(max_depth) {}

  JsonKind Run() {
    SkipBlanks();
    if (pos_ >= s_.size()) return JsonKind::kInvalid;
    char first = s_[pos_];
    if (!Value(0)) return JsonKind::kInvalid;
    SkipBlanks();
    if (pos_ != s_.size()) return JsonKind::kInvalid;
    // The kind comes from the first byte of the value: "  [1]" gives kArray, while "42" or "\"x\""
    // gives kScalar.
    return first == '{' ? JsonKind::kObject : first == '[' ? JsonKind::kArray : JsonKind::kScalar;
  }

 private:
  bool Value(int depth) {
    if (pos_ >= s_.size()) return false;
    switch (s_[pos_]) {
      case '{':
        // The depth limit caps nesting. With max_depth 1, "[1]" passes, but "[[1]]" fails because
        // the inner array is reached at depth 1, which is not below 1.
        return depth < max_depth_ && Object(depth + 1);
      case '[':
        return depth < max_depth_ && Array(depth + 1);
      case '"':
        return String();
      case 't':
        return Word("true");
      case 'f':
        return Word("false");
      case 'n':
        return Word("null");
      default:
        return Number();
    }
  }

  bool Object(int depth) {
    ++pos_;  // '{'
    SkipBlanks();
    if (Take('}')) return true;
    while (true) {
      SkipBlanks();
      // An object key must be a string; any other value in key position fails here.
      if (pos_ >= s_.size() || s_[pos_] != '"' || !String()) return false;
      SkipBlanks();
      if (!Take(':')) return false;
      SkipBlanks();
      if (!Value(depth)) return false;
      SkipBlanks();
      if (Take('}')) return true;
      if (!Take(',')) return false;
    }
  }

  bool Array(int depth) {
    ++pos_;  // '['
    SkipBlanks();
    if (Take(']')) return true;
    while (true) {
      SkipBlanks();
      if (!Value(depth)) return false;
      SkipBlanks();
      if (Take(']')) return true;
      if (!Take(',')) return false;
    }
  }

  bool String() {
    ++pos_;  // '"'
    while (pos_ < s_.size()) {
      unsigned char c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        ++pos_;
        return true;
      }
      // Raw bytes below 0x20 are refused inside a string, so a line break must arrive escaped as
      // \n.
      if (c < 0x20) return false;
      if (c == '\\') {
        if (!Escape()) return false;
      } else if (c >= 0x80) {
        if (!Utf8Sequence()) return false;
      } else {
        ++pos_;
      }
    }
    return false;
  }

  bool Escape() {
    ++pos_;  // '\'
    if (pos_ >= s_.size()) return false;
    char c = s_[pos_++];
    if (c != 'u') {
      for (char e : std::string_view("\"\\/bfnrt"))
        if (c == e) return true;
      return false;
    }
    for (int i = 0; i < 4; ++i, ++pos_)
      if (pos_ >= s_.size() || !IsHex(s_[pos_])) return false;
    return true;
  }

  bool Utf8Sequence() {
    auto at = [&](size_t k) { return static_cast<unsigned char>(s_[k]); };
    unsigned char b = at(pos_);
    // The lead byte sets the sequence length: 110xxxxx gives 2, 1110xxxx gives 3, 11110xxx gives
    // 4. A stray continuation byte or a byte of 0xF8 or above gives 0 and fails.
    size_t len = (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || pos_ + len > s_.size()) return false;
    uint32_t cp = len == 2 ? (b & 0x1f) : len == 3 ? (b & 0x0f) : (b & 0x07);
    for (size_t k = 1; k < len; ++k) {
      if ((at(pos_ + k) & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (at(pos_ + k) & 0x3f);
    }
    // The minimum code point for each length rejects overlong forms: C0 80 decodes to 0, which is
    // below 0x80, and fails. Values above 0x10FFFF and the surrogate range D800 to DFFF fail as
    // well.
    static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    pos_ += len;
    return true;
  }

  bool Number() {
    Take('-');
    // After a leading 0 no further digits are read here. "01" therefore stops before the "1", and
    // Run refuses the text because a byte is left over.
    if (Take('0')) {
      // no further integer digits after a leading zero
    } else if (!Digits()) {
      return false;
    }
    // A dot needs digits and so does an exponent: "1." and "1e" fail, while "1.5" and "1e+5" pass.
    if (Take('.') && !Digits()) return false;
    if (Take('e') || Take('E')) {
      if (!Take('+')) Take('-');
      if (!Digits()) return false;
    }
    return true;
  }

  bool Digits() {
    size_t start = pos_;
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
    return pos_ > start;
  }

  // substr stops at the end of the text, so a truncated "tru" compares unequal and fails.
  bool Word(std::string_view word) {
    if (s_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  bool Take(char c) {
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  // Only the four JSON blank characters are skipped.
  void SkipBlanks() {
    while (pos_ < s_.size() &&
           (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
      ++pos_;
  }

  static bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }

  std::string_view s_;
  size_t pos_ = 0;
  int max_depth_;
};

}  // namespace

// Each call uses a fresh Checker, so calls share no state.
JsonKind CheckJson(std::string_view text, int max_depth) { return Checker(text, max_depth).Run(); }

}  // namespace seo5::sandbox
