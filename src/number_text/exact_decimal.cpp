// The fast path for the texts that short_entry does not take inline (exact_decimal.hpp):
// those of nine to seventeen characters by long_entry_as, 16 at a time, and of 18 and 19 by
// longer_entry_as, their last 16 so; a short exponent after a mantissa that the word or
// block reader takes; longer texts and the rest by runs of digits read eight bytes at a
// time; and the value of a reading that one exactly rounded operation cannot give, by the
// Eisel-Lemire method from D. Lemire, "Number Parsing at a Gigabyte per Second", Software:
// Practice and Experience 51(8), 2021, written here from the paper. Ours for speed, not
// from_chars: it reads the decimals people type, and the 17-digit shortest texts of
// doubles, in fewer instructions. std::from_chars is its oracle (exact_decimal_test on
// millions of random texts, ties and edges, fuzz_exact_decimal), MPFR that of the whole
// parse, and the table tests run without it.

#include "exact_decimal.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "byte_words.hpp"
#include "out_of_line.hpp"
#include "power_scaling.hpp"
#include "powers_of_ten.hpp"
#include "sse2_blocks.hpp"

namespace greatest {
namespace {

using namespace exact_decimal_detail;

constexpr int exponent_ceiling = 100'000;  // far out of range; keeps the exponent from overflowing

// The eight bytes of `text` from `at` on, as word_of gives them, zeros past its end: one
// load where eight bytes are left, else the text's last eight (or all of a shorter text)
// shifted down, so that no byte past the end is read.
inline std::uint64_t word_at(std::string_view text, std::size_t at) {
    const char* const p = text.data();
    const std::size_t left = text.size() - at;
    if (left >= 8) {
        if constexpr (std::endian::native != std::endian::little) return word_of(p + at, 8);
        std::uint64_t word;
        std::memcpy(&word, p + at, sizeof word);
        return word;
    }
    if (left == 0) return 0;
    if (text.size() >= 8) return word_of(p + text.size() - 8, 8) >> (8 * (8 - left));
    return word_of(p, text.size()) >> (8 * at);
}

// 10^k for k from 0 to 19: the place of a digit in a significand of up to 19 digits (with a
// point read as a digit, the next place too), and what puts k more digits after a number.
constexpr auto places = [] {
    std::array<std::uint64_t, 20> powers{};
    powers[0] = 1;
    for (std::size_t k = 1; k < powers.size(); ++k) powers[k] = powers[k - 1] * 10;
    return powers;
}();

// A number read with its point as a digit 0, f digits after it, without that digit: with I
// the integer part and F the fraction, what was read is I x 10^(f + 1) + F, and
// I x 10^f + F is wanted, for all the places at once.
inline std::uint64_t without_point_digit(std::uint64_t read, std::size_t fraction_digits) {
    const std::uint64_t integer_part = read / places[fraction_digits + 1];
    return read - 9 * integer_part * places[fraction_digits];
}

// A run of ASCII digits: the number they end, after the digits before them, and how many.
struct digit_run {
    std::uint64_t value;
    std::size_t length;
};

// The digits of `text` from `at` on, up to the first other byte, put after the digits of
// `before`, eight at a time: a word's digit values, the first byte that is no digit, and
// the digits before it in one conversion (number_from_digit_values). Past 19 digits in all
// the value wraps; the caller turns such runs away by their length.
inline digit_run read_digits(std::string_view text, std::size_t at, std::uint64_t before) {
    digit_run run{before, 0};
    for (;;) {
        // The zeros past the end are no digits either.
        const std::uint64_t values = word_at(text, at + run.length) ^ 0x3030303030303030;
        const std::uint64_t not_digits = non_digits(values, 8);
        const auto digits = not_digits == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(not_digits) / 8);
        if (digits == 0) return run;
        run.value = run.value * places[digits] + number_from_digit_values(values << (8 * (8 - digits)));
        run.length += digits;
        if (digits < 8) return run;
    }
}

// The exponent after the 'e', up to the end of the text: a sign and digits of any count,
// for the runs.
inline std::optional<int> read_exponent(const char* p, const char* end) {
    if (p == end) return std::nullopt;
    const bool negative = *p == '-';
    if ((negative || *p == '+') && ++p == end) return std::nullopt;
    int exponent = 0;
    unsigned digit;
    for (; p != end && (digit = static_cast<unsigned char>(*p) - unsigned{'0'}) < 10; ++p) {
        if (exponent < exponent_ceiling) exponent = exponent * 10 + static_cast<int>(digit);
    }
    if (p != end) return std::nullopt;
    return negative ? -exponent : exponent;
}

// 5^k for k from 0 to 27, the largest below 2^64.
constexpr auto powers_of_five = [] {
    std::array<std::uint64_t, 28> powers{};
    powers[0] = 1;
    for (std::size_t k = 1; k < powers.size(); ++k) powers[k] = powers[k - 1] * 5;
    return powers;
}();

// The value of a reading that is a whole number n times 2^scale, for a scale from -27 to
// -1 and a significand that 5^-scale divides: "4503599627370495.5", "9007199254740993.5".
// The product cannot settle these (see nearest_by_product), but the conversion of n,
// correctly rounded, and a scaling by a power of two, exact at these sizes, can.
bool whole_times_power_of_two(decimal_reading reading, double& value) {
    if (reading.scale < -27 || reading.scale >= 0) return false;
    const std::uint64_t five_power = powers_of_five[static_cast<std::size_t>(-reading.scale)];
    if (reading.significand % five_power != 0) return false;
    const double power_of_two = std::bit_cast<double>(static_cast<std::uint64_t>(1023 + reading.scale) << 52);
    const double magnitude = static_cast<double>(reading.significand / five_power) * power_of_two;
    value = with_sign(magnitude, reading.negative);
    return true;
}

// The digits of a mantissa (digits and a point) from its first nonzero one on.
std::size_t significant_digit_count(std::string_view mantissa) {
    const std::size_t first = mantissa.find_first_not_of("0.");
    if (first == std::string_view::npos) return 0;
    return mantissa.size() - first - (mantissa.find('.', first) != std::string_view::npos ? 1 : 0);
}

// What the first character of a long entry may be, by its byte: a digit, its value times
// 256, or a sign, first_sign, with first_minus for '-'; not_first for anything else. One
// load for what tests of the byte took 14 instructions to tell. Each part is where it is
// used with no shift: first_minus is bit 0, the index of a negative power in the pairs of
// signed_powers_of_ten, and first_sign is 16, where size_row's fraction digits after a
// sign start.
constexpr unsigned first_minus = 0x01, first_sign = 0x10, not_first = 0xFFFF;
constexpr auto first_characters = [] {
    std::array<std::uint16_t, 256> kinds{};
    kinds.fill(not_first);
    for (unsigned digit = 0; digit < 10; ++digit) kinds['0' + digit] = static_cast<std::uint16_t>(digit << 8);
    kinds['+'] = first_sign;
    kinds['-'] = first_sign | first_minus;
    return kinds;
}();

// What long_entry_as needs to know of a text's size, one row for each size from 9 to 17,
// so that one base and one index reach all of it (3 instructions a text fewer than a table
// of each: their bases and indexes took registers that the function saved and restored).
struct alignas(128) size_row {
    // For numbers_of<true>: the pair step's weights for each pair of lanes, 16 bits of
    // 10 x 256 + 1 (number_from_digit_values' first step), and for a pair of the back whose
    // first lane or both repeat lanes of the front, 1 (its second digit alone) or 0: the
    // weights drop the repeated lanes, with no mask of their own. (Also the one way to have
    // a multiplication here: by a constant, GCC makes 4 shifts and additions of it.)
    std::array<std::uint16_t, 8> pair_weights;
    // The digits after a point in each lane of the body, the second 16 after a sign:
    // size - 2 - lane in the front, 15 - lane in the back. One load for what a comparison,
    // a choice and two subtractions took. A point may be in any lane: at the end ("5.") or
    // right after a sign ("-.5"), the text still has a digit besides, being of 9 or more.
    std::array<unsigned char, 32> fraction_digits;
    std::uint64_t first_place;  // 10^(size - 1), the first character's, when it is a digit
    std::uint64_t front_place;  // 10^(size - 9), the front's
    unsigned repeated_lanes;    // the bits of the back's lanes that repeat the front's
};

constexpr auto size_rows = [] {
    std::array<size_row, 9> rows{};
    for (std::size_t size = 9; size <= 17; ++size) {
        size_row& row = rows[size - 9];
        const std::size_t repeated = 17 - size;  // lanes 8 to 8 + repeated - 1
        for (std::size_t pair = 0; pair < 8; ++pair) {
            const std::size_t lane = 2 * pair;
            row.pair_weights[pair] = lane < 8 || lane >= 8 + repeated ? 1 + (10 << 8)
                                     : lane + 1 == 8 + repeated       ? 1
                                                                      : 0;
        }
        for (std::size_t sign = 0; sign < 2; ++sign) {
            for (std::size_t lane = 0; lane < 16; ++lane) {
                const std::size_t after = lane < 8 ? size - 2 - lane : 15 - lane;
                row.fraction_digits[16 * sign + lane] = static_cast<unsigned char>(after);
            }
        }
        row.first_place = places[size - 1];
        row.front_place = places[size - 9];
        row.repeated_lanes = ((1u << repeated) - 1) << 8;
    }
    return rows;
}();

// The body of a text of 9 to 17 characters, its characters after the first, as
// long_entry_as reads it: 16 lanes, 0 to 7 for characters 1 to 8, 8 to 15 for the last
// eight, those of the lanes 8 to 15 that repeat a character of the first word (a body of
// fewer than 16) read as zeros before the digits. It is read in two steps: its lanes, as
// digit values with the non-digits read as 0, and a mask of those; then, only where the
// mask lets the text be a number, what each group of eight lanes makes (body_numbers). A
// text that a second non-digit turns away, an exponent's 'e' say, so pays for no
// multiplication (exponent shape 872 -> 862 a cycle). non_digits: bit i for a lane i
// that holds no digit. By words, on every processor (body_lanes<false>); 16 lanes at
// once where every x86-64 processor has the operations, in about 20 instructions rather
// than 50 (body_lanes<true>, the same by words elsewhere).
template <bool in_block>
struct body_lanes {
    std::uint64_t front;  // digit values, lanes 0 to 7
    std::uint64_t back;   // lanes 8 to 15
    unsigned non_digits;
};

struct body_numbers {
    std::uint64_t front;
    std::uint64_t back;
};

template <bool in_block>
inline body_lanes<in_block> read_body_lanes(const char* p, std::size_t size) {
    const std::uint64_t front = word_of(p + 1, 8) ^ 0x3030303030303030;
    const std::uint64_t back = (word_of(p + size - 8, 8) ^ 0x3030303030303030) & ~low_bytes[17 - size];
    const std::uint64_t front_marks = non_digits(front, 8) >> 7;
    const std::uint64_t back_marks = non_digits(back, 8) >> 7;
    // A byte of 1 at each mark, gathered into the top byte as bits 0 to 7.
    const auto gathered = [](std::uint64_t marks) { return static_cast<unsigned>(marks * 0x0102040810204080 >> 56); };
    return {front & ~(front_marks * 0xFF), back & ~(back_marks * 0xFF),
            gathered(front_marks) | gathered(back_marks) << 8};
}

template <bool in_block>
inline body_numbers numbers_of(const body_lanes<in_block>& lanes, std::size_t) {
    return {number_from_digit_values(lanes.front), number_from_digit_values(lanes.back)};
}

#if GREATEST_SSE2_BLOCKS
template <>
struct body_lanes<true> {
    __m128i digit_values;
    unsigned non_digits;
};

template <>
inline body_lanes<true> read_body_lanes<true>(const char* p, std::size_t size) {
    const __m128i text = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 1)),
                                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + size - 8)));
    const __m128i values = _mm_sub_epi8(text, _mm_set1_epi8('0'));
    // 0 to 9 are the bytes that a saturating subtraction of 9 leaves at 0.
    const __m128i digits = _mm_cmpeq_epi8(_mm_subs_epu8(values, _mm_set1_epi8(9)), _mm_setzero_si128());
    const unsigned digit_lanes = static_cast<unsigned>(_mm_movemask_epi8(digits)) | size_rows[size - 9].repeated_lanes;
    return {_mm_and_si128(values, digits), digit_lanes ^ 0xFFFF};
}

