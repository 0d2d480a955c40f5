// Internal to number_text: the fast path for plain decimal entries, parse_number's first
// try. It is ours, not from_chars, for speed: the entries people type are read here in a
// fraction of from_chars' instructions (docs/performance.md), eight bytes at a time, and
// the shortest texts of doubles in fewer. The text is read to a sign, a significand of up
// to 19 digits and a decimal exponent (once, but for a mantissa with an exponent, which
// the readers first turn away and then read again), and its value is the first of: one
// exactly rounded operation (exact_value), a 128-bit product (exact_decimal.cpp), or
// "take the next try". std::from_chars is its oracle (exact_decimal_test on millions of
// random texts, fuzz_exact_decimal), MPFR that of the whole parse, and the table tests
// run without it.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "sse2_blocks.hpp"

namespace greatest {

// At most this many significant digits before the exponent (leading zeros are not
// counted): they always fit in 64 bits, so the significand is read without a test for
// overflow at each digit.
inline constexpr std::size_t max_exact_decimal_digits = 19;

// Longer texts are not looked at, so that entries that miss pay nothing for this path:
// 32 characters hold 19 digits with a sign, a point and an exponent of three with its
// sign, "-1.234567890123456789e-308", and some leading zeros besides.
inline constexpr std::size_t max_exact_decimal_length = 32;

// The value of a plain decimal text, the nearest binary64 value, when this path settles
// it: the text is
//
//   [+-]? ( digits ( '.' digits? )? | '.' digits ) ( [eE] [+-]? digits )?
//
// (the decimals of the entry grammar, "5." and ".5" among them) with at most
// max_exact_decimal_digits significant digits before the exponent, at most
// max_exact_decimal_length characters, and a value that is neither zero by underflow nor
// infinite by overflow (from_chars reports those as out of range, and the general path
// settles them). Anything else gives false, which means "take the next try", not
// "no number": "1e400", "1_000" and " 5" are false here, and so, rarely, are
// texts whose rounding the 128-bit product leaves open. A bool and the value through a
// reference, not an optional, so that the value stays in a register.
//
//   "42" -> 42    "-12.25" -> -12.25    "3.5e-2" -> 0.035    "-0" -> -0.0
//   "9007199254740993" -> 9007199254740992 (a tie, to even)    "1e23" -> 1e23
//   "1.7976931348623157e308" -> the largest double    "1e-400" -> false    "1e400" -> false
inline bool read_exact_decimal(std::string_view text, double& value);

// The same for a text whose first eight bytes may be read whatever its size, holding
// anything past its end (parse_number's entry_in_buffer): a short one is then one load
// rather than pieced together from its bytes.
inline bool read_exact_decimal_in_buffer(std::string_view text, double& value);

// The same as read_exact_decimal, as an optional, for the tests, the fuzz target and the
// benchmarks.
inline std::optional<double> exact_decimal(std::string_view text);

// The entries of the commonest shape are read here: those of up to eight characters
// inline in the caller (parse_number's first step), by short_entry on one word; the rest
// in exact_decimal.cpp, those with a short exponent by short_entry_with_exponent (up to
// eight characters) and entry_with_short_exponent (nine to seventeen).
namespace exact_decimal_detail {

// A text as this path reads it: its value is -1^negative x significand x 10^scale.
struct decimal_reading {
    std::uint64_t significand;
    int scale;
    bool negative;
};

// exact_value's reach: a significand of at most 2^53 and a scale from -22 to 22.
inline constexpr std::uint64_t largest_exact_significand = std::uint64_t{1} << 53;
inline constexpr int largest_exact_power = 22;

// The tables that the word readers and the exact operation take, in one object, each
// named below by a reference into it: one address reaches them all, where a table of its
// own took an instruction for its address in each entry's reading, and a register (9
// instructions a cycle on the ordinary corpus, 5 on the wide one).
struct word_reader_tables {
    double signed_powers_of_ten[23][2];
    std::uint64_t low_bytes[9];
    std::uint64_t mark_bits[9];
    std::uint64_t after_sign[2];
};

inline constexpr word_reader_tables word_tables = [] {
    word_reader_tables tables{};
    double power = 1;  // 10^k: every product up to 10^22 is exact, as 5^22 < 2^53
    for (std::size_t k = 0; k < 23; ++k, power *= 10) {
        tables.signed_powers_of_ten[k][0] = power;
        tables.signed_powers_of_ten[k][1] = -power;
    }
    for (std::size_t size = 0; size < 9; ++size) {
        tables.low_bytes[size] = size == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * size)) - 1;
        tables.mark_bits[size] = tables.low_bytes[size] & 0x8080808080808080;
    }
    tables.after_sign[0] = ~tables.low_bytes[0];
    tables.after_sign[1] = ~tables.low_bytes[1];
    return tables;
}();

