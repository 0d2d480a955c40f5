// Internal to number_text: the layout of a finite number's text, apart from how its
// digits were found.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "number_text.hpp"
#include "sse2_blocks.hpp"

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
inline constexpr int max_significant_digits = 17;

struct decimal_digits {
    text_words chars;
    int count;  // n: 1 to 17
    int point;
};

// Digit values as bytes, for format_number's digits and layout_thousandths.

// The two digits of every number below 100 as two bytes of values 0 to 9, the tens in
// the lower byte.
inline constexpr auto digit_pairs = [] {
    std::array<std::uint16_t, 100> pairs{};
    for (unsigned i = 0; i < 100; ++i) pairs[i] = static_cast<std::uint16_t>(i / 10 | (i % 10) << 8);
    return pairs;
}();

// floor(x * multiplier / 2^shift) == floor(x / divisor) for every x below bound: with
// x = q x divisor + r, x * multiplier / 2^shift = q + (r + x * excess / 2^shift) / divisor,
// excess = multiplier x divisor - 2^shift, and r is at most divisor - 1.
constexpr bool divides_below(std::uint64_t multiplier, int shift, std::uint64_t divisor, std::uint64_t bound) {
    const std::uint64_t one = std::uint64_t{1} << shift;
    return multiplier * divisor >= one && (bound - 1) * (multiplier * divisor - one) < one;
}

// The digits of n < 10^8 as eight bytes of values 0 to 9, first digit in the lowest byte.
// Split into halves of four digits, each in a lane of 32 bits, the lanes into pairs in
// lanes of 16, the pairs into digits in bytes: every lane at once, a multiplication by a
// reciprocal rounded up in place of a division, which is exact below the lanes' bounds
// and carries nothing into the next lane (x 10486 of 9999 stays below 2^32, x 103 of 99
// below 2^16). The first split too is a multiplication of our own: its multiplier fits in
// an instruction, unlike the compiler's for a 64-bit n / 10000, 2 instructions fewer.
inline std::uint64_t digit_values_of_eight(std::uint64_t n) {
    static_assert(divides_below(109951163, 40, 10000, 100000000));
    static_assert(divides_below(10486, 20, 100, 10000) && divides_below(103, 10, 10, 100));
    const std::uint64_t first_four = n * 109951163 >> 40;
    const std::uint64_t fours = first_four | (n - first_four * 10000) << 32;
    const std::uint64_t hundreds = (fours * 10486 >> 20) & 0x0000007F0000007F;
    const std::uint64_t pairs = hundreds | (fours - hundreds * 100) << 16;
    const std::uint64_t tens = (pairs * 103 >> 10) & 0x000F000F000F000F;
    return tens | (pairs - tens * 10) << 8;
}

// The digits of two numbers below 10^8 at once, each as digit_values_of_eight gives it: the
// same splits, four lanes of 32 bits, then eight of 16, in one 128-bit register where every
// processor of the target has the operations (x86-64's SSE2: about 25 instructions for
// what two calls of digit_values_of_eight take 50), else by those two calls.
// digit_values_of_two_eights<false> is the portable form, which the tests run too.

struct two_eights {
    std::uint64_t first;
    std::uint64_t second;
};

template <bool in_block>
inline two_eights digit_values_of_two_eights(std::uint64_t first, std::uint64_t second) {
#if GREATEST_SSE2_BLOCKS
    if constexpr (in_block) {
        // 64-bit lanes: first, second. The multiplications take the low 32 bits of a lane.
        const __m128i n = _mm_set_epi64x(static_cast<long long>(second), static_cast<long long>(first));
        const __m128i first_fours = _mm_srli_epi64(_mm_mul_epu32(n, _mm_set1_epi64x(109951163)), 40);
        const __m128i last_fours = _mm_sub_epi64(n, _mm_mul_epu32(first_fours, _mm_set1_epi64x(10000)));
        const __m128i fours = _mm_or_si128(first_fours, _mm_slli_epi64(last_fours, 32));
        // 32-bit lanes below 10^4, their high halves zero: x / 100 is (x x 10486) >> 20, the
        // high 16 bits of the product shifted by 4; pairs in 16-bit lanes below 100 after.
        const __m128i hundreds = _mm_srli_epi16(_mm_mulhi_epu16(fours, _mm_set1_epi32(10486)), 4);
        const __m128i pairs =
            _mm_or_si128(hundreds, _mm_slli_epi32(_mm_sub_epi16(fours, _mm_mullo_epi16(hundreds, _mm_set1_epi32(100))), 16));
        // x / 10 for x below 100: (x x 103) >> 10, the high 16 bits of x x (103 << 6).
        const __m128i tens = _mm_mulhi_epu16(pairs, _mm_set1_epi16(103 << 6));
        const __m128i digits =
            _mm_or_si128(tens, _mm_slli_epi16(_mm_sub_epi16(pairs, _mm_mullo_epi16(tens, _mm_set1_epi16(10))), 8));
        return {static_cast<std::uint64_t>(_mm_cvtsi128_si64(digits)),
                static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(digits, digits)))};
    }
