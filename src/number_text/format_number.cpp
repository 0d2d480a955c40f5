// Text form: the shortest digits by the Schubfach method, from R. Giulietti, "The
// Schubfach way to render doubles" (2020), written here from the paper; the layout
// around them is in number_layout.hpp.
//
// The digit search is ours, not std::to_chars, for speed: with the layout it takes a
// fraction of to_chars' instructions (docs/performance.md). std::to_chars is its oracle,
// on millions of random values in the tests and in a fuzz target, and MPFR checks that
// every text reads back; the tests also run with the shortcuts below off (values read
// back in thousandths or as whole numbers, in units of 10^-8, and scaled to below 2^53),
// which answer before the search.
//
// The idea: every real number in the rounding interval of a value v = c x 2^q reads back
// as v. Scaled by 10^-k, with k chosen so that the scaled interval is at least 1 and less
// than 10 wide, the interval holds at most one multiple of 10 and at least one integer.
// A multiple of 10 inside is the shortest text there is (unique, and any shorter one would
// be a multiple of 10 too); otherwise the shortest have as many digits as floor(v x 10^-k)
// and the nearest is that integer or the next. So the search needs the three points of
// the interval times 10^-k, each to the integer below and a flag for "not exactly": a
// 128-bit power of ten just above 10^-k (powers_of_ten.hpp) gives them. Its error is
// one-sided and below 2^-66 of a unit of the result; the paper's argument (made there
// for a 126-bit power) is that the scaled points are never that close to an integer
// without being one, so the error reaches neither the integer part nor the flag. The
// tests hold the digits to std::to_chars's on millions of values besides.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

#include "number_layout.hpp"
#include "number_text.hpp"
#include "powers_of_ten.hpp"
#include "shortcuts.hpp"
#include "power_scaling.hpp"
#include "out_of_line.hpp"

