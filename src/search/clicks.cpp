#include "search/clicks.h"

#include <cmath>
#include <cstdint>
#include <optional>

#include "config/config.h"
#include "text/fields.h"

namespace seo5 {
namespace {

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
  std::optional<int32_t> parsed = ParseInt32(text);
  if (!parsed) throw std::invalid_argument(NotAnIntegerMessage(value));
  int32_t v = *parsed;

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
