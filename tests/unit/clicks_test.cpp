#include "search/clicks.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace seo5 {
namespace {

TEST(ClickEstimate, Table) {
  struct Case {
    std::string value;
    int rank;
    std::string estimate;
  } cases[] = {
      {"1000", 1, "333"},    // 200000 / 600 = 333.33
      {"5000", 1, "500"},    // 1666.67, clamped
      {"1502", 1, "500"},    // 500.67 rounds to 501, just over the ceiling
      {"1501", 1, "500"},    // 500.33 rounds to 500
      {"3000", 100, "100"},  // exactly 100
      {"202", 31, "50"},     // exactly 50.5: the even neighbour is 50
      {"206", 31, "52"},     // exactly 51.5: the even neighbour is 52
      {"207", 31, "52"},     // 51.75
      {"1000", 80, "153"},   // weight 92
      {"1000", 70, "193"},   // weight 116
      {"1000", 27, "277"},   // weight 166, between 169 and 163
      {"1000", 41, "317"},   // the table jumps back to 190 at rank 41
      {"1000", 100, "50"},   // 33.3, raised to the floor
      {"0", 0, "50"},
      {"0", 1, "50"},
      {"0", 50, "50"},
      {"0", 100, "50"},
      {"999999", 0, "50"},  // rank 0 has weight 0
      {"-1000", 1, "50"},
      {"-2147483648", 1, "50"},
      {"+1000", 1, "333"},
      {"0001000", 1, "333"},
      {"-0", 1, "50"},
      // Products beyond 32 bits reach the ceiling instead of wrapping around.
      {"10737419", 1, "500"},
      {"2147483647", 1, "500"},
      {"2147483647", 100, "500"},
      // Ranks outside the table count as unranked: the floor.
      {"99999", 101, "50"},
      {"99999", 200, "50"},
      {"99999", -1, "50"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ClickEstimate(c.value, c.rank), c.estimate)
        << "value " << c.value << " rank " << c.rank;
}

TEST(ClickEstimate, RejectsTextThatIsNotA32BitInteger) {
  for (std::string bad : {"", "abc", "99999999999", "2147483648", "-2147483649", "+", "-", " 100",
                          "100 ", "1e3", "12a", "0x10", "$10", "1,000", "0.5"}) {
    try {
      ClickEstimate(bad, 1);
      ADD_FAILURE() << "no error for '" << bad << "'";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), "'" + bad + "' is not a valid integer value");
    }
  }
}

}  // namespace
}  // namespace seo5
