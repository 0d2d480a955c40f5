// What the two exactness tests share: MPFR's nearest binary64 value to a decimal, the
// decimal as significant digits and point, random digits and values weighted towards the
// hard cases, and a log that keeps a systematic fault from burying the output.
//
// Seeds are fixed. With GREATEST_LONG_TESTS the random case counts grow by long_test_scale.
#pragma once

#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <string_view>

#include "bits.hpp"
#include "bytes.hpp"
#include "long_tests.hpp"
#include "mpfr_support.hpp"

namespace greatest {

inline constexpr int cases(int default_count) { return default_count * static_cast<int>(long_test_scale); }

inline constexpr double inf = std::numeric_limits<double>::infinity();
inline constexpr double largest_finite = 0x1.fffffffffffffp+1023;
inline constexpr double smallest_subnormal = 0x1p-1074;

inline bool same_bits(double a, double b) { return bits_of(a) == bits_of(b); }

inline std::string hex(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%a", value);
    return text;
}

inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// An entry as it can be read in a failure message: as a string literal, the middle of a
// long one left out.
inline std::string shortened(std::string_view entry) {
    constexpr std::size_t head = 80;
    constexpr std::size_t tail = 30;
    if (entry.size() <= head + tail + 20) return escaped(entry);
    return escaped(entry.substr(0, head)) + "..." + escaped(entry.substr(entry.size() - tail)) + " (" +
           std::to_string(entry.size()) + " bytes)";
}

// The mismatches of one test: the first few reported in full, the rest only counted, so
// that a systematic fault does not bury the log under thousands of lines.
class mismatch_log {
  public:
    void add(const std::string& message) {
        if (++count_ <= shown_limit) ADD_FAILURE() << message;
    }
    void report_unshown() const {
        if (count_ > shown_limit) ADD_FAILURE() << (count_ - shown_limit) << " more mismatches not shown";
    }