template <>
inline body_numbers numbers_of<true>(const body_lanes<true>& lanes, std::size_t size) {
    // Pairs, quarters and halves as in number_from_digit_values: a pair's two lanes are
    // one 16-bit lane, the first digit in its low byte.
    const size_row& row = size_rows[size - 9];
    const __m128i weights = _mm_load_si128(reinterpret_cast<const __m128i*>(row.pair_weights.data()));
    const __m128i pairs = _mm_srli_epi16(_mm_mullo_epi16(lanes.digit_values, weights), 8);
    const __m128i quarters = _mm_madd_epi16(pairs, _mm_set1_epi32(100 | 1 << 16));
    const __m128i halves = _mm_madd_epi16(_mm_packs_epi32(quarters, quarters), _mm_set1_epi32(10000 | 1 << 16));
    const auto both = static_cast<std::uint64_t>(_mm_cvtsi128_si64(halves));
    return {both & 0xFFFFFFFF, both >> 32};
}
#endif

// A mantissa of 9 to 17 characters, of read_short_mantissa's shape: the first character on
// its own, a sign or the first digit, so that the other 8 to 16, the body, fit in 16 lanes
// however long the text is (body_lanes). The point is not moved out: it is read as
// a digit 0, and the integer part taken out of the number afterwards, for all its places
// at once.
template <bool in_block>
inline bool read_long_mantissa(const char* p, std::size_t size, mantissa_reading& mantissa) {
    const unsigned first = first_characters[static_cast<unsigned char>(p[0])];
    if (first == not_first) return false;
    const body_lanes<in_block> lanes = read_body_lanes<in_block>(p, size);
    // At most one non-digit.
    if ((lanes.non_digits & (lanes.non_digits - 1)) != 0) return false;
    const body_numbers body = numbers_of(lanes, size);
    const size_row& row = size_rows[size - 9];
    std::uint64_t significand = (first >> 8) * row.first_place + body.front * row.front_place + body.back;
    std::size_t fraction_digits = 0;
    if (lanes.non_digits != 0) {
        // A point, the one non-digit: anywhere after the first character.
        const auto lane = static_cast<unsigned>(std::countr_zero(lanes.non_digits));
        fraction_digits = row.fraction_digits[(first & first_sign) + lane];
        if (p[size - 1 - fraction_digits] != '.') return false;
        significand = without_point_digit(significand, fraction_digits);
    }
    mantissa = {significand, fraction_digits, (first & first_minus) != 0};
    return true;
}

