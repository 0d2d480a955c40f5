// The fast path for the texts that short_entry does not take inline (exact_decimal.hpp):
// those of nine to sixteen characters by two words, and longer ones, exponents and the
// rest by runs of digits read eight bytes at a time; and the value of a reading that one
// exactly rounded operation cannot give, by the Eisel-Lemire method from D. Lemire,
// "Number Parsing at a Gigabyte per Second", Software: Practice and Experience 51(8), 2021,
// written here from the paper. Ours for speed, not from_chars: it reads the decimals
// people type, and the 17-digit shortest texts of doubles, in fewer instructions.
// std::from_chars is its oracle (exact_decimal_test on millions of random texts, ties and
// edges, fuzz_exact_decimal), MPFR that of the whole parse, and the table tests run
// without it.

#include "exact_decimal.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "out_of_line.hpp"
#include "power_scaling.hpp"
#include "powers_of_ten.hpp"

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
        run.value = run.value * digit_shifts[digits] + number_from_digit_values(values << (8 * (8 - digits)));
        run.length += digits;
        if (digits < 8) return run;
    }
}

// The exponent after the 'e': a sign and digits, which are few, up to the end of the text.
std::optional<int> read_exponent(const char* p, const char* end) {
    const bool negative = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+')) ++p;
    if (p == end) return std::nullopt;
    int exponent = 0;
    for (; p != end; ++p) {
        if (static_cast<unsigned char>(*p - '0') >= 10) return std::nullopt;
        if (exponent < exponent_ceiling) exponent = exponent * 10 + (*p - '0');
    }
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

}  // namespace

// Not inlined: the link-time optimizer would otherwise take it, and the product it may
// call, into the dialog's one loop, whose line reading then keeps fewer values in
// registers: 686 instructions per cycle on bench/dialog_input, against 666 this way.
GREATEST_OUT_OF_LINE bool exact_decimal_detail::two_word_entry(const char* p, std::size_t size, double& value) {
    // The high word as the text's last eight bytes, less those of the low word.
    return short_entry(p, size, word_of(p, 8), word_of(p + size - 8, 8) >> (8 * (16 - size)), value);
}

bool exact_decimal_detail::general_exact_decimal(std::string_view text, double& value) {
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
