// Internal to number_text: the exact fast path for short plain entries, parse_number's
// first try. It is ours, not from_chars, for speed: the entries people type are read here
// in a fraction of from_chars' instructions. from_chars is its oracle (exact_decimal_test
// on millions of random texts, fuzz_exact_decimal), and the table tests run without it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
// with a significand of at most 2^53 and a decimal exponent (after moving the point to
// the end of the digits) from -22 to 22, and at most max_exact_decimal_length characters.
// Anything else gives false, which means "take the next try", not "no number": ".5",
// "1.", "1e30" and "1_000" are false here. A bool and the value through a reference, not
// an optional, so that the value stays in a register.
//
//   "42" -> 42    "-12.25" -> -12.25    "3.5e-2" -> 0.035    "-0" -> -0.0
//   "9007199254740993" -> false (above 2^53)    "1e23" -> false
inline bool read_exact_decimal(std::string_view text, double& value);

// The same, as an optional, for the tests, the fuzz target and the benchmarks.
inline std::optional<double> exact_decimal(std::string_view text);

// The entries of up to eight characters, the commonest, are read here, inline in the
// caller (parse_number's first step); the rest in exact_decimal.cpp.
namespace exact_decimal_detail {

// Every power of ten up to 10^22 is a binary64 value exactly (5^22 < 2^53).
inline constexpr double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                                 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The one correctly rounded operation that gives every value of this path: both operands
// are exact binary64 values, so the operation's own rounding, to nearest, is the only one.
inline double exact_value(std::uint64_t significand, int scale, bool negative) {
    const auto exact = static_cast<double>(significand);
    const double magnitude = scale < 0 ? exact / exact_powers_of_ten[-scale] : exact * exact_powers_of_ten[scale];
    return negative ? -magnitude : magnitude;
}

// Up to eight characters as one word, character i in bits 8i to 8i + 7, zeros above:
// two overlapping loads, or three single ones, instead of a loop.
inline std::uint64_t word_of(const char* p, std::size_t size) {
    const auto byte = [p](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
    if constexpr (std::endian::native == std::endian::little) {
        if (size >= 4) {
            std::uint32_t low, high;
            std::memcpy(&low, p, 4);
            std::memcpy(&high, p + size - 4, 4);
            return low | std::uint64_t{high} << (8 * (size - 4));
        }
        return byte(0) | byte(size / 2) << (8 * (size / 2)) | byte(size - 1) << (8 * (size - 1));
    } else {
        std::uint64_t word = 0;
        for (std::size_t i = 0; i < size; ++i) word |= byte(i) << (8 * i);
        return word;
    }
}

// Ones in the lowest 0 to 8 bytes.
inline constexpr std::uint64_t low_bytes[9] = {0,
                                               0xFF,
                                               0xFFFF,
                                               0xFFFFFF,
                                               0xFFFFFFFF,
                                               0xFFFFFFFFFF,
                                               0xFFFFFFFFFFFF,
                                               0xFFFFFFFFFFFFFF,
                                               0xFFFFFFFFFFFFFFFF};

// Up to eight digit values, the first in the lowest byte, as a number: pairs, then
// quarters, then halves, each step one multiplication for all lanes.
inline std::uint64_t number_from_digit_values(std::uint64_t values) {
    values = (values * (1 + (10 << 8)) >> 8) & 0x00FF00FF00FF00FF;
    values = (values * (1 + (100 << 16)) >> 16) & 0x0000FFFF0000FFFF;
    return values * (1 + (std::uint64_t{10000} << 32)) >> 32;
}

// An entry of at most eight characters of the commonest shape, [+-]? digits ('.' digits)?,
// read without a loop into `value`; false for anything else (an exponent, say), which is
// left to general_exact_decimal. Eight characters hold at most 8 digits and 6 after the
// point, always in range.
inline bool short_entry(const char* p, std::size_t size, double& value) {
    const std::size_t sign = (p[0] == '-' || p[0] == '+') ? 1 : 0;
    // Digits become their values 0 to 9; the sign becomes a leading zero.
    const std::uint64_t values = (word_of(p, size) ^ 0x3030303030303030) & ~low_bytes[sign];
    // A byte is no digit when its value is 10 or more; no carry leaves a byte this way.
    constexpr std::uint64_t high_bits = 0x8080808080808080;
    const std::uint64_t not_digits =
        (((values & ~high_bits) + 0x7676767676767676) | values) & high_bits & low_bytes[size];

    std::uint64_t digits = values;
    std::size_t kept = size;
    std::size_t fraction_digits = 0;
    if (not_digits != 0) {
        const auto point = static_cast<std::size_t>(std::countr_zero(not_digits) / 8);
        const bool lone = (not_digits & (not_digits - 1)) == 0;
        if (!lone || p[point] != '.' || point == sign || point + 1 == size) return false;
        digits = (values & low_bytes[point]) | (values >> 8 & ~low_bytes[point]);
        kept = size - 1;
        fraction_digits = size - 1 - point;
    } else if (size == sign) {
        return false;
    }
    // The digits to the top of the word, zeros before them.
    value = exact_value(number_from_digit_values(digits << (8 * (8 - kept))), -static_cast<int>(fraction_digits),
                        p[0] == '-');
    return true;
}

// The texts of nine to max_exact_decimal_length characters.
bool general_exact_decimal(std::string_view text, double& value);

}  // namespace exact_decimal_detail

inline bool read_exact_decimal(std::string_view text, double& value) {
    // The commonest shape inline, then every shape, an exponent's say, out of line. (One
    // comparison for each range: the size of an empty text, less one, wraps to the largest.)
    const std::size_t size_less_one = text.size() - 1;
    if (size_less_one < 8) {
        if (exact_decimal_detail::short_entry(text.data(), text.size(), value)) return true;
    } else if (size_less_one >= max_exact_decimal_length) {
        return false;
    }
    return exact_decimal_detail::general_exact_decimal(text, value);
}

inline std::optional<double> exact_decimal(std::string_view text) {
    if (double value; read_exact_decimal(text, value)) return value;
    return std::nullopt;
}

}  // namespace greatest