#endif
    return {digit_values_of_eight(first), digit_values_of_eight(second)};
}

// The integer nearest to x, for x from 0 to below 2^63: the m of format_number's
// read-backs, whose digits these layouts take. One conversion that rounds as the
// processor does, to nearest with ties to even (the program never changes the rounding
// mode), where every processor of the target has it (x86-64's SSE2), rather than a half
// added and a conversion that truncates: an instruction a read-back fewer, 2 a cycle on
// the wide corpus. The portable form, nearest_integer_as<false>, which the tests run too,
// gives the same but near a half, where its addition may round, and from 2^52 on, where
// it rounds odd integers up. A read-back of thousandths or of units of 10^-8 never meets
// those (its m is within 0.22 of x, below 2^50), and the read-back of a scaled value
// decides for itself: an m that reads back has the search's digits, and one that does not
// leaves the value to the search.
template <bool in_block>
inline std::int64_t nearest_integer_as(double x) {
#if GREATEST_SSE2_BLOCKS
    if constexpr (in_block) return _mm_cvtsd_si64(_mm_set_sd(x));
#endif
    return static_cast<std::int64_t>(x + 0.5);
}

inline std::int64_t nearest_integer(double x) { return nearest_integer_as<GREATEST_SSE2_BLOCKS != 0>(x); }

// The pieces of layout_number.
namespace layout_detail {

using std::uint64_t;

inline constexpr uint64_t four_zeros = 0x30303030;  // "0000"

// "e+XX" or "e-XXX" for every exponent a finite binary64 can have, as the characters of
// one word, the length in the highest byte: a table lookup instead of three divisions.
inline constexpr int smallest_shown_exponent = -324;
inline constexpr int largest_shown_exponent = 308;

constexpr uint64_t exponent_word(int exponent) {
    const int magnitude = exponent < 0 ? -exponent : exponent;
    uint64_t word = 'e' | uint64_t(exponent < 0 ? '-' : '+') << 8;
    int size = 2;
    if (magnitude >= 100) word |= uint64_t('0' + magnitude / 100) << (8 * size++);
    word |= uint64_t('0' + magnitude / 10 % 10) << (8 * size++);
    word |= uint64_t('0' + magnitude % 10) << (8 * size++);
    return word | uint64_t(size) << 56;
}

inline constexpr auto exponent_words = [] {
    std::array<uint64_t, largest_shown_exponent - smallest_shown_exponent + 1> words{};
    for (int e = smallest_shown_exponent; e <= largest_shown_exponent; ++e) words[static_cast<std::size_t>(e - smallest_shown_exponent)] = exponent_word(e);
    return words;
}();

// The first `count` words of a text at `out`, character 0 first, whatever the byte order.
inline void store_words(unsigned char* out, const text_words& text, int count = 3) {
    for (int i = 0; i < count; ++i) {
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(out + 8 * i, &text.word[i], 8);
        } else {
            for (int j = 0; j < 8; ++j) out[8 * i + j] = static_cast<unsigned char>(text.word[i] >> (8 * j));
        }
    }
}

// Three words of a text from `in`, as store_words would have stored them.
inline text_words load_words(const unsigned char* in) {
    text_words text;
    for (int i = 0; i < 3; ++i) {
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&text.word[i], in + 8 * i, 8);
        } else {
            text.word[i] = 0;
            for (int j = 0; j < 8; ++j) text.word[i] |= uint64_t{in[8 * i + j]} << (8 * j);
        }
    }
    return text;
}

// The text goes in after the sign as whole words, the last of which runs over into the
// size, which is written after it.
inline formatted_number stored(const text_words& text, int size, bool negative) {
    formatted_number result;
    static_assert(sizeof result.chars == sizeof(text_words) && offsetof(formatted_number, size) == sizeof result.chars);
    auto* const bytes = reinterpret_cast<unsigned char*>(&result);
    bytes[0] = '-';
    store_words(bytes + (negative ? 1 : 0), text);
    result.size = static_cast<unsigned char>(size + (negative ? 1 : 0));
    return result;
}