// Every power of ten up to 10^22 is a binary64 value exactly (5^22 < 2^53), and so is its
// negation: by [k][negative], 10^k with the sign of a text (side by side, so that one
// index reaches either).
inline constexpr const auto& signed_powers_of_ten = word_tables.signed_powers_of_ten;
static_assert(signed_powers_of_ten[22][0] == 1e22 && signed_powers_of_ten[22][1] == -1e22);

// A magnitude with the text's sign, by an exact multiplication, not a branch: typed signs
// come in no order a processor can predict, and a branch on them was mispredicted about
// once in two entries. (-1 x 0 is -0, as "-0" must read.)
inline double with_sign(double magnitude, bool negative) { return magnitude * signed_powers_of_ten[0][negative]; }

// The one correctly rounded operation that gives the value of a significand of at most 2^53
// with a scale from -22 to 22: both operands are exact binary64 values, so the
// operation's own rounding, to nearest, is the only one. The power carries the text's sign,
// as with_sign would apply it (rounding to nearest is symmetric, and 0 times or over a
// negative power is -0), with no operation of its own: about 3 instructions a number.
// exact_fraction_value is the form for a scale of 0 or below, given as the count of
// fraction digits, which needs no test of the scale's sign (10^0 divides exactly too).
inline double exact_fraction_value(std::uint64_t significand, std::size_t fraction_digits, bool negative) {
    return static_cast<double>(significand) / signed_powers_of_ten[fraction_digits][negative];
}