// A mantissa of 18 or 19 characters, of read_short_mantissa's shape: the last 16, the body,
// in 16 lanes as the body of a text of 17 characters (no lane repeated), and the two or
// three before them, the head, as one word of digit values, a sign read as a leading 0. As
// in read_long_mantissa, the one non-digit after a sign, in the head or the body, is the
// point, read as a digit 0 and taken out afterwards. Kept out of long_entry_as, which the
// dialog's loop takes in: there it cost the entries of other shapes 5 to 10 instructions a
// cycle (the wide corpus), for a text people seldom type.
template <bool in_block>
inline bool read_longer_mantissa(const char* p, std::size_t size, mantissa_reading& mantissa) {
    const std::size_t head = size - 16;  // 2 or 3
    const auto [values, sign, negative] = digit_values_after_sign(word_of(p, head));
    const std::uint64_t head_marks = non_digits(values, head);
    // Lane i holds character head + i.
    const body_lanes<in_block> lanes = read_body_lanes<in_block>(p + head - 1, 17);
    if ((head_marks & (head_marks - 1)) != 0 || (lanes.non_digits & (lanes.non_digits - 1)) != 0 ||
        (head_marks != 0 && lanes.non_digits != 0)) {
        return false;
    }
    const body_numbers body = numbers_of(lanes, 17);
    const std::uint64_t head_digits = (values & ~((head_marks >> 7) * 0xFF)) << (8 * (8 - head));
    std::uint64_t significand = number_from_digit_values(head_digits) * places[16] + body.front * places[8] + body.back;
    std::size_t fraction_digits = 0;
    if ((head_marks | lanes.non_digits) != 0) {
        const std::size_t point = head_marks != 0 ? static_cast<unsigned>(std::countr_zero(head_marks)) / 8
                                                  : head + static_cast<unsigned>(std::countr_zero(lanes.non_digits));
        if (p[point] != '.') return false;
        fraction_digits = size - 1 - point;
        significand = without_point_digit(significand, fraction_digits);
    }
    mantissa = {significand, fraction_digits, negative};
    return true;
}

