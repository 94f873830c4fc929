// Daily-click estimate from a keyword's index value and a rank. Pure, thread-safe.
#pragma once

#include <stdexcept>
#include <string>

namespace seo5 {

// `value`: decimal integer text ("0" counts as "50"); `rank`: 0..100 (others: see the
// definition). Result: decimal text from "50" to "500".
// Throws std::invalid_argument("'VALUE' is not a valid integer value") for non-integer
// text.
std::string ClickEstimate(const std::string& value, int rank);

}  // namespace seo5
