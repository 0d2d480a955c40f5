// The exact fast path for short entries against std::from_chars: where it gives a value,
// the same bits; where its conditions hold, a value; elsewhere nullopt. Its limits (8 and
// 16 characters, where its readers change, 21 characters and 19 digits, 2^53, 10^+-22) are
// rows and random texts on both sides. With
// GREATEST_LONG_TESTS the random count grows by long_test_scale.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>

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
        // Eight and nine characters, sixteen and seventeen: one word or two, two or runs
        "-1234.56", "-1234.567", "12345678", "123456789", "1234567.87654321", "-123456.87654321",
        "12345678.87654321", "-12345678901234.5", "900719925474099.2", "-9007199254740.992",
        // Up to 19 digits, leading and trailing zeros included, in up to 21 characters
        "1.000000000000000000", "0.000000000000012345", "-0.000000000000012345", "0.00000000000000001",
        "1000000000000000000", "9007199254740992000", "-9007199254740992.0", "-9007199254740992.000",
        "0.000000000000000001", "100e-24", "0.9007199254740992e-5", "000000000000000001e22",
    };
    for (const char* text : rows) expect_same_as_from_chars(text);
}

TEST(exact_decimal, left_to_the_full_path) {
    const char* const rows[] = {
        // Outside its conditions: more digits, a larger significand, a larger exponent
        "9007199254740993", "900719925474099.3", "9007199254740993.0", "9007199254740993000", "-12345678901234567",
        "12345678901234567890",
        "1.2345678901234567890", "00000000000000000001", "1e23", "1e-23", "100e-25", "0e-23", "1e10000000000",
        "1e-9999999999",
        // A nonzero digit first, and 17 or more characters after the sign but for one and
        // the zeros at the end: turned away at a glance, exponents and all
        "1.7976931348623157e22", "4503599627370497.5", "9007199254740992e23", "9007199254740992e2",
        // Forms the full syntax reads and this path does not
        ".5", "1.", "+.5", "1_000", " 5", "5 ", "\u00A05", "inf", "nan", "-Infinity", "\xD9\xA3",
        // Not numbers at all: the full path says so
        "", "-", "+", "e5", "1e", "1e+", "+-5", "5-", "1,5", "1.2.3", "0x10", "1e5e5", "1..5", "--5",
        // Longer than the guard, however plain
        "-0.0000000000000000001", "1234567890123456789e-22", "0.1234567890123456789e3", "0.00000000000000000000001",
        "10000000000000000000000", "00000000000000000000000000000001",
    };
    for (const char* text : rows) EXPECT_FALSE(exact_decimal(text).has_value()) << text;
    // No characters and no data at all: turned away before any byte is read.
    EXPECT_FALSE(exact_decimal(std::string_view{}).has_value());
}

// Whether the fast path must give a value for `text`, worked out here from the text alone
// (its sign, `digits` of the mantissa, `fraction_digits` of them after the point, and the
// exponent) by the rule that exact_decimal.hpp states.
bool exact_path_applies(std::string_view text, const std::string& digits, int fraction_digits, int exponent) {
    if (text.size() > max_exact_decimal_length || digits.size() > max_exact_decimal_digits) return false;
    // Turned away at a glance: a nonzero digit first, and 17 or more characters after the
    // sign but for one (a point) and the zeros at the end.
    const std::size_t sign = text.front() == '-' || text.front() == '+' ? 1 : 0;
    const std::size_t last_nonzero = text.find_last_not_of('0');
    const std::size_t trailing_zeros = last_nonzero == std::string_view::npos ? text.size() : text.size() - 1 - last_nonzero;
    if (text.size() >= 18 && text[sign] >= '1' && text[sign] <= '9' && text.size() - sign - 1 - trailing_zeros >= 17) {
        return false;
    }
    const std::size_t first = digits.find_first_not_of('0');
    const int scale = exponent - fraction_digits;
    if (first == std::string::npos) return scale >= -22 && scale <= 22;
    // Some of the trailing zeros may move to the exponent.
    std::string significant = digits.substr(first);
    for (int moved = 0;; ++moved) {
        if (std::stoull(significant) <= (std::uint64_t{1} << 53) && scale + moved >= -22 && scale + moved <= 22) {
            return true;
        }
        if (significant.size() == 1 || significant.back() != '0') return false;
        significant.pop_back();
    }
}

