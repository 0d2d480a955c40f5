// Internal to number_text: the character classes of the entry syntax, beyond ASCII.
#pragma once

#include <cstddef>

#include "unicode_digits.hpp"

namespace greatest {

// The decimal digit value (0 to 9) of a Unicode Nd character, or -1 for any other.
// Nd characters come in runs of ten consecutive code points, zero first, so one sorted
// list of run starts is the whole table.
//
// The search halves the range without a branch on the comparison, which compilers turn
// into conditional moves: a text of another script pays a few cycles for its first digit
// instead of a mispredicted branch at each of seven steps.
constexpr int decimal_digit_value(char32_t c) {
    const char32_t* run = digit_run_starts.data();
    std::size_t count = digit_run_starts.size();
    while (count > 1) {
        const std::size_t half = count / 2;
        run = run[half] <= c ? run + half : run;
        count -= half;
    }
    if (c < *run) return -1;  // below the first run
    const char32_t offset = c - *run;
    return offset < 10 ? static_cast<int>(offset) : -1;
}

// The white space that the entry syntax trims within ASCII: a space, tab, LF, VT, FF, CR.
constexpr bool is_narrow_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// White space outside ASCII; the entry syntax reads each of these as a space.
constexpr bool is_wide_space(char32_t c) {
    switch (c) {
        case 0x0085: case 0x00A0: case 0x1680:
        case 0x2000: case 0x2001: case 0x2002: case 0x2003: case 0x2004: case 0x2005:
        case 0x2006: case 0x2007: case 0x2008: case 0x2009: case 0x200A:
        case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return false;
    }
}

}  // namespace greatest
