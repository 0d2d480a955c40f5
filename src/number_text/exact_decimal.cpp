#include "exact_decimal.hpp"

#include <cstdint>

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

struct digit_run {
    const char* end;
    std::uint64_t significand;  // wraps past 19 significant digits; then unused
    int significant;            // digits from the first nonzero one on
};

digit_run read_digits(const char* p, const char* end, std::uint64_t significand, int significant) {
    for (; p != end && is_digit(*p); ++p) {
        significand = significand * 10 + static_cast<std::uint64_t>(*p - '0');
        significant += significand != 0 ? 1 : 0;
    }
    return {p, significand, significant};
}

}  // namespace

std::optional<double> exact_decimal(std::string_view text) {
    if (text.empty() || text.size() > max_exact_decimal_length) return std::nullopt;
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;

    digit_run digits = read_digits(p, end, 0, 0);
    if (digits.end == p) return std::nullopt;
    p = digits.end;
    int fraction_digits = 0;
    if (p != end && *p == '.') {
        const char* const fraction = p + 1;
        digits = read_digits(fraction, end, digits.significand, digits.significant);
        if (digits.end == fraction) return std::nullopt;
        fraction_digits = static_cast<int>(digits.end - fraction);
        p = digits.end;
    }
    int exponent = 0;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negative_exponent = p != end && *p == '-';
        if (p != end && (*p == '-' || *p == '+')) ++p;
        const char* const exponent_digits = p;
        for (; p != end && is_digit(*p); ++p) {
            if (exponent < exponent_ceiling) exponent = exponent * 10 + (*p - '0');
        }
        if (p == exponent_digits) return std::nullopt;
        if (negative_exponent) exponent = -exponent;
    }
    if (p != end) return std::nullopt;

    const int scale = exponent - fraction_digits;
    if (digits.significant > most_significant_digits || digits.significand > largest_exact_significand ||
        scale < -largest_exact_power || scale > largest_exact_power) {
        return std::nullopt;
    }
    // Both operands are exact, so the one rounding is the operation's own, to nearest.
    const auto significand = static_cast<double>(digits.significand);
    const double magnitude = scale < 0 ? significand / exact_powers_of_ten[-scale] : significand * exact_powers_of_ten[scale];
    return negative ? -magnitude : magnitude;
}

}  // namespace greatest