inline double exact_value(std::uint64_t significand, int scale, bool negative) {
    if (scale < 0) return exact_fraction_value(significand, static_cast<std::size_t>(-scale), negative);
    return static_cast<double>(significand) * signed_powers_of_ten[scale][negative];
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
inline constexpr const auto& low_bytes = word_tables.low_bytes;

// Up to eight digit values, the first in the lowest byte, as a number: pairs, then
// quarters, then halves, each step one multiplication for all lanes.
inline std::uint64_t number_from_digit_values(std::uint64_t values) {
    values = (values * (1 + (10 << 8)) >> 8) & 0x00FF00FF00FF00FF;
    values = (values * (1 + (100 << 16)) >> 16) & 0x0000FFFF0000FFFF;
    return values * (1 + (std::uint64_t{10000} << 32)) >> 32;
}

// 0x80 in each of the lowest 0 to 8 bytes: the marks that non_digits may set, one mask
// for both of its limits, the high bits and the size (2 instructions an entry fewer than
// a mask of each).
inline constexpr const auto& mark_bits = word_tables.mark_bits;

// Bytes of 0x80 where a word of digit values (a text's bytes less '0') holds no digit, in
// its lowest `size` bytes: a value of 10 or more, whose high bit the addition or the value
// itself sets. A byte of 0x8A or more carries into the next one, which may then be marked
// though it holds a digit; such a byte is non-ASCII and marked itself, so the word is
// turned away either way, and no byte is ever left unmarked that holds no digit.
inline std::uint64_t non_digits(std::uint64_t values, std::size_t size) {
    return ((values + 0x7676767676767676) | values) & mark_bits[size];
}

// A word of characters as the word readers take it: a '+' or '-' first is a sign (its
// size, 0 or 1, and whether it is '-'), read as a leading 0, and every character becomes
// its digit value (0 to 9 for a digit). The first character from the word, not from
// memory: a load fewer, and no copy of it kept on the stack for the sign at the end.
struct signed_digit_values {
    std::uint64_t values;
    std::size_t sign;
    bool negative;
};

inline signed_digit_values digit_values_after_sign(std::uint64_t word) {
    const auto first = static_cast<unsigned char>(word);
    const bool negative = first == '-';
    const std::size_t sign = (negative || first == '+') ? 1 : 0;
    // The mask that keeps all but a sign, from a table of its own rather than the
    // complement of low_bytes': an instruction an entry fewer.
    return {(word ^ 0x3030303030303030) & word_tables.after_sign[sign], sign, negative};
}

// The nearest binary64 value to a reading whose significand or scale is past exact_value's
// reach, from the 128-bit product of the significand and a power of ten; false where the
// product's bits leave the rounding open or the value is zero or infinite by its size.
bool nearest_by_product(decimal_reading reading, double& value);

// A scale past 10^22 that a significand takes in part as a whole number: by [excess],
// 10^excess and the largest significand that it keeps within 2^53, so that "2.5e30",
// 25 x 10^29, is 25 x 10^7 x 10^22, within exact_value's reach.
struct excess_power {
    std::uint64_t power;
    std::uint64_t largest_significand;
};

inline constexpr auto excess_powers = [] {
    std::array<excess_power, 16> powers{};
    std::uint64_t power = 1;
    for (excess_power& row : powers) {
        row = {power, largest_exact_significand / power};
        power *= 10;
    }
    return powers;
}();

// A mantissa as the word and block readers read it: its value is
// -1^negative x significand x 10^-fraction_digits. The count, not a scale, so that the
// value needs no test of a sign (exact_fraction_value).
struct mantissa_reading {
    std::uint64_t significand;
    std::size_t fraction_digits;
    bool negative;
};

// The value of a reading, by the first of its ways that applies. For a scale from -22 to 0,
// what mantissa_value chooses: one exact operation while the significand is within 2^53,
// else the product. Above 0: the same operation, or after the scale's excess over 10^22 is
// taken into the significand; the product past those. mantissa_value is the choice for the
// readers' mantissas, whose at most 18 fraction digits are always within the operation's
// reach, with no test of the scale (decimal_value in long_entry_as cost 7 instructions a
// text more on decimals_9_17, 10 a cycle on the wide corpus).
inline bool mantissa_value(const mantissa_reading& mantissa, double& value) {
    if (mantissa.significand <= largest_exact_significand) {
        value = exact_fraction_value(mantissa.significand, mantissa.fraction_digits, mantissa.negative);
        return true;
    }
    return nearest_by_product({mantissa.significand, -static_cast<int>(mantissa.fraction_digits), mantissa.negative},
                              value);
}

inline bool decimal_value(decimal_reading reading, double& value) {
    if (reading.scale <= 0 && reading.scale >= -largest_exact_power) {
        return mantissa_value({reading.significand, static_cast<std::size_t>(-reading.scale), reading.negative}, value);
    }
    if (reading.significand <= largest_exact_significand && reading.scale > 0) {
        if (reading.scale <= largest_exact_power) {
            value = exact_value(reading.significand, reading.scale, reading.negative);
            return true;
        }
        const auto excess = static_cast<std::size_t>(reading.scale - largest_exact_power);
        if (excess < excess_powers.size() && reading.significand <= excess_powers[excess].largest_significand) {
            value = exact_value(reading.significand * excess_powers[excess].power, largest_exact_power, reading.negative);
            return true;
        }
    }
    return nearest_by_product(reading, value);
}

// A mantissa of at most eight characters, [+-]? digits ('.' digits?)? or [+-]? '.' digits,
// read without a loop: the characters as one word of digit values (the caller loads it;
// the bytes past the end may hold anything, as the marks are masked to the size and the
// digits shifted to the top of the word), the point taken out, one conversion. false for
// anything else.
inline bool read_short_mantissa(const char* p, std::size_t size, std::uint64_t word, mantissa_reading& mantissa) {
    auto [values, sign, negative] = digit_values_after_sign(word);
    const std::uint64_t marks = non_digits(values, size);

    std::size_t kept = size;
    std::size_t fraction_digits = 0;
    if (marks != 0) {
        // One non-digit, the point, and a digit besides: "1.5", "1." and ".5" alike.
        const std::size_t point = static_cast<unsigned>(std::countr_zero(marks)) / 8;
        if ((marks & (marks - 1)) != 0 || p[point] != '.' || size - sign < 2) return false;
        // The bytes after the point move down one.
        values = (values & low_bytes[point]) | (values >> 8 & ~low_bytes[point]);
        kept = size - 1;
        fraction_digits = size - 1 - point;
    } else if (size == sign) {
        return false;
    }
    // The digits to the top of the word, zeros before them: a shift by 64 - 8 x kept, written
    // as -8 x kept to the shift's own modulus of 64, which the compiler then leaves to the
    // instruction (one instruction an entry fewer than 8 x (8 - kept): 3 a cycle).
    mantissa = {number_from_digit_values(values << ((0 - 8 * kept) & 63)), fraction_digits, negative};
    return true;
}

// An entry of at most eight characters of the commonest shape, a short mantissa with no
// exponent, into `value` by one exact operation (eight digits are far below 2^53). false
// for anything else, which is left to short_entry_with_exponent. Inline in the caller:
// it is the dialog's commonest entry.
inline bool short_entry(const char* p, std::size_t size, std::uint64_t word, double& value) {
    mantissa_reading mantissa;
    if (!read_short_mantissa(p, size, word, mantissa)) return false;
    value = exact_fraction_value(mantissa.significand, mantissa.fraction_digits, mantissa.negative);
    return true;
}

// Every other entry of at most eight characters of the path's grammar: a short mantissa
// and an exponent, "1e5", "-2.5E-3", the exponent read back from the end as
// entry_with_short_exponent reads it, the mantissa from the entry's word as short_entry
// reads a whole entry. false for anything else. Out of line, in exact_decimal.cpp, so that
// the loop that takes short_entry in stays small: taken into it, the word's reading cost 9
// instructions a cycle on the ordinary corpus and 5 on the wide one.
bool short_entry_with_exponent(std::string_view text, std::uint64_t word, double& value);

// An entry of nine to seventeen characters of short_entry's shape, in exact_decimal.cpp,
// where the link-time optimizer may take it into the caller (the release does). Its
// characters are read 16 at a time where every processor of the target has the operations
// (x86-64's SSE2), else by words: long_entry_as<false> is the portable form, which the
// tests run too, and long_entry the one the target takes.
template <bool in_block>
bool long_entry_as(const char* p, std::size_t size, double& value);
bool long_entry(const char* p, std::size_t size, double& value);

// An entry of 18 or 19 characters of the same shape, its last 16 read as long_entry reads
// a body, in the same two forms: exact_decimal_of_other_shapes's first step.
template <bool in_block>
bool longer_entry_as(const char* p, std::size_t size, double& value);

// A text of nine to seventeen characters that long_entry turned away for an exponent: a
// short one, of up to six digits, at its end, after a mantissa that the word or block
// reader takes (read_short_mantissa, and the block reader of long_entry): its value, none
// (a value the product leaves open, or out of range, which the runs would not settle
// either), or another shape, which goes on to exact_decimal_of_other_shapes. Out of line:
// taken into the dialog's loop, with the loop's console cursor (console.hpp), it cost the
// entries of every other shape 5 to 13 instructions a cycle (the wide corpus), and saved
// its own about 40.
enum class shape_reading : unsigned char { value, no_value, other_shape };
shape_reading entry_with_short_exponent(std::string_view text, double& value);

// Every other text of nine to max_exact_decimal_length characters: one of 18 or 19 by
// longer_entry_as, the rest by runs of digits, those of 20 or more characters and the
// shapes that the word and block readers leave.
bool exact_decimal_of_other_shapes(std::string_view text, double& value);

// read_exact_decimal, with a short text's word loaded whole where its eight bytes may be
// read: one function for both, so that the two differ in that load alone.
template <bool readable_past_end>
inline bool read_exact_decimal_as(std::string_view text, double& value) {
    // The commonest shape inline, then every shape, an exponent's say, out of line. (One
    // comparison for each range: the size of an empty text, less one, wraps to the largest.)
    const std::size_t size_less_one = text.size() - 1;
    if (size_less_one < 8) {
        const std::uint64_t word = word_of(text.data(), readable_past_end ? 8 : text.size());
        return short_entry(text.data(), text.size(), word, value) ||
               short_entry_with_exponent(text, word, value);
    }
    if (size_less_one < 17) {
        if (long_entry(text.data(), text.size(), value)) return true;
        if (const shape_reading read = entry_with_short_exponent(text, value); read != shape_reading::other_shape) {
            return read == shape_reading::value;
        }
    } else if (size_less_one >= max_exact_decimal_length) {
        return false;
    }
    return exact_decimal_of_other_shapes(text, value);
}

}  // namespace exact_decimal_detail

inline bool read_exact_decimal(std::string_view text, double& value) {
    return exact_decimal_detail::read_exact_decimal_as<false>(text, value);
}

inline bool read_exact_decimal_in_buffer(std::string_view text, double& value) {
    return exact_decimal_detail::read_exact_decimal_as<true>(text, value);
}

inline std::optional<double> exact_decimal(std::string_view text) {
    if (double value; read_exact_decimal(text, value)) return value;
    return std::nullopt;
}

}  // namespace greatest
