// The layout of a finite number's text, apart from how its digits were found.
#pragma once

#include <cstddef>
#include <string_view>

#include "number_text.hpp"

namespace greatest {

// Fixed notation for decimal points from 0.0001 up to below 1e16, as people write such
// numbers; exponent notation outside, where fixed would be mostly zeros.
constexpr bool use_fixed_notation(int point) { return point > -4 && point <= 16; }

// Writes sign, digits and point as text into `out` (room for max_number_text characters)
// and gives the length. `digits` are significant digits d1...dn without trailing zeros
// (a lone "0" for zero) and the value is 0.d1...dn x 10^point.
//
//   false, "5",    1   -> "5.0"        false, "12", 1   -> "1.2"
//   false, "1",    -3  -> "0.0001"     false, "1",  -4  -> "1e-05"
//   true,  "15",   17  -> "-1.5e+16"   false, "5",  -323 -> "5e-324"
std::size_t layout_number(bool negative, std::string_view digits, int point, char* out);

}  // namespace greatest
