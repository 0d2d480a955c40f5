// The exact fast path for the texts that short_entry does not take inline
// (exact_decimal.hpp): those of nine to sixteen characters by two words, and longer ones,
// exponents and the rest by runs of digits read eight bytes at a time. Ours for speed, not
// from_chars: it reads the decimals people type in fewer instructions. std::from_chars is
// its oracle (exact_decimal_test on millions of random texts, fuzz_exact_decimal), MPFR that
// of the whole parse, and the table tests run without it.

#include "exact_decimal.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace greatest {
namespace {

using namespace exact_decimal_detail;

constexpr int largest_exact_power = 22;
constexpr std::uint64_t largest_exact_significand = std::uint64_t{1} << 53;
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

}  // namespace

bool exact_decimal_detail::two_word_entry(const char* p, std::size_t size, double& value) {
    // The high word as the text's last eight bytes, less those of the low word.
    return short_entry(p, size, word_of(p, 8), word_of(p + size - 8, 8) >> (8 * (16 - size)), value);
}

bool exact_decimal_detail::general_exact_decimal(std::string_view text, double& value) {
    const bool negative = text[0] == '-';
    const std::size_t sign = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    // No digit first: turned away before the words are read (spaced or mapped entries).
    if (text.size() == sign || static_cast<unsigned char>(text[sign] - '0') >= 10) return false;

    // The digits before and after the point as one number.
    digit_run mantissa = read_digits(text, sign, 0);
    if (mantissa.length == 0) return false;
    std::size_t p = sign + mantissa.length;
    int fraction_digits = 0;
    if (p != text.size() && text[p] == '.') {
        const digit_run fraction = read_digits(text, p + 1, mantissa.value);
        if (fraction.length == 0) return false;
        p += 1 + fraction.length;
        fraction_digits = static_cast<int>(fraction.length);
        mantissa = {fraction.value, mantissa.length + fraction.length};
    }
    if (mantissa.length > max_exact_decimal_digits) return false;

    int exponent = 0;
    if (p != text.size()) {
        if (text[p] != 'e' && text[p] != 'E') return false;
        const std::optional<int> read = read_exponent(text.data() + p + 1, text.data() + text.size());
        if (!read) return false;
        exponent = *read;
    }
    std::uint64_t significand = mantissa.value;
    int scale = exponent - fraction_digits;
    // Trailing zeros can make a significand too large, or a scale too small, that fewer
    // digits would not: "1.000000000000000000" is 1.
    while ((significand > largest_exact_significand || scale < -largest_exact_power) && significand % 10 == 0 &&
           significand != 0) {
        significand /= 10;
        ++scale;
    }
    if (significand > largest_exact_significand || scale < -largest_exact_power || scale > largest_exact_power) {
        return false;
    }
    value = exact_value(significand, scale, negative);
    return true;
}

}  // namespace greatest