// A short exponent at the end of a text: up to six digits (all that follow an 'e' in a text
// of eight characters; people type one to three), a sign or none before them, and the 'e'
// or 'E' before that with a character at least before it, read back from the end, its
// value as it goes: `mark` is the letter's place. false where there is none, or anything
// else. What comes before is a mantissa that the word and block readers take as they take
// a whole text. The text holds a non-digit, so that the digits read back stop within it:
// short_entry took every text of up to eight characters that does not, and a longer one
// is read back six characters at most. (The last six characters as one word, the 'e'
// found in it and the exponent converted at once, took about 15 instructions more than
// the loop before this one.)
constexpr std::size_t short_exponent_digits = 6;

bool read_short_exponent(std::string_view text, std::size_t& mark, int& exponent) {
    const char* const end = text.data() + text.size();
    // A loop of at most six steps, each digit's place from the table, which the compiler
    // unrolls, each place a constant: about 18 instructions an entry fewer than a loop that
    // multiplied its place by ten at each digit (exponent shape 925 -> 899 a cycle), and
    // about 15 fewer than a loop forward from the letter in a text of up to eight
    // characters (899 -> 875).
    int magnitude = 0;
    std::size_t digits = 0;
    for (; digits < short_exponent_digits; ++digits) {
        const unsigned digit = static_cast<unsigned char>(end[-1 - static_cast<std::ptrdiff_t>(digits)]) - unsigned{'0'};
        if (digit >= 10) break;
        magnitude += static_cast<int>(digit * places[digits]);
    }
    if (digits == 0 || text.size() - digits < 2) return false;  // room for the letter and a character before it
    const char* p = end - digits;
    const bool negative = p[-1] == '-';
    if (negative || p[-1] == '+') --p;
    if ((p[-1] | 0x20) != 'e') return false;
    mark = static_cast<std::size_t>(p - 1 - text.data());
    exponent = negative ? -magnitude : magnitude;
    return true;
}

