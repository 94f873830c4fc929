// The back-end's argument syntax: values separated by ",", each either a text in single
// quotes that holds no quote itself ('demo'), or a bare decimal integer (12, -3).
// Nothing is escaped and no blanks are allowed around the values, so exactly one reading
// of a list exists; anything else is refused as a whole.
//
// Pure functions, safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace seo5::sandbox {

struct Param {
  bool quoted = false;
  std::string text;   // the bytes between the quotes, or the digits of a bare value
  int64_t value = 0;  // the value of a bare integer; 0 for quoted values
};

// The values of `list`, or nullopt when it is not a well-formed list. The empty text is
// a list of no values.
std::optional<std::vector<Param>> ParseParamList(std::string_view list);

// A decimal integer of 1 to 18 digits with an optional leading "-"; nullopt otherwise.
// Used for bare values and for the numbers inside quoted values (ids, id lists).
std::optional<int64_t> ParseInteger(std::string_view text);

// The integers of a comma-separated list such as "101,102,103"; the empty text is the
// empty list; nullopt when any entry is not an integer (an empty entry included).
std::optional<std::vector<int64_t>> ParseIntegerList(std::string_view text);

}  // namespace seo5::sandbox
