// Internal to number_text: the exact fast path for short plain entries.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace greatest {

// Longer texts are not looked at, so that entries that miss pay nothing for this path.
// A significand of at most 2^53 has at most 16 digits, so 17 characters hold every such
// entry with a point or a sign (and no exponent or leading zeros), while 17-digit texts
// (the shortest form of most binary64 values) are turned away before any scan.
inline constexpr std::size_t max_exact_decimal_length = 17;

// The value of a plain decimal text when it is exactly a whole number times or divided by
// a power of ten that binary64 holds exactly, so that one correctly rounded operation
// gives the nearest value: the text is
//
//   [+-]? digits ( '.' digits )? ( [eE] [+-]? digits )?
//
// with at most 19 significant digits, a significand of at most 2^53 and a decimal
// exponent (after moving the point to the end of the digits) from -22 to 22, and at most
// max_exact_decimal_length characters. Anything else gives nullopt, which means "take
// the full path", not "no number": ".5", "1.", "1e30" and "1_000" are nullopt here.
//
//   "42" -> 42    "-12.25" -> -12.25    "3.5e-2" -> 0.035    "-0" -> -0.0
//   "9007199254740993" -> nullopt (above 2^53)    "1e23" -> nullopt
std::optional<double> exact_decimal(std::string_view text);

}  // namespace greatest