// The reading of a mantissa with an exponent after it.
decimal_reading with_exponent(const mantissa_reading& mantissa, int exponent) {
    return {mantissa.significand, exponent - static_cast<int>(mantissa.fraction_digits), mantissa.negative};
}

}  // namespace

// Left for the link-time optimizer to take into the dialog's loop, as it does: 651 -> 637
// instructions per cycle on the wide corpus, 485 -> 483 on the ordinary one, and 131 -> 116
// per text on decimals_9_17, against the same kept out of it.
template <bool in_block>
bool exact_decimal_detail::long_entry_as(const char* p, std::size_t size, double& value) {
    mantissa_reading mantissa;
    return read_long_mantissa<in_block>(p, size, mantissa) && mantissa_value(mantissa, value);
}

template bool exact_decimal_detail::long_entry_as<false>(const char*, std::size_t, double&);
template bool exact_decimal_detail::long_entry_as<true>(const char*, std::size_t, double&);

bool exact_decimal_detail::long_entry(const char* p, std::size_t size, double& value) {
    return long_entry_as<GREATEST_SSE2_BLOCKS != 0>(p, size, value);
}

template <bool in_block>
GREATEST_OUT_OF_LINE bool exact_decimal_detail::longer_entry_as(const char* p, std::size_t size, double& value) {
    mantissa_reading mantissa;
    return read_longer_mantissa<in_block>(p, size, mantissa) && mantissa_value(mantissa, value);
}

