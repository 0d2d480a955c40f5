// The exact fast path for short entries against std::from_chars: where it gives a value,
// the same bits; where its conditions hold, a value; elsewhere nullopt. With
// GREATEST_LONG_TESTS the random count grows by long_test_scale.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "bits.hpp"
#include "exact_decimal.hpp"
#include "long_tests.hpp"

namespace greatest {
namespace {

// from_chars does not take a leading '+'.
double from_chars_value(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = -1.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_EQ(result.ptr, text.data() + text.size()) << text;
    return value;
}

void expect_same_as_from_chars(std::string_view text) {
    const std::optional<double> fast = exact_decimal(text);
    ASSERT_TRUE(fast.has_value()) << text;
    EXPECT_EQ(bits_of(*fast), bits_of(from_chars_value(text))) << text;
}

TEST(exact_decimal, taken_and_equal_to_from_chars) {
    const char* const rows[] = {
        "0", "-0", "+0", "0.0", "-0.000", "0e22", "0e-22", "5", "-7", "+5", "42", "3.5", "-12.25", "-1234.567",
        "0.1", "0.2", "0.3", "1.0", "100", "0005", "-0.0001", "1E5", "1e+5", "1e-5", "1.5e3", "3.5e-2",
        // The significand up to 2^53, the exponent up to 22 either way
        "9007199254740992", "-9007199254740992", "+9007199254740991", "900719925474099.2", "9007199254740.992",
        "900719925474e-22", "9007199254740e22", "1e22", "-1e-22", "0.0000000001", "45035996273705e-7",
        // Leading zeros are not significant digits
        "000000000000001", "0.0000000000001", "1e0022", "1e-0022", "0000000000000001",
        // Correct rounding of one operation: ties and near-ties
        "9007199254740e-1", "123456789012e-5", "8.5", "2.675", "1.005", "0.3e-5",
    };
    for (const char* text : rows) expect_same_as_from_chars(text);
}

TEST(exact_decimal, left_to_the_full_path) {
    const char* const rows[] = {
        // Outside its conditions: more digits, a larger significand, a larger exponent
        "9007199254740993", "12345678901234567890", "1.7976931348623157e22", "4503599627370497.5",
        "1234567890123456789e-22", "0.1234567890123456789e3", "1000000000000000000", "1.2345678901234567890", "1e23", "1e-23", "0.00000000000000000000001",
        "10000000000000000000000", "1e10000000000", "1e-9999999999", "9007199254740992e23",
        // Forms the full syntax reads and this path does not
        ".5", "1.", "+.5", "1_000", " 5", "5 ", "\u00A05", "inf", "nan", "-Infinity", "\xD9\xA3",
        // Not numbers at all: the full path says so
        "", "-", "+", "e5", "1e", "1e+", "+-5", "5-", "1,5", "1.2.3", "0x10", "1e5e5", "1..5", "--5",
        // Longer than the guard, however plain
        "9007199254740992e2", "-9007199254740992.0", "0.00000000000000001", "00000000000000000000000000000001",
    };
    for (const char* text : rows) EXPECT_FALSE(exact_decimal(text).has_value()) << text;
    // No characters and no data at all: turned away before any byte is read.
    EXPECT_FALSE(exact_decimal(std::string_view{}).has_value());
}

// Random short entries of every shape the fast path reads: when the conditions hold
// (worked out here from the text alone) it must give from_chars's value, else nullopt.
TEST(exact_decimal, random_short_entries) {
    std::mt19937_64 random(0xA4093822299F31D0);
    const auto below = [&random](unsigned bound) { return static_cast<unsigned>(random() % bound); };
    long taken = 0;
    const long count = 2'000'000 * long_test_scale;
    for (long i = 0; i < count; ++i) {
        std::string text = below(3) == 0 ? "-" : below(8) == 0 ? "+" : "";
        std::string digits;
        const unsigned integer_digits = 1 + below(below(2) == 0 ? 4 : 19);
        for (unsigned d = 0; d < integer_digits; ++d) digits += static_cast<char>('0' + below(10));
        text += digits;
        int fraction_digits = 0;
        if (below(2) == 0) {
            fraction_digits = 1 + static_cast<int>(below(below(2) == 0 ? 3 : 12));
            text += '.';
            for (int d = 0; d < fraction_digits; ++d) {
                const char c = static_cast<char>('0' + below(10));
                text += c;
                digits += c;
            }
        }
        int exponent = 0;
        if (below(3) == 0) {
            exponent = static_cast<int>(below(61)) - 30;
            text += below(2) == 0 ? 'e' : 'E';
            text += exponent < 0 ? "-" : below(2) == 0 ? "+" : "";
            text += std::to_string(std::abs(exponent));
        }

        const std::size_t first = digits.find_first_not_of('0');
        const std::string significant = first == std::string::npos ? "" : digits.substr(first);
        const int scale = exponent - fraction_digits;
        const bool applies = text.size() <= max_exact_decimal_length && significant.size() <= 19 &&
                             (significant.empty() || std::stoull(significant) <= (std::uint64_t{1} << 53)) &&
                             scale >= -22 && scale <= 22;
        const std::optional<double> fast = exact_decimal(text);
        ASSERT_EQ(fast.has_value(), applies) << text;
        if (fast) {
            ++taken;
            ASSERT_EQ(bits_of(*fast), bits_of(from_chars_value(text))) << text;
        }
    }
    // Both outcomes must have been tried often.
    EXPECT_GT(taken, count / 10);
    EXPECT_LT(taken, count - count / 10);
}

}  // namespace
}  // namespace greatest
