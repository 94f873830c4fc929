#include "search/clicks.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "config/config.h"

namespace seo5 {
namespace {

// Reads a signed 32-bit decimal integer: an optional "+" or "-", then one or more digits,
// and nothing else (no blanks, no hex). Returns false for any other text, including
// numbers outside the 32-bit range, so that such values are refused rather than wrapped.
bool ParseInt32(const std::string& text, int32_t* out) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return false;
  int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > int64_t{std::numeric_limits<int32_t>::max()} + 1) return false;
  }
  int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<int32_t>::max()) return false;
  *out = static_cast<int32_t>(value);
  return true;
}

// Ranks beyond the table (the rank finders report up to 200; the console may pass
// anything) and negative ranks get weight 0, the same as rank 0 ("not ranked"): the
// estimate is then the floor "50", which is never more than any ranked position yields.
int32_t WeightOf(int rank) {
  const auto& table = config::ClickTable();
  if (rank < 0 || rank >= static_cast<int>(table.size())) return 0;
  return table[static_cast<size_t>(rank)];
}

// Nearest integer, an exact half going to the even neighbour (50.5 -> 50, 51.5 -> 52).
// Written out rather than left to std::nearbyint so that the floating-point rounding mode
// of the calling thread cannot change the result.
double RoundHalfEven(double x) {
  double low = std::floor(x);
  double fraction = x - low;
  if (fraction > 0.5) return low + 1;
  if (fraction < 0.5) return low;
  return std::fmod(low, 2.0) == 0 ? low : low + 1;
}

}  // namespace

std::string ClickEstimate(const std::string& value, int rank) {
  const std::string& text = value == "0" ? std::string("50") : value;
  int32_t v = 0;
  if (!ParseInt32(text, &v))
    throw std::invalid_argument("'" + value + "' is not a valid integer value");

  // The product is taken in 64 bits: with 32 bits, values above 10737418 at weight 200
  // wrapped around to negative or small products and fell to the floor instead of
  // reaching the ceiling. |v| * 200 fits easily in 64 bits and exactly in a double.
  int64_t product = int64_t{v} * WeightOf(rank);
  double x = static_cast<double>(product) / 600.0;
  double r = RoundHalfEven(x);
  if (r < 50) return "50";
  if (r > 500) return "500";
  return std::to_string(static_cast<int>(r));
}

}  // namespace seo5