  private:
    static constexpr long shown_limit = 20;
    long count_ = 0;
};

// ---------------------------------------------------------------------------------------
// Exact arithmetic

inline bool has_nonzero_digit(std::string_view ascii_decimal) {
    const std::string_view mantissa = ascii_decimal.substr(0, ascii_decimal.find_first_of("eE"));
    return mantissa.find_first_of("123456789") != std::string_view::npos;
}

// mpfr_strtofr (4.2.0) saturates an exponent beyond the range of long, then subtracts the
// count of zeros after the point, which wraps "0.01e-99999999999999999999" round to
// infinity. Any exponent of 10^18 or more gives zero or infinity for all entries shorter
// than 10^17 digits, so it is replaced by 10^18, which MPFR reads right.
inline std::string with_exponent_in_reach(std::string_view ascii_decimal) {
    const auto e = ascii_decimal.find_first_of("eE");
    if (e == std::string_view::npos) return std::string(ascii_decimal);
    auto digits = ascii_decimal.find_first_not_of("+-", e + 1);
    digits = std::min(ascii_decimal.find_first_not_of('0', digits), ascii_decimal.size());
    if (ascii_decimal.size() - digits <= 18) return std::string(ascii_decimal);
    return std::string(ascii_decimal.substr(0, digits)) + "1000000000000000000";
}

// The binary64 value nearest to an ASCII decimal, ties to even, with gradual underflow.
// mpfr_strtofr rounds once to 53 bits within binary64's exponent range; for a subnormal
// result mpfr_subnormalize rounds again to the fewer bits it has, told which way the first
// rounding went, so that the two act as one correct rounding. Beyond the range MPFR gives
// infinity (overflow) or zero and the smallest subnormal by the same ties-to-even rule.
inline double mpfr_nearest_double(std::string_view ascii_decimal) {
    const std::string text = with_exponent_in_reach(ascii_decimal);
    const binary64_exponent_range range;
    big_float x(53);
    char* end = nullptr;
    mpfr_clear_flags();
    const int ternary = mpfr_strtofr(x.get(), text.c_str(), &end, 10, MPFR_RNDN);
    if (end != text.c_str() + text.size()) ADD_FAILURE() << "MPFR did not read all of " << shortened(text);
    mpfr_subnormalize(x.get(), ternary, MPFR_RNDN);
    const double nearest = mpfr_get_d(x.get(), MPFR_RNDN);
    if (std::isinf(nearest) && !mpfr_overflow_p()) {
        ADD_FAILURE() << "MPFR gave infinity without overflow for " << shortened(text);
    }
    if (nearest == 0.0 && has_nonzero_digit(text) && !mpfr_underflow_p()) {
        ADD_FAILURE() << "MPFR gave zero without underflow for " << shortened(text);
    }
    return nearest;
}

// A decimal 0.d1...dn x 10^point with d1 and dn nonzero; no digits at all for zero.
struct decimal {
    std::string digits;
    long point = 0;
};

inline std::string scientific_text(const decimal& value) {
    if (value.digits.empty()) return "0";
    return "0." + value.digits + "e" + std::to_string(value.point);
}

// ---------------------------------------------------------------------------------------
// Random digits and values

using random_engine = std::mt19937_64;

inline std::int64_t pick(random_engine& rng, std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(rng);
}
inline std::size_t pick_size(random_engine& rng, std::size_t low, std::size_t high) {
    return std::uniform_int_distribution<std::size_t>(low, high)(rng);
}
inline bool one_in(random_engine& rng, std::int64_t n) { return pick(rng, 0, n - 1) == 0; }
inline char random_digit(random_engine& rng) { return static_cast<char>('0' + pick(rng, 0, 9)); }

// Significant digits, the first nonzero. Some are long runs of 0 or 9 with a few other
// digits: those sit close to values with few digits, where rounding errors show.
inline std::string random_digits(random_engine& rng, std::size_t count) {
    std::string digits(count, '0');
    if (one_in(rng, 7)) {
        std::fill(digits.begin(), digits.end(), one_in(rng, 2) ? '0' : '9');
        for (auto k = pick(rng, 0, 3); k > 0; --k) digits[pick_size(rng, 0, count - 1)] = random_digit(rng);
    } else {
        for (char& digit : digits) digit = random_digit(rng);
    }
    digits[0] = static_cast<char>('1' + pick(rng, 0, 8));
    return digits;
}

// A positive finite binary64 value. All exponents are equally likely in the first case;
// the others weigh the subnormals, the two ends of the normal range, values with few
// significant bits (powers of two among them) and the nearest values of short decimals.
inline double random_magnitude(random_engine& rng) {
    constexpr std::uint64_t mantissa_mask = (std::uint64_t{1} << 52) - 1;
    const auto with_exponent = [](std::int64_t field, std::uint64_t mantissa) {
        return from_bits(static_cast<std::uint64_t>(field) << 52 | mantissa);
    };
    switch (pick(rng, 0, 9)) {
        case 0: case 1: case 2: case 3:
            return with_exponent(pick(rng, 1, 2046), rng() & mantissa_mask);
        case 4: case 5:
            return with_exponent(0, one_in(rng, 4) ? static_cast<std::uint64_t>(pick(rng, 0, 16)) : rng() & mantissa_mask);
        case 6:
            return with_exponent(pick(rng, 2045, 2046), one_in(rng, 2) ? mantissa_mask - static_cast<std::uint64_t>(pick(rng, 0, 1000))
                                                                       : rng() & mantissa_mask);
        case 7:
            return from_bits(static_cast<std::uint64_t>((std::int64_t{1} << 52) + pick(rng, -1000, 1000)));
        case 8:
            return with_exponent(pick(rng, 0, 2046), rng() & mantissa_mask & ~(mantissa_mask >> pick(rng, 0, 52)));
        default:
            return std::fabs(mpfr_nearest_double(random_digits(rng, pick_size(rng, 1, 6)) + "e" +
                                                 std::to_string(pick(rng, -330, 302))));
    }
}

}  // namespace greatest