// ".d", ".dd" or ".ddd" for every count of thousandths below 1000, trailing zeros dropped
// but the first digit kept: 500 -> ".5", 25 -> ".025", 0 -> ".0". The characters from the
// lowest byte, the size in the highest, as in exponent_words.
inline constexpr auto thousandths_words = [] {
    std::array<uint64_t, 1000> words{};
    for (uint64_t thousandths = 0; thousandths < 1000; ++thousandths) {
        const uint64_t digits[3] = {thousandths / 100, thousandths / 10 % 10, thousandths % 10};
        const int count = digits[2] != 0 ? 3 : digits[1] != 0 ? 2 : 1;
        uint64_t word = '.' | uint64_t(count + 1) << 56;
        for (int i = 0; i < count; ++i) word |= ('0' + digits[i]) << (8 * (i + 1));
        words[thousandths] = word;
    }
    return words;
}();

}  // namespace layout_detail

// Lays out sign, digits and point as the text. Apart from the choice of notation, every
// decision is arithmetic on count and point, and the pieces go to their places in a scratch
// text by whole-word stores: the digits after the point are one unaligned copy of the
// digits, one place on. Moving them in registers instead took masks and shifts of each
// word: 26 instructions a value more on random doubles (bench/conversion_work).
//
//   false, "5",    1   -> "5.0"        false, "12", 1   -> "1.2"
//   false, "1",    -3  -> "0.0001"     false, "1",  -4  -> "1e-05"
//   true,  "15",   17  -> "-1.5e+16"   false, "5",  -323 -> "5e-324"
//
// Defined here, not in a source file of its own, so that format_number's compiler sees
// through the call: the digits then go from its registers to the scratch text.
inline formatted_number layout_number(bool negative, const decimal_digits& decimal) {
    using namespace layout_detail;
    // The digits with '0's before them, for the leading zeros of fixed notation, and after
    // them, for the copy of the tail.
    unsigned char digits[8 + sizeof decimal.chars + 16];
    constexpr uint64_t zeros = 0x3030303030303030;  // '0' in every character
    std::memcpy(digits, &zeros, 8);
    store_words(digits + 8, decimal.chars);
    std::memcpy(digits + 8 + sizeof decimal.chars, &zeros, 8);
    std::memcpy(digits + 16 + sizeof decimal.chars, &zeros, 8);
    // The text from character 8 on, a '-' before it; the tail copied last may run past it.
    unsigned char text[8 + max_number_text + 24];
    text[7] = '-';
    unsigned char* const out = text + 8;
    int size;
    if (use_fixed_notation(decimal.point)) {
        // Up to four zeros before the digits, and the point after the first of them; digits
        // after the count are zeros, so "5" at point 3 reads "500.0" up to the '.0'.
        const int leading_zeros = std::max(0, 1 - decimal.point);
        const unsigned char* const first = digits + 8 - leading_zeros;
        const int point_at = decimal.point + leading_zeros;  // the '.''s place in the text: 1 to 16
        std::memcpy(out, first, 16);
        out[point_at] = '.';
        std::memcpy(out + point_at + 1, first + point_at, 24);
        size = std::max(decimal.count + leading_zeros, point_at + 1) + 1;
    } else {
        // The first digit, the point, the others; a lone digit has no '.', the exponent goes
        // over it.
        store_words(out + 1, decimal.chars);
        out[0] = digits[8];
        out[1] = '.';
        const int end = decimal.count + 1 - (decimal.count == 1 ? 1 : 0);
        const uint64_t exponent = exponent_words[static_cast<std::size_t>(decimal.point - 1 - smallest_shown_exponent)];
        store_words(out + end, text_words{{exponent, 0, 0}}, 1);
        size = end + static_cast<int>(exponent >> 56);
    }
    formatted_number result;
    std::memcpy(result.chars, out - (negative ? 1 : 0), sizeof result.chars);
    result.size = static_cast<unsigned char>(size + (negative ? 1 : 0));
    return result;
}

// Whole numbers of 13 to 16 digits are laid out on their own (layout_long_whole): their
// digits do not fit the two words of the shorter ones.
inline constexpr std::uint64_t whole_digits_bound = 1000000000000;  // 10^12

// The text of a whole number of 13 to 16 digits, its digits and ".0": the first digits
// (five to eight of them, the leading zeros of eight dropped) and the last eight, converted
// at once, with ".0" after them in a scratch text, which is then read from its first digit
// on as whole words.
//
//   false, 1234567890123 -> "1234567890123.0"    true, 9007199254740992 -> "-9007199254740992.0"
inline formatted_number layout_long_whole(bool negative, std::uint64_t integer) {
    using namespace layout_detail;
    constexpr uint64_t zeros = 0x3030303030303030;  // '0' in every character
    const uint64_t first = integer / 100000000;
    const auto [high, low] = digit_values_of_two_eights<GREATEST_SSE2_BLOCKS != 0>(first, integer - first * 100000000);
    const int leading_zeros = std::countr_zero(high) / 8;  // 0 to 3: first is at least 10^4
    const text_words digits = {{high + zeros, low + zeros, '.' | uint64_t{'0'} << 8}};
    unsigned char scratch[sizeof digits + 8];
    store_words(scratch, digits);
    std::memset(scratch + sizeof digits, 0, 8);
    return stored(load_words(scratch + leading_zeros), 18 - leading_zeros, negative);
}

