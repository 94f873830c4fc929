// The two ways a keyword is put into a search URL. Pure, thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace seo5 {

// Copies A-Z a-z 0-9 and ! $ ' ( ) * - . @ _ ; a blank becomes "+"; every other byte
// becomes "%XX" (upper-case hex).
std::string FormEncode(std::string_view bytes);

// Copies 0-9 A-Z a-z and _ - . * @ ; every other byte, the blank included, becomes "%XX".
std::string PercentEncode(std::string_view bytes);

}  // namespace seo5
