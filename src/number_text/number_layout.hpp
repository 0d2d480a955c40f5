// The layout of a finite number's text, apart from how its digits were found.
#pragma once

#include <cstdint>

#include "number_text.hpp"

namespace greatest {

// Fixed notation for decimal points from 0.0001 up to below 1e16, as people write such
// numbers; exponent notation outside, where fixed would be mostly zeros.
constexpr bool use_fixed_notation(int point) { return point > -4 && point <= 16; }

// Up to 24 characters held in three machine words: character i is bits 8(i % 8) to
// 8(i % 8) + 7 of word i / 8, whatever the byte order of the machine.
struct text_words {
    std::uint64_t word[3];
};

// The digits of a finite magnitude, 0.d1...dn x 10^point. They are always 17 ASCII
// digits, every one after dn a '0' (a lone "0" for zero), and the rest of the words '0's
// too: the layout moves them as whole words, never digit by digit.
inline constexpr int significant_digits = 17;

struct decimal_digits {
    text_words chars;
    int count;  // n: 1 to 17
    int point;
};

// Lays out sign, digits and point as the text. Apart from the choice of notation, every
// decision is arithmetic on count and point, and the text is put together in registers
// and stored once, so neither a value's shape nor a store read back costs time.
//
//   false, "5",    1   -> "5.0"        false, "12", 1   -> "1.2"
//   false, "1",    -3  -> "0.0001"     false, "1",  -4  -> "1e-05"
//   true,  "15",   17  -> "-1.5e+16"   false, "5",  -323 -> "5e-324"
number_text layout_number(bool negative, const decimal_digits& decimal);

}  // namespace greatest