namespace greatest {
namespace {

constexpr int fraction_bits = 52;
constexpr std::uint64_t fraction_mask = (std::uint64_t{1} << fraction_bits) - 1;
constexpr std::uint64_t magnitude_mask = ~(std::uint64_t{1} << 63);
constexpr std::uint64_t infinity_bits = std::uint64_t{0x7FF} << fraction_bits;

// floor(log10(2^q)) and floor(log10(3/4 x 2^q)) without logarithms (floor(log2(10^e)) is in
// power_scaling.hpp); tools/powers_of_ten/generate.mjs checks them over every exponent used here.
constexpr int log10_pow2(int q) { return (q * 1262611) >> 22; }
constexpr int log10_three_quarters_pow2(int q) { return (q * 1262611 - 524031) >> 22; }

// floor(g x scaled / 2^128), with the lowest bit set when the product (of the exact power
// of ten) is not an integer: rounding to odd keeps every comparison with an even number,
// such as 4 x a candidate, exact.
std::uint64_t round_to_odd(powers_of_ten::scaled_power g, std::uint64_t scaled) {
    const uint128 low = multiply(g.low, scaled);
    const uint128 high = multiply(g.high, scaled);
    const std::uint64_t middle = high.low + low.high;
    const std::uint64_t carry = middle < high.low ? 1 : 0;
    return (high.high + carry) | (middle != 0 ? 1 : 0);
}

// A positive decimal value: significand x 10^exponent.
struct decimal_number {
    std::uint64_t significand;
    int exponent;
};

// The shortest decimal that reads back as the finite, nonzero magnitude with these bits;
// the nearest to it where several are as short (ties to an even last digit).
decimal_number shortest_decimal(std::uint64_t bits) {
    const std::uint64_t fraction = bits & fraction_mask;
    const int biased_exponent = static_cast<int>(bits >> fraction_bits);
    const bool subnormal = biased_exponent == 0;
    const std::uint64_t c = subnormal ? fraction : fraction | (std::uint64_t{1} << fraction_bits);
    const int q = subnormal ? -1074 : biased_exponent - 1075;

    // At a power of two the value below is half as far away as the value above.
    const bool irregular = fraction == 0 && biased_exponent > 1;
    const int k = irregular ? log10_three_quarters_pow2(q) : log10_pow2(q);
    const int shift = q + log2_pow10(-k) + 1;  // 1 to 4
    const powers_of_ten::scaled_power g = powers_of_ten::table[static_cast<std::size_t>(-k - powers_of_ten::smallest_power)];

    // In quarters of 2^q: the value and the two ends of its rounding interval, which
    // belong to it when c is even (the reading rounds ties to even).
    const std::uint64_t value = c << 2;
    const std::uint64_t lower = value - 2 + (irregular ? 1 : 0);
    const std::uint64_t upper = value + 2;
    const std::uint64_t open = c & 1;
    const std::uint64_t scaled_value = round_to_odd(g, value << shift);
    const std::uint64_t scaled_lower = round_to_odd(g, lower << shift) + open;
    const std::uint64_t scaled_upper = round_to_odd(g, upper << shift) - open;

    // Candidates are compared in quarters too; "inside" is then lower <= 4 x candidate <= upper.
    const std::uint64_t s = scaled_value >> 2;
    const std::uint64_t s_tens = s / 10 * 10;
    const std::uint64_t t_tens = s_tens + 10;
    const bool s_tens_inside = scaled_lower <= s_tens << 2;
    const bool t_tens_inside = t_tens << 2 <= scaled_upper;
    const std::uint64_t t = s + 1;
    const bool s_inside = scaled_lower <= s << 2;
    const bool t_inside = t << 2 <= scaled_upper;
    const std::uint64_t midpoint = (s << 2) + 2;
    const bool s_nearer = (scaled_value < midpoint) | ((scaled_value == midpoint) & ((s & 1) == 0));

    // Chosen by arithmetic, not by branches: which one wins is as random as the value.
    const bool only_one = s_inside != t_inside;
    const std::uint64_t nearest = s + ((only_one & !s_inside) | (!only_one & !s_nearer));
    const std::uint64_t tens = s_tens + (s_tens_inside ? 0 : 10);
    const std::uint64_t take_tens = std::uint64_t{0} - (s_tens_inside != t_tens_inside);
    const std::uint64_t shortest = (tens & take_tens) | (nearest & ~take_tens);
    return {shortest, k};
}

constexpr std::uint64_t powers_of_ten_64[] = {
    1,
    10,
    100,
    1000,
    10000,
    100000,
    1000000,
    10000000,
    100000000,
    1000000000,
    10000000000,
    100000000000,
    1000000000000,
    10000000000000,
    100000000000000,
    1000000000000000,
    10000000000000000,
    100000000000000000,
    1000000000000000000,
};

int digit_count(std::uint64_t n) {
    const int guess = (static_cast<int>(std::bit_width(n | 1)) * 1233) >> 12;  // floor(log10(2^bits))
    return guess + (n >= powers_of_ten_64[guess] ? 1 : 0);
}

// The significand as exactly 17 digits and its digit count. A normal value's shortest
// significand has 16 or 17 (the search scales it to at least 2^52 and below 10 x 2^53),
// which a comparison settles; only a subnormal's needs the count worked out.
struct seventeen_digits {
    std::uint64_t significand;
    int count;
};

seventeen_digits to_seventeen_digits(std::uint64_t significand, bool counted) {
    if (counted) {
        const int count = digit_count(significand);
        return {significand * powers_of_ten_64[max_significant_digits - count], count};
    }
    // Arithmetic, not a choice: which of the two it is is as random as the value, and
    // GCC makes a branch of the choice.
    const std::uint64_t sixteen = significand < powers_of_ten_64[max_significant_digits - 1] ? 1 : 0;
    return {significand * (1 + 9 * sixteen), max_significant_digits - static_cast<int>(sixteen)};
}

// The decimal as 17 digits, trailing zeros counted off rather than divided away.
decimal_digits digits_of(decimal_number decimal, bool counted) {
    const auto [seventeen, count] = to_seventeen_digits(decimal.significand, counted);
    // Two divisions split them: the first digit, the eight after it and the last eight.
    const std::uint64_t first_nine = seventeen / 100000000;
    const std::uint64_t first = first_nine / 100000000;
    const auto [middle, last] = digit_values_of_two_eights<GREATEST_SSE2_BLOCKS != 0>(first_nine - first * 100000000,
                                                                                        seventeen - first_nine * 100000000);

    constexpr std::uint64_t zeros = 0x3030303030303030;  // '0' in every character
    decimal_digits result;
    result.chars = {{(first + '0') | (middle + zeros) << 8, (middle + zeros) >> 56 | (last + zeros) << 8,
                     (last + zeros) >> 56 | (zeros << 8)}};
    // The last digit is the highest character, so trailing zero digits are leading zero
    // bits: of the last eight, or of the middle eight and all the last when those are
    // zeros. "| 1" spares the count a test for zero, which costs a branch. Whether the
    // last eight are zeros follows the value, so it is the top bit of last - 1 (digit
    // values leave the top bit of last clear), not a comparison, which GCC makes a branch.
    const std::uint64_t last_zero = (last - 1) >> 63;
    const std::uint64_t lowest_nonzero = last | (middle & (std::uint64_t{0} - last_zero));
    const int trailing_zeros = std::countl_zero(lowest_nonzero | 1) / 8 + (lowest_nonzero == 0 ? 1 : 0) + 8 * static_cast<int>(last_zero);
    result.count = max_significant_digits - trailing_zeros;
    result.point = decimal.exponent + count;
    return result;
}

// A value with few decimals in units of 10^-k (k = 3 or 8): integer + units / 10^k.
struct units_value {
    std::uint64_t integer;
    std::uint64_t units;  // below 10^k
};

// The read-back that few_decimals and eight_decimals make, each for its own k and bounds,
// which make m's digits the shortest there: m, the integer nearest to v x 10^k, when
// m / 10^k, one correctly rounded division of exact operands, is v. v's integer part is
// m / 10^k's, as v is then within less than 10^-k of it, which is an integer or at least
// 10^-k from the next one: one conversion (signed, a single instruction) in place of a
// division by a constant, 4 instructions fewer.
template <std::int64_t units_in_one>
std::optional<units_value> read_back_in_units(double magnitude) {
    constexpr auto unit = static_cast<double>(units_in_one);
    const auto units = nearest_integer(magnitude * unit);
    if (static_cast<double>(units) / unit != magnitude) return std::nullopt;
    const auto integer = static_cast<std::int64_t>(magnitude);
    return units_value{static_cast<std::uint64_t>(integer), static_cast<std::uint64_t>(units - integer * units_in_one)};
}

// Whole numbers from 10^12 to below 2^53, such as 123456789012345 (typed numbers of 13 to 16
// digits), are their own shortest digits: the gap between such a value and its neighbours
// is at most 1, so the decimals that read back as it are within 1/2 of it, and the only
// one among them with no digit after the point is the value itself, which any text as
// short would have to be. Below 2^53 every whole number is a double exactly, and a
// conversion to an integer and back tells whether the value is one.
std::optional<units_value> long_whole_number(std::uint64_t magnitude_bits) {
    constexpr std::uint64_t whole_bound = std::bit_cast<std::uint64_t>(0x1p53);
    if (magnitude_bits >= whole_bound) return std::nullopt;
    const auto magnitude = std::bit_cast<double>(magnitude_bits);
    const auto integer = static_cast<std::int64_t>(magnitude);
    if (static_cast<double>(integer) != magnitude) return std::nullopt;
    return units_value{static_cast<std::uint64_t>(integer), 0};
}

// Values typed with at most three decimals, such as 42, -7, 3.5 or -1234.567, the most
// common in a dialog, need no search. Such a value v is m x 10^-3 for the integer m
// nearest to v x 1000 (below 10^12, v is within 2^-14 of its decimal, so the product is
// within 0.13 of m), and the one check that decides is reading it back
// (read_back_in_units). Below 10^12 the gap between v and the next value is below 2^-13,
// so no other decimal with as few digits as m without its trailing zeros (its last digit
// at least as high as m's last nonzero one) reads back as v too: those are the shortest
// digits. Zero is 0 thousandths, "0.0" as the general layout has it; any other value
// below 0.0005 gives m = 0, which does not read back as it. From 10^12 on, only whole
// numbers are taken (long_whole_number).
std::optional<units_value> few_decimals(std::uint64_t magnitude_bits) {
    // One unsigned comparison of the bits (positive values order as their bits do), not two
    // of doubles: on values of every size, one of those would be as random as the value.
    constexpr std::uint64_t bound = std::bit_cast<std::uint64_t>(static_cast<double>(whole_digits_bound));
    if (magnitude_bits >= bound) return long_whole_number(magnitude_bits);
    return read_back_in_units<1000>(std::bit_cast<double>(magnitude_bits));
}

// Values typed with four to eight decimals from 10^-4 to below 10^7, such as 3.14159,
// -0.00012345 or 1234567.1234 (below 10^-4 they are shown in exponent notation), need no
// general layout, as few_decimals' need none: v is m x 10^-8 for the integer m nearest to
// v x 10^8 (below 10^7, v is within 2^-30 of its decimal, so the product, with its own
// rounding and that of a half added in nearest_integer's portable form, is within 0.22
// of m), and the one check that decides is reading it back (read_back_in_units; m is
// below 10^15). Below 10^7 the gap between v and the next value is below 2^-29, less than
// half of 10^-8, so no other decimal with as few digits as m without its trailing zeros
// reads back as v: those are the shortest digits.
std::optional<units_value> eight_decimals(std::uint64_t magnitude_bits) {
    // From 10^-4, where fixed notation begins, to below 10^7: one unsigned comparison.
    constexpr std::uint64_t lowest = std::bit_cast<std::uint64_t>(1e-4);
    constexpr std::uint64_t bound = std::bit_cast<std::uint64_t>(1e7);
    if (magnitude_bits - lowest >= bound - lowest) return std::nullopt;
    return read_back_in_units<100000000>(std::bit_cast<double>(magnitude_bits));
}

// Values typed with up to 15 significant digits, such as -59.342632824, 7.483e-6 or 2.5e+30,
// and most of those with 16, need no search either. For a normal value v below
// 2^(b - 1022), b its biased exponent, take the largest scale 10^d that keeps
// 2^(b - 1022) x 10^d below 2^53, d from 22 down to -22 (a multiplication by 10^d, or for
// d < 0 a division by 10^-d: either power is exact), and let m be the integer nearest to
// v x 10^d so computed, below 2^53 and so exactly a double. When m x 10^-d, one correctly
// rounded operation of exact operands, is v, the decimal T = m x 10^-d reads back as v.
// Every decimal that reads back as v is within the gap between v and its neighbours,
// at most 2^(b - 1075), of T, and 10^-d is more than that. A text S with no more
// significant digits than T and no smaller than the power of ten 10^L at or below T is a
// multiple of 10^-d, as T is, so it is T; one below 10^L is T - 10^L + (10^L - S) away,
// past the gap: T - 10^L is a multiple of 10^-d too, and where it is 0, T is one digit and
// S at most 9 x 10^(L - 1). So m's digits are the shortest, and the only ones so short. (Where the scaling's rounding
// gives a neighbour of the m that reads back, the check fails and the search answers.)
// The scale keeps m above 2^53 / 20, so that a value of 15 significant digits has them all
// in m: with m kept below 10^15 instead, three such values in ten came out below 10^14 and
// took the search. From 2^-60 to below 2^126 (d = -22); below 2^-27 d stays at 22, and m
// has fewer digits than 15 (5 at 2^-60), still as many as values typed with an exponent
// mostly have, 5.3e-15 or 2e-17, which the search took otherwise.
struct decimal_scale {
    double power;  // 10^|decimals|
    int decimals;
};

constexpr int lowest_scaled_exponent = 1022 - 59;    // the biased exponent of 2^-60 to 2^-59
constexpr int highest_scaled_exponent = 1022 + 126;  // of 2^125 to 2^126, below 10^38

constexpr auto decimal_scales = [] {
    // 10^0 to 10^22, each a double exactly.
    std::array<double, 23> powers{};
    powers[0] = 1.0;
    for (std::size_t k = 1; k < powers.size(); ++k) powers[k] = powers[k - 1] * 10;
    std::array<decimal_scale, highest_scaled_exponent - lowest_scaled_exponent + 1> scales{};
    for (int biased = lowest_scaled_exponent; biased <= highest_scaled_exponent; ++biased) {
        // 2^(biased - 1022) as a double: a power of two, exact, and so are the products below.
        double bound = 1.0;
        for (int k = 0; k < biased - 1022; ++k) bound *= 2;
        for (int k = 0; k > biased - 1022; --k) bound /= 2;
        int decimals = 22;
        const auto below_2_53 = [&](int d) {
            const double power = powers[static_cast<std::size_t>(d < 0 ? -d : d)];
            return d >= 0 ? bound * power < 0x1p53 : bound < 0x1p53 * power;
        };
        while (!below_2_53(decimals)) --decimals;
        scales[static_cast<std::size_t>(biased - lowest_scaled_exponent)] = {
            powers[static_cast<std::size_t>(decimals < 0 ? -decimals : decimals)], decimals};
    }
    return scales;
}();
static_assert(decimal_scales.back().decimals >= -22 && decimal_scales.front().decimals <= 22);

std::optional<decimal_number> scaled_decimal(std::uint64_t magnitude_bits) {
    const auto index = static_cast<std::size_t>(static_cast<int>(magnitude_bits >> fraction_bits) - lowest_scaled_exponent);
    if (index >= decimal_scales.size()) return std::nullopt;
    const decimal_scale scale = decimal_scales[index];
    const auto magnitude = std::bit_cast<double>(magnitude_bits);
    const bool divided = scale.decimals < 0;
    const auto scaled = nearest_integer(divided ? magnitude / scale.power : magnitude * scale.power);
    const auto m = static_cast<double>(scaled);
    if ((divided ? m * scale.power : m / scale.power) != magnitude) return std::nullopt;
    return decimal_number{static_cast<std::uint64_t>(scaled), -scale.decimals};
}

// The values that few_decimals leaves, those with more digits: the first of reading back
// the value in units of 10^-8 (eight_decimals) with a short layout of its own; the general
// layout, with the digits found by reading back the value scaled to below 2^53
// (scaled_decimal) or by the digit search. The read-backs are held to the search by the
// tests run with the shortcuts off and to to_chars with them on. Not inlined into
// format_number: there it would make every call save and restore the six registers it
// needs, 12 instructions that the short layout does without (and the step in units of
// 10^-8, taken into the dialog's loop, could cost every value's format there).
GREATEST_OUT_OF_LINE formatted_number format_with_more_digits(bool negative, std::uint64_t magnitude) {
    if (const auto eight = shortcuts_enabled ? eight_decimals(magnitude) : std::nullopt) {
        return layout_eight_decimals(negative, eight->integer, eight->units);
    }
    // One call of each step below, so that each is inlined and the digits stay in registers.
    // Zero is digit 0 at point 1, which the 17-digit form makes of significand 0 x 10^1.
    // The count of a subnormal's digits, and of scaled_decimal's, is worked out.
    const std::optional<decimal_number> scaled = shortcuts_enabled ? scaled_decimal(magnitude) : std::nullopt;
    const bool counted = scaled || magnitude < (std::uint64_t{1} << fraction_bits);
    const decimal_number decimal = scaled ? *scaled : magnitude == 0 ? decimal_number{0, 1} : shortest_decimal(magnitude);
    return layout_number(negative, digits_of(decimal, counted));
}

formatted_number text_of(const char* word, std::size_t size) {
    formatted_number text{};
    std::memcpy(text.chars, word, size);
    text.size = static_cast<unsigned char>(size);
    return text;
}

}  // namespace

formatted_number format_number(double number) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(number);
    const std::uint64_t magnitude = bits & magnitude_mask;
    const bool negative = bits != magnitude;
    // The steps, in order: values typed with few decimals and their short layout, held to
    // the general search and layout by the tests run with the shortcuts off (general_path.*)
    // and by layout_thousandths' test, and to to_chars with them on; NaN and the
    // infinities, which few_decimals turns away with every other value from 2^53 on, and
    // which are tested for only after it (3 instructions a value fewer on its values);
    // then the values with more digits.
    if (const auto few = shortcuts_enabled ? few_decimals(magnitude) : std::nullopt) {
        return layout_thousandths(negative, few->integer, few->units);
    }
    if (magnitude >= infinity_bits) {
        if (magnitude > infinity_bits) return text_of("nan", 3);
        return negative ? text_of("-inf", 4) : text_of("inf", 3);
    }
    return format_with_more_digits(negative, magnitude);
}

}  // namespace greatest