// Random entries of every shape the fast path reads, of up to a few characters more than
// it takes, zeros often: when the conditions hold it must give from_chars's value, else
// nullopt.
TEST(exact_decimal, random_short_entries) {
    std::mt19937_64 random(0xA4093822299F31D0);
    const auto below = [&random](unsigned bound) { return static_cast<unsigned>(random() % bound); };
    long taken = 0;
    const long count = 2'000'000 * long_test_scale;
    for (long i = 0; i < count; ++i) {
        // A third of the entries draw zeros most of the time: leading and trailing ones.
        const unsigned zeros_in_ten = below(3) == 0 ? 8 : 1;
        const auto digit = [&] { return below(10) < zeros_in_ten ? '0' : static_cast<char>('1' + below(9)); };
        std::string text = below(3) == 0 ? "-" : below(8) == 0 ? "+" : "";
        std::string digits;
        const unsigned integer_digits = 1 + below(below(2) == 0 ? 4 : 20);
        for (unsigned d = 0; d < integer_digits; ++d) digits += digit();
        text += digits;
        int fraction_digits = 0;
        if (below(2) == 0) {
            fraction_digits = 1 + static_cast<int>(below(below(2) == 0 ? 3 : 19));
            text += '.';
            for (int d = 0; d < fraction_digits; ++d) {
                const char c = digit();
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
        const bool applies = exact_path_applies(text, digits, fraction_digits, exponent);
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

// The edges of the significand and the exponent: 2^53 and its neighbours, 10^k, and
// random ones, with zeros before and after, the point anywhere, and scales around +-22.
TEST(exact_decimal, random_entries_at_the_edges) {
    std::mt19937_64 random(0x5EED0F2E53);
    const auto below = [&random](unsigned bound) { return static_cast<unsigned>(random() % bound); };
    constexpr std::uint64_t two_to_53 = std::uint64_t{1} << 53;
    const std::uint64_t significands[] = {two_to_53 - 1, two_to_53, two_to_53 + 1, 1, 10'000'000'000'000'000};
    long taken = 0;
    const long count = 2'000'000 * long_test_scale;
    for (long i = 0; i < count; ++i) {
        const std::uint64_t significand =
            below(2) == 0 ? significands[below(5)] : random() >> (11 + below(45));  // up to 2^53 - 1, any size
        std::string digits = std::string(below(4), '0') + std::to_string(significand) + std::string(below(4), '0');
        const int point = static_cast<int>(below(static_cast<unsigned>(digits.size())));  // digits after the point
        const int wanted_scale = below(2) == 0 ? static_cast<int>(below(4)) - 1 + (below(2) == 0 ? 21 : -23)
                                               : static_cast<int>(below(47)) - 23;  // -23..23
        const int exponent = point == 0 && below(2) == 0 ? 0 : wanted_scale + point;
        std::string text = below(2) == 0 ? "-" : "";
        text += digits.substr(0, digits.size() - static_cast<std::size_t>(point));
        // Appended piece by piece: GCC 12 warns falsely of overlapping copies in "." + text.
        if (point > 0) (text += '.') += digits.substr(digits.size() - static_cast<std::size_t>(point));
        if (exponent != 0 || below(4) == 0) (text += 'e') += std::to_string(exponent);

        const bool applies = exact_path_applies(text, digits, point, exponent);
        const std::optional<double> fast = exact_decimal(text);
        ASSERT_EQ(fast.has_value(), applies) << text;
        if (fast) {
            ++taken;
            ASSERT_EQ(bits_of(*fast), bits_of(from_chars_value(text))) << text;
        }
    }
    EXPECT_GT(taken, count / 10);
    EXPECT_LT(taken, count - count / 10);
}

}  // namespace
}  // namespace greatest