template bool exact_decimal_detail::longer_entry_as<false>(const char*, std::size_t, double&);
template bool exact_decimal_detail::longer_entry_as<true>(const char*, std::size_t, double&);

GREATEST_OUT_OF_LINE bool exact_decimal_detail::short_entry_with_exponent(std::string_view text, std::uint64_t word,
                                                                        double& value) {
    // "1e5", "-2.5E-3": the exponent read back from the end, the mantissa from the text's
    // word, as short_entry reads a whole text, the value by decimal_value.
    std::size_t mark;
    int exponent;
    mantissa_reading mantissa;
    return read_short_exponent(text, mark, exponent) && read_short_mantissa(text.data(), mark, word, mantissa) &&
           decimal_value(with_exponent(mantissa, exponent), value);
}

GREATEST_OUT_OF_LINE shape_reading exact_decimal_detail::entry_with_short_exponent(std::string_view text,
                                                                                   double& value) {
    // "-7.4835e-6", "-1.5678E+35": the exponent read back from the end, the mantissa read
    // by the word or block reader, the value by decimal_value. Longer texts never pay for
    // this (about 20 instructions). What the readers turn away goes on to the runs, which
    // also read a point before nine or more characters (".12345678e5"), as the block
    // reader does not.
    std::size_t mark;
    int exponent;
    if (!read_short_exponent(text, mark, exponent)) return shape_reading::other_shape;
    const char* const p = text.data();
    mantissa_reading mantissa;
    // The mantissa's word: of a text of eight characters or more, one load (word_at),
    // whatever follows the mantissa in it.
    const bool read = mark <= 8 ? read_short_mantissa(p, mark, word_at(text, 0), mantissa)
                                : read_long_mantissa<GREATEST_SSE2_BLOCKS != 0>(p, mark, mantissa);
    if (!read) return shape_reading::other_shape;
    return decimal_value(with_exponent(mantissa, exponent), value) ? shape_reading::value : shape_reading::no_value;
}

bool exact_decimal_detail::exact_decimal_of_other_shapes(std::string_view text, double& value) {
    // A plain decimal of 18 or 19 characters: by the runs, 33 instructions more for
    // "-1234567.123456789", 28 a text more on digits_17_19.
    if (text.size() >= 18 && text.size() <= 19 &&
        longer_entry_as<GREATEST_SSE2_BLOCKS != 0>(text.data(), text.size(), value)) {
        return true;
    }
    // Every other text, by runs of digits: those of 20 or more characters, those of 18 or 19
    // with an exponent, exponents of more than six digits after their sign, and what the
    // word and block readers turn away (".12345678e5", a point before nine characters).
    const bool negative = text[0] == '-';
    const std::size_t sign = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    // No digit or point first: turned away before the words are read (spaced or mapped
    // entries).
    if (text.size() == sign || (static_cast<unsigned char>(text[sign] - '0') >= 10 && text[sign] != '.')) return false;

    // The digits before and after the point as one number, with a digit on one side at
    // least: "5.", ".5".
    digit_run mantissa = read_digits(text, sign, 0);
    std::size_t p = sign + mantissa.length;
    int fraction_digits = 0;
    if (p != text.size() && text[p] == '.') {
        const digit_run fraction = read_digits(text, p + 1, mantissa.value);
        p += 1 + fraction.length;
        fraction_digits = static_cast<int>(fraction.length);
        mantissa = {fraction.value, mantissa.length + fraction.length};
    }
    if (mantissa.length == 0) return false;
    // Leading zeros add nothing to the value: only past 19 digits are they counted out.
    if (mantissa.length > max_exact_decimal_digits &&
        significant_digit_count(text.substr(sign, p - sign)) > max_exact_decimal_digits) {
        return false;
    }

    int exponent = 0;
    if (p != text.size()) {
        if (text[p] != 'e' && text[p] != 'E') return false;
        const std::optional<int> read = read_exponent(text.data() + p + 1, text.data() + text.size());
        if (!read) return false;
        exponent = *read;
    }
    std::uint64_t significand = mantissa.value;
    int scale = exponent - fraction_digits;
    // Trailing zeros can make a significand too large, or a scale too small, for
    // exact_value, that fewer digits would not: "1.000000000000000000" is 1.
    while ((significand > largest_exact_significand || scale < -largest_exact_power) && significand % 10 == 0 &&
           significand != 0) {
        significand /= 10;
        ++scale;
    }
    return decimal_value({significand, scale, negative}, value);
}

