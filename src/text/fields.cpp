/*
 * Trims, lowercases, splits and parses GBK texts one byte at a time, and builds the
 * integer-conversion error with its quoted text cut by AbridgeGbk.
 */
#include "text/fields.h"

#include <limits>

#include "text/abridge.h"

namespace seo5 {

std::string Trim(std::string_view text) {
  // The cast keeps bytes from 128 up above 32, so GBK lead bytes are never taken for blanks.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::vector<std::string> SplitFields(std::string_view text, std::string_view separator) {
  std::vector<std::string> items;
  if (text.empty()) return items;
  if (separator.empty()) {
    items.emplace_back(text);
    return items;
  }
  size_t start = 0;
  // Each search starts just past the last separator, so "a,,b" split at "," gives "a", "" and "b",
  // and a trailing separator leaves an empty last item.
  for (size_t hit; (hit = text.find(separator, start)) != std::string_view::npos;
       start = hit + separator.size()) {
    items.emplace_back(text.substr(start, hit - start));
  }
  items.emplace_back(text.substr(start));
  return items;
}

std::optional<int32_t> ParseInt32(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return std::nullopt;
  int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    magnitude = magnitude * 10 + (c - '0');
    // The bound is max + 1 so that "-2147483648" still fits; it also stops the int64 from growing
    // on long digit runs.
    if (magnitude > int64_t{std::numeric_limits<int32_t>::max()} + 1) return std::nullopt;
  }
  int64_t value = negative ? -magnitude : magnitude;
  // Only a positive value can pass the bound here: "+2147483648" reaches 2147483648 and is
  // refused.
  if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(value);
}

std::string NotAnIntegerMessage(std::string_view text) {
  return "'" + AbridgeGbk(text, kQuoteChars) + "' is not a valid integer value";
}

}  // namespace seo5