// The text of integer + fraction / 10^8, for an integer below 10^7 and a fraction below
// 10^8: the integer's digits, the point, and the fraction's eight digits without their
// trailing zeros, one kept ("0" for none). Both numbers' digits at once
// (digit_values_of_two_eights), the text in two words, with no table of its own.
//
//   false, 3, 14159000 -> "3.14159"    true, 0, 12345 -> "-0.00012345"    false, 7, 0 -> "7.0"
//
// It is what layout_number makes of the value's digits from 10^-4 on, where fixed notation
// begins, to below 10^7; below 10^-4 a value's text is in exponent notation, which this
// layout does not make. Made for the values people type with four to eight decimals,
// which format_number finds without the general layout (eight_decimals).
inline formatted_number layout_eight_decimals(bool negative, std::uint64_t integer, std::uint64_t fraction) {
    using namespace layout_detail;
    constexpr uint64_t zeros = 0x3030303030303030;  // '0' in every character
    const auto [integer_digits, fraction_digits] = digit_values_of_two_eights<GREATEST_SSE2_BLOCKS != 0>(integer, fraction);
    // The integer's leading zero digits are its lowest zero bytes, one at least below 10^7
    // (its last digit always stays, for "0"); the fraction's trailing zero digits are its
    // highest zero bytes ("| 1": its first digit always stays, for ".0").
    const int leading_zeros = std::countr_zero(integer_digits | uint64_t{1} << 56) / 8;  // 1 to 7
    const int integer_size = 8 - leading_zeros;
    const int fraction_size = 8 - std::countl_zero(fraction_digits | 1) / 8;
    const uint64_t integer_chars = (integer_digits + zeros) >> (8 * leading_zeros);
    const uint64_t fraction_chars = fraction_digits + zeros;
    // The fraction after the point, running over into the second word; shifted up in two
    // steps, so that seven integer digits are no shift of 64.
    const uint64_t first = integer_chars | uint64_t{'.'} << (8 * integer_size) | (fraction_chars << (8 * integer_size)) << 8;
    const uint64_t second = fraction_chars >> (56 - 8 * integer_size);
    return stored(text_words{{first, second, 0}}, integer_size + 1 + fraction_size, negative);
}

// The text of integer + thousandths / 1000, for an integer below 10^12 and thousandths
// below 1000, or a whole number below 10^16 (thousandths 0): the integer's digits, then the
// thousandths as ".ddd" without trailing zeros, ".0" for none.
//
//   false, 42, 0 -> "42.0"    true, 1234, 567 -> "-1234.567"    false, 0, 5 -> "0.005"
//
// It is what layout_number makes of the value's digits: from 0.001 to below 10^12 the point
// is always within fixed notation. Made for the values people type, which format_number
// finds without a digit search: with no digit count, point or notation to work out, it
// brings format_number from 179 to 101 instructions per typed value, against such a
// value's digits laid out by layout_number (bench/conversion_work, callgrind).
inline formatted_number layout_thousandths(bool negative, std::uint64_t integer, std::uint64_t thousandths) {
    using namespace layout_detail;
    const uint64_t fraction = thousandths_words[thousandths];
    // What follows the integer's first digits, eight at most: the thousandths' text.
    uint64_t after = fraction & 0xFFFFFFFF;
    int after_size = static_cast<int>(fraction >> 56);
    uint64_t first = integer;
    // An integer of nine to twelve digits: its last four go before the thousandths, and
    // the text is still two words.
    if (integer >= 100000000) {
        if (integer >= whole_digits_bound) return layout_long_whole(negative, integer);
        first = integer / 10000;
        const uint64_t last_four = integer - first * 10000;
        after = (digit_pairs[last_four / 100] | uint64_t{digit_pairs[last_four % 100]} << 16 | after << 32) + four_zeros;
        after_size += 4;
    }
    constexpr uint64_t zeros = 0x3030303030303030;  // '0' in every character
    const uint64_t digits = digit_values_of_eight(first);
    // Leading zero digits are the lowest zero bytes; the last digit always stays, for "0".
    const int leading_zeros = std::countr_zero(digits | uint64_t{1} << 56) / 8;  // 0 to 7
    const uint64_t first_chars = (digits + zeros) >> (8 * leading_zeros);
    // The rest after the digits, running over into the second word past eight characters;
    // shifted up in two steps, so that eight digits are no shift of 64.
    const text_words text = {{first_chars | (after << (56 - 8 * leading_zeros)) << 8, after >> (8 * leading_zeros), 0}};
    return stored(text, 8 - leading_zeros + after_size, negative);
}

}  // namespace greatest