// The Eisel-Lemire step. With w the significand shifted left until its top bit is set and
// T = floor(10^q / 2^r) the truncated power (2^127 <= T < 2^128, the table's g - 1), the
// value is (w x T + w x e) x 2^(r - shift) for some 0 <= e < 1, e = 0 exactly where 10^q
// is T x 2^r, for q from 0 to 55 (5^55 < 2^128). All the rounding needs is the top 64
// bits of that 192-bit number, exactly, and whether anything below them is nonzero: the
// product's high half, w x T_high, is within w of the full product's top 128 bits, so it
// settles the top word unless its low word is within w of a carry; then w x T_low is added
// too, leaving an error below 2 in the low word, which reaches the top word only through
// a low word of all ones (and never when e = 0). That happens where the value is a whole
// number times a small power of two, which a truncated power of ten falls just short of:
// those are whole_times_power_of_two's; any other such case (about one in 2^63), values
// out of range, and the deep subnormals give up to the next try.
bool exact_decimal_detail::nearest_by_product(decimal_reading reading, double& value) {
    constexpr std::uint64_t sign_bit = std::uint64_t{1} << 63;
    constexpr std::uint64_t infinity_bits = std::uint64_t{0x7FF} << 52;
    constexpr int largest_finite_power = 308;  // 10^309 is past the largest double
    const std::uint64_t sign = reading.negative ? sign_bit : 0;
    const int q = reading.scale;
    if (reading.significand == 0) {  // zero at any scale
        value = std::bit_cast<double>(sign);
        return true;
    }
    if (q < powers_of_ten::smallest_power || q > largest_finite_power) return false;

    const int shift = std::countl_zero(reading.significand);
    const std::uint64_t w = reading.significand << shift;
    const powers_of_ten::scaled_power g = powers_of_ten::table[static_cast<std::size_t>(q - powers_of_ten::smallest_power)];
    const std::uint64_t power_low = g.low - 1;
    const std::uint64_t power_high = g.high - (g.low == 0 ? 1 : 0);
    const bool exact_power = q >= 0 && q <= 55;

    uint128 top = multiply(w, power_high);
    bool below_top = !exact_power;  // w x e > 0
    if (exact_power || top.low > ~w) {
        const uint128 low = multiply(w, power_low);
        top.low += low.high;
        top.high += top.low < low.high ? 1 : 0;
        if (!exact_power && top.low == ~std::uint64_t{0}) return whole_times_power_of_two(reading, value);
        below_top = below_top || top.low != 0 || low.low != 0;
    }

    // The value is in [2^exponent, 2^(exponent + 1)), its top bit at bit 62 or 63 of
    // top.high: 53 bits are kept (fewer for a subnormal), the rest rounded to nearest,
    // ties to even.
    const std::uint64_t high = top.high;
    const int top_bit = 62 + static_cast<int>(high >> 63);
    const int exponent = top_bit + 1 + log2_pow10(q) - shift;
    const int lost = top_bit - 52 + std::max(0, -1022 - exponent);
    if (lost >= 64) return false;
    const std::uint64_t half = std::uint64_t{1} << (lost - 1);
    const std::uint64_t rest = high & (2 * half - 1);
    std::uint64_t kept = high >> lost;
    kept += rest > half || (rest == half && (below_top || (kept & 1) != 0)) ? 1 : 0;
    // A subnormal has no exponent bits; a carry out of the 53 bits moves the exponent up.
    const std::uint64_t bits =
        (exponent < -1022 ? 0 : static_cast<std::uint64_t>(exponent + 1022) << 52) + kept;
    if (bits == 0 || bits >= infinity_bits) return false;  // out of range: from_chars reports it
    value = std::bit_cast<double>(bits | sign);
    return true;
}

}  // namespace greatest
