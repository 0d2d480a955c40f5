// The exact fast path: short plain decimals whose value is one correctly rounded operation.

#include "exact_decimal.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

namespace greatest {
namespace {

// Every power of ten up to 10^22 is a binary64 value exactly (5^22 < 2^53).
constexpr double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                          1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int largest_exact_power = 22;
constexpr int most_significant_digits = 19;  // so that the significand fits in 64 bits
constexpr std::uint64_t largest_exact_significand = std::uint64_t{1} << 53;
constexpr int exponent_ceiling = 100'000;  // far out of range; keeps the exponent from overflowing

bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// The digits of a mantissa from its first nonzero digit on; the '.' is not one.
int significant_digits(const char* begin, const char* end) {
    int count = 0;
    bool started = false;
    for (; begin != end; ++begin) {
        if (*begin == '.') continue;
        started = started || *begin != '0';
        count += started ? 1 : 0;
    }
    return count;
}

// Reads the exponent's digits and sign after the 'e'; nullopt when there are no digits or
// something follows them.
std::optional<int> read_exponent(const char* p, const char* end) {
    const bool negative = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+')) ++p;
    const char* const digits = p;
    int exponent = 0;
    for (; p != end && is_digit(*p); ++p) {
        if (exponent < exponent_ceiling) exponent = exponent * 10 + (*p - '0');
    }
    if (p == digits || p != end) return std::nullopt;
    return negative ? -exponent : exponent;
}

// Up to eight characters as one word, character i in bits 8i to 8i + 7, zeros above:
// two overlapping loads, or three single ones, instead of a loop.
std::uint64_t word_of(const char* p, std::size_t size) {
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
constexpr std::uint64_t low_bytes[9] = {0,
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
std::uint64_t eight_digits_value(std::uint64_t values) {
    values = (values * (1 + (10 << 8)) >> 8) & 0x00FF00FF00FF00FF;
    values = (values * (1 + (100 << 16)) >> 16) & 0x0000FFFF0000FFFF;
    return values * (1 + (std::uint64_t{10000} << 32)) >> 32;
}

// An entry of at most eight characters of the commonest shape, [+-]? digits ('.' digits)?,
// read without a loop; anything else (an exponent, say) is left to the general reading.
// Eight characters hold at most 8 digits and 6 after the point, always in range.
std::optional<double> short_entry(const char* p, std::size_t size) {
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
        if (!lone || p[point] != '.' || point == sign || point + 1 == size) return std::nullopt;
        digits = (values & low_bytes[point]) | (values >> 8 & ~low_bytes[point]);
        kept = size - 1;
        fraction_digits = size - 1 - point;
    } else if (size == sign) {
        return std::nullopt;
    }
    // The digits to the top of the word, zeros before them.
    const auto magnitude = static_cast<double>(eight_digits_value(digits << (8 * (8 - kept)))) /
                           exact_powers_of_ten[fraction_digits];
    return p[0] == '-' ? -magnitude : magnitude;
}

}  // namespace

std::optional<double> exact_decimal(std::string_view text) {
    if (text.empty() || text.size() > max_exact_decimal_length) return std::nullopt;
    if (text.size() <= 8) {
        if (const std::optional<double> value = short_entry(text.data(), text.size())) return value;
    }
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;

    // The digits before and after the point in one number; the significand wraps past 19
    // digits, which the count below then refuses.
    const char* const mantissa = p;
    std::uint64_t significand = 0;
    for (; p != end && is_digit(*p); ++p) significand = significand * 10 + static_cast<std::uint64_t>(*p - '0');
    if (p == mantissa) return std::nullopt;
    const char* fraction = p;
    if (p != end && *p == '.') {
        fraction = ++p;
        for (; p != end && is_digit(*p); ++p) significand = significand * 10 + static_cast<std::uint64_t>(*p - '0');
        if (p == fraction) return std::nullopt;
    }
    const int fraction_digits = static_cast<int>(p - fraction);
    // Counting only when there are that many characters keeps the count out of the loops.
    if (p - mantissa > most_significant_digits && significant_digits(mantissa, p) > most_significant_digits) {
        return std::nullopt;
    }

    int exponent = 0;
    if (p != end) {
        if (*p != 'e' && *p != 'E') return std::nullopt;
        const std::optional<int> read = read_exponent(p + 1, end);
        if (!read) return std::nullopt;
        exponent = *read;
    }
    const int scale = exponent - fraction_digits;
    if (significand > largest_exact_significand || scale < -largest_exact_power || scale > largest_exact_power) {
        return std::nullopt;
    }
    // Both operands are exact, so the one rounding is the operation's own, to nearest.
    const auto exact = static_cast<double>(significand);
    const double magnitude = scale < 0 ? exact / exact_powers_of_ten[-scale] : exact * exact_powers_of_ten[scale];
    return negative ? -magnitude : magnitude;
}

}  // namespace greatest
