/*
 * Parses the back-end's comma-separated argument lists. ParseInteger reads one signed decimal
 * number. ParseIntegerList splits its text on commas and parses each entry. ParseParamList walks
 * the list one position at a time, reading either a quoted text up to the next quote or a bare
 * integer up to the next comma.
 */
#include "param_list.h"

namespace seo5::sandbox {
namespace {

// At most 18 digits means at most 999999999999999999, so value * 10 + digit cannot overflow and
// the loop needs no range check; a 19-digit number is refused.
constexpr size_t kMaxDigits = 18;  // always fits in int64_t

}  // namespace

std::optional<int64_t> ParseInteger(std::string_view text) {
  bool negative = !text.empty() && text.front() == '-';
  // A lone "-" becomes empty here and is refused; in "--5" the second "-" fails the digit check.
  if (negative) text.remove_prefix(1);
  if (text.empty() || text.size() > kMaxDigits) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

std::optional<std::vector<int64_t>> ParseIntegerList(std::string_view text) {
  std::vector<int64_t> out;
  if (text.empty()) return out;
  while (true) {
    size_t comma = text.find(',');
    // substr with npos takes the rest of the text, so the last entry needs no special case; "1,,2"
    // fails on its empty middle entry.
    std::optional<int64_t> n = ParseInteger(text.substr(0, comma));
    if (!n) return std::nullopt;
    out.push_back(*n);
    if (comma == std::string_view::npos) return out;
    text.remove_prefix(comma + 1);
  }
}

std::optional<std::vector<Param>> ParseParamList(std::string_view list) {
  std::vector<Param> out;
  if (list.empty()) return out;
  size_t pos = 0;
  while (true) {
    Param p;
    // A quoted value may be empty ('') and may hold commas, since only the closing quote ends it.
    if (list[pos] == '\'') {
      size_t close = list.find('\'', pos + 1);
      if (close == std::string_view::npos) return std::nullopt;
      p.quoted = true;
      p.text = std::string(list.substr(pos + 1, close - pos - 1));
      pos = close + 1;
    } else {
      size_t end = list.find(',', pos);
      if (end == std::string_view::npos) end = list.size();
      std::optional<int64_t> n = ParseInteger(list.substr(pos, end - pos));
      if (!n) return std::nullopt;
      p.text = std::string(list.substr(pos, end - pos));
      p.value = *n;
      pos = end;
    }
    out.push_back(std::move(p));
    if (pos == list.size()) return out;
    // After a value only a comma followed by another value may come: this is what
    // turns a stray quote ('a'b' or 'a'') into a refusal rather than a guess.
    if (list[pos] != ',' || pos + 1 == list.size()) return std::nullopt;
    ++pos;
  }
}

}  // namespace seo5::sandbox
