// The layout of a finite number's text, apart from how its digits were found.
#pragma once

#include <cstddef>

#include "number_text.hpp"

namespace greatest {

// Fixed notation for decimal points from 0.0001 up to below 1e16, as people write such
// numbers; exponent notation outside, where fixed would be mostly zeros.
constexpr bool use_fixed_notation(int point) { return point > -4 && point <= 16; }

// The digits of a finite magnitude, 0.d1...dn x 10^point. The layout copies them in
// blocks of fixed size instead of digit by digit, so they are always 17 digits followed
// by padding, every one after dn a '0' (a lone "0" for zero).
inline constexpr std::size_t digit_room = 24;
inline constexpr int significant_digits = 17;

struct decimal_digits {
    char digits[digit_room];
    int count;  // n: 1 to 17
    int point;
};

// The layout writes whole blocks past the end of the text: `out` has room for this many.
inline constexpr std::size_t layout_room = 48;

// Writes sign, digits and point as text into `out` and gives the length (at most
// max_number_text). Every layout decision is arithmetic on count and point except the
// choice of notation, so a value's shape costs no mispredicted branch.
//
//   false, "5",    1   -> "5.0"        false, "12", 1   -> "1.2"
//   false, "1",    -3  -> "0.0001"     false, "1",  -4  -> "1e-05"
//   true,  "15",   17  -> "-1.5e+16"   false, "5",  -323 -> "5e-324"
std::size_t layout_number(bool negative, const decimal_digits& decimal, char* out);

}  // namespace greatest
