// The exact fast path for the texts of nine to seventeen characters (exact_decimal.hpp):
// ours for speed, held to std::from_chars by the tests and a fuzz target.

#include "exact_decimal.hpp"

#include <cstdint>

namespace greatest {
namespace {

constexpr int largest_exact_power = 22;
constexpr std::uint64_t largest_exact_significand = std::uint64_t{1} << 53;
constexpr int exponent_ceiling = 100'000;  // far out of range; keeps the exponent from overflowing

bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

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

}  // namespace

bool exact_decimal_detail::general_exact_decimal(std::string_view text, double& value) {
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;

    // The digits before and after the point in one number: a text of at most
    // max_exact_decimal_length characters has too few digits to overflow it.
    const char* const mantissa = p;
    std::uint64_t significand = 0;
    for (; p != end && is_digit(*p); ++p) significand = significand * 10 + static_cast<std::uint64_t>(*p - '0');
    if (p == mantissa) return false;
    const char* fraction = p;
    if (p != end && *p == '.') {
        fraction = ++p;
        for (; p != end && is_digit(*p); ++p) significand = significand * 10 + static_cast<std::uint64_t>(*p - '0');
        if (p == fraction) return false;
    }
    const int fraction_digits = static_cast<int>(p - fraction);

    int exponent = 0;
    if (p != end) {
        if (*p != 'e' && *p != 'E') return false;
        const std::optional<int> read = read_exponent(p + 1, end);
        if (!read) return false;
        exponent = *read;
    }
    const int scale = exponent - fraction_digits;
    if (significand > largest_exact_significand || scale < -largest_exact_power || scale > largest_exact_power) {
        return false;
    }
    value = exact_value(significand, scale, negative);
    return true;
}

}  // namespace greatest
