// The layout of a number's text from its digits and decimal point, no doubles involved.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "number_layout.hpp"

namespace greatest {
namespace {

struct layout_case {
    bool negative;
    std::string_view digits;
    int point;
    std::string_view text;
};

// The digits as the layout takes them: zeros after the significant ones up to 24.
decimal_digits padded(std::string_view digits, int point) {
    std::string chars(digits);
    chars.resize(24, '0');
    decimal_digits decimal{};
    for (std::size_t i = 0; i < chars.size(); ++i) {
        decimal.chars.word[i / 8] |= std::uint64_t{static_cast<unsigned char>(chars[i])} << (8 * (i % 8));
    }
    decimal.count = static_cast<int>(digits.size());
    decimal.point = point;
    return decimal;
}

// The general layout's digits for scaled x 10^-decimals: those of `scaled` without
// trailing zeros, the point `decimals` before their end (zero: digit 0 at point 1).
decimal_digits digits_of_scaled(std::uint64_t scaled, int decimals) {
    std::string digits = std::to_string(scaled);
    const int point = scaled == 0 ? 1 : static_cast<int>(digits.size()) - decimals;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    return padded(digits, point);
}

// A short layout, `layout(negative)`, must give layout_number's text of the same digits,
// with either sign.
template <class short_layout>
void expect_same_text_as_layout_number(const decimal_digits& digits, short_layout&& layout) {
    for (const bool negative : {false, true}) {
        const formatted_number general = layout_number(negative, digits);
        SCOPED_TRACE(std::string(std::string_view(general)));
        EXPECT_EQ(std::string_view(layout(negative)), std::string_view(general));
    }
}

TEST(layout_number, rows_of_digits_point_and_text) {
    const layout_case rows[] = {
        // Fixed notation, point before the digits
        {false, "1", -3, "0.0001"},
        {false, "12", -3, "0.00012"},
        {false, "5", 0, "0.5"},
        {false, "25", -1, "0.025"},
        {true, "30000000000000004", 0, "-0.30000000000000004"},
        {false, "12345678901234567", -3, "0.00012345678901234567"},
        {true, "12345678901234567", -3, "-0.00012345678901234567"},
        // Fixed notation, point inside the digits
        {false, "15", 1, "1.5"},
        {true, "75", 1, "-7.5"},
        {false, "1225", 2, "12.25"},
        {false, "17976931348623157", 16, "1797693134862315.7"},
        {true, "17976931348623157", 16, "-1797693134862315.7"},
        // Fixed notation, point after the digits: zeros, then ".0"
        {false, "0", 1, "0.0"},
        {true, "0", 1, "-0.0"},
        {false, "5", 1, "5.0"},
        {false, "42", 2, "42.0"},
        {false, "1", 3, "100.0"},
        {false, "9999999999999998", 16, "9999999999999998.0"},
        {true, "1", 16, "-1000000000000000.0"},
        // Exponent notation above: a signed exponent of at least two digits, no ".0"
        {false, "1", 17, "1e+16"},
        {true, "15", 17, "-1.5e+16"},
        {false, "1", 101, "1e+100"},
        {false, "12", 100, "1.2e+99"},
        {true, "17976931348623157", 309, "-1.7976931348623157e+308"},
        // Exponent notation below
        {false, "1", -4, "1e-05"},
        {false, "12345", -4, "1.2345e-05"},
        {false, "5", -323, "5e-324"},
        {true, "24703282292062327", -323, "-2.4703282292062327e-324"},
        {true, "22250738585072014", -307, "-2.2250738585072014e-308"},
        {false, "1", -9, "1e-10"},
        {false, "1", -98, "1e-99"},
        {false, "1", -99, "1e-100"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.text));
        const formatted_number text = layout_number(row.negative, padded(row.digits, row.point));
        EXPECT_EQ(std::string_view(text), row.text);
    }
}

// The short layout of a value with up to three decimals against the general layout of its
// digits, for every count of thousandths and integer parts of every length up to the
// twelve it takes, both sides of nine digits (where its last four join the thousandths):
// both must give the same text. Whole numbers of 13 to 16 digits, which it lays out on
// their own, are held to the general layout the same way, both sides of each digit count
// and of 10^12, where they start.
TEST(layout_thousandths, rows_and_the_same_text_as_layout_number) {
    struct thousandths_case {
        bool negative;
        std::uint64_t integer;
        std::uint32_t thousandths;
        std::string_view text;
    };
    const thousandths_case rows[] = {
        {false, 42, 0, "42.0"},
        {true, 1234, 567, "-1234.567"},
        {false, 0, 5, "0.005"},
        {false, 0, 500, "0.5"},
        {true, 0, 1, "-0.001"},
        {false, 7, 250, "7.25"},
        {false, 0, 0, "0.0"},
        {false, 99999999, 999, "99999999.999"},
        {true, 100000000, 1, "-100000000.001"},
        {false, 100000000, 0, "100000000.0"},
        {false, 123456789012, 30, "123456789012.03"},
        {true, 999999999999, 999, "-999999999999.999"},
        {false, 1000000000000, 0, "1000000000000.0"},
        {true, 123456789012345, 0, "-123456789012345.0"},
        {true, 9007199254740992, 0, "-9007199254740992.0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.text));
        EXPECT_EQ(std::string_view(layout_thousandths(row.negative, row.integer, row.thousandths)), row.text);
    }

    for (const std::uint64_t integer : std::initializer_list<std::uint64_t>{
             0, 1, 9, 10, 42, 99, 100, 999, 1000, 9999, 12345, 99999, 100000, 999999, 1000000, 9999999, 10000000,
             12345678, 99999999, 100000000, 100000001, 100010000, 123456789, 999999999, 1000000000, 9876543210,
             10000000000, 99999999999, 100000000000, 100000009999, 999999999999}) {
        for (std::uint32_t thousandths = 0; thousandths < 1000; ++thousandths) {
            expect_same_text_as_layout_number(digits_of_scaled(integer * 1000 + thousandths, 3), [&](bool negative) {
                return layout_thousandths(negative, integer, thousandths);
            });
        }
    }

    std::vector<std::uint64_t> whole_numbers = {999999999999, 1000000000000, 1000000000001, 1000000000010, 9007199254740991,
                                                9007199254740992, 9999999999999999, 1234567890123456};
    for (std::uint64_t power = 1000000000000; power <= 1000000000000000; power *= 10) {
        for (const std::uint64_t near : {power - 1, power, power + 1, power + 9999999, power + 100000000, 2 * power - 1}) {
            whole_numbers.push_back(near);
        }
    }
    std::mt19937_64 random(0x5D1A0C7E31B2F448);
    for (int i = 0; i < 10000; ++i) whole_numbers.push_back(1000000000000 + random() % 9000000000000000);
    for (const std::uint64_t integer : whole_numbers) {
        expect_same_text_as_layout_number(digits_of_scaled(integer, 0),
                                          [&](bool negative) { return layout_thousandths(negative, integer, 0); });
    }
}

// layout_eight_decimals against rows, and against layout_number on the same digits for
// integer parts of every length up to the seven it takes and fractions of every count of
// digits, leading and trailing zeros included: both must give the same text.
TEST(layout_eight_decimals, rows_and_the_same_text_as_layout_number) {
    struct eight_decimals_case {
        bool negative;
        std::uint64_t integer;
        std::uint64_t fraction;
        std::string_view text;
    };
    const eight_decimals_case rows[] = {
        {false, 3, 14159000, "3.14159"},
        {true, 0, 12345, "-0.00012345"},
        {false, 0, 10000, "0.0001"},
        {false, 7, 0, "7.0"},
        {false, 1234567, 10000000, "1234567.1"},
        {true, 9999999, 99999999, "-9999999.99999999"},
        {false, 1, 1, "1.00000001"},
        {true, 42, 12340000, "-42.1234"},
        {false, 1000000, 50000, "1000000.0005"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.text));
        EXPECT_EQ(std::string_view(layout_eight_decimals(row.negative, row.integer, row.fraction)), row.text);
    }

    std::vector<std::uint64_t> fractions = {0, 1, 9, 10, 10000, 99999, 100000, 1234567, 10000000, 12345678, 99999999};
    std::mt19937_64 random(0x3F84D5B5B5470917);
    for (int i = 0; i < 200; ++i) fractions.push_back(random() % 100000000);
    for (int zeros = 1; zeros < 8; ++zeros) {  // trailing zeros of every count
        std::uint64_t power = 1;
        for (int k = 0; k < zeros; ++k) power *= 10;
        fractions.push_back((1 + random() % (100000000 / power - 1)) * power);
    }
    for (const std::uint64_t integer : std::initializer_list<std::uint64_t>{0, 1, 9, 10, 99, 100, 999, 1000, 9999, 12345,
                                                                            99999, 100000, 999999, 1000000, 9999999}) {
        for (const std::uint64_t fraction : fractions) {
            const std::uint64_t scaled = integer * 100000000 + fraction;
            if (scaled == 0) continue;  // zero: few_decimals' value, not this layout's
            const decimal_digits digits = digits_of_scaled(scaled, 8);
            if (digits.point <= -4) continue;  // exponent notation, which this layout's caller leaves
            expect_same_text_as_layout_number(
                digits, [&](bool negative) { return layout_eight_decimals(negative, integer, fraction); });
        }
    }
}

// The digit values of a number below 10^8, first digit in the lowest byte, one by one.
std::uint64_t digit_values_one_by_one(std::uint64_t n) {
    std::uint64_t values = 0;
    for (int place = 7; place >= 0; --place, n /= 10) values |= (n % 10) << (8 * place);
    return values;
}

// Both forms of the conversion of two numbers below 10^8 (16 lanes at once, and two words),
// on the ends of each group of digits and at random: each number's eight digits.
TEST(digit_values_of_two_eights, both_forms_give_each_numbers_digits) {
    std::mt19937_64 random(0x2E1647);
    const auto check = [](std::uint64_t first, std::uint64_t second) {
        const two_eights by_words = digit_values_of_two_eights<false>(first, second);
        const two_eights in_block = digit_values_of_two_eights<true>(first, second);
        ASSERT_EQ(by_words.first, digit_values_one_by_one(first)) << first;
        ASSERT_EQ(by_words.second, digit_values_one_by_one(second)) << second;
        ASSERT_EQ(in_block.first, by_words.first) << first;
        ASSERT_EQ(in_block.second, by_words.second) << second;
    };
    const std::uint64_t edges[] = {0,    1,     9,     10,     99,     100,     999,     1000,     9999,
                                   10000, 10001, 99999, 100000, 999999, 1000000, 9999999, 10000000, 99999999,
                                   12345678, 87654321, 10000001, 99990000, 50005000};
    for (const std::uint64_t first : edges) {
        for (const std::uint64_t second : edges) check(first, second);
    }
    for (int i = 0; i < 1'000'000; ++i) {
        check(random() % 100000000, random() % 100000000);
        if (::testing::Test::HasFailure()) return;
    }
}

// Both forms of the read-backs' rounding to an integer. The block form gives the nearest
// integer, at a tie one of its two neighbours; the portable form gives the same wherever a
// read-back of thousandths or of units of 10^-8 takes its m, within 0.25 of an integer
// below 2^52 (near a half its addition may round, and from 2^52 on it rounds odd integers
// up). The table: integers, values either side of a half, the largest products the
// read-backs make, and values past 2^52, where every double is an integer.
TEST(nearest_integer, both_forms_give_the_nearest_integer_where_the_read_backs_need_it) {
    std::mt19937_64 random(0x5EAD);
    const auto check = [](double x) {
        const std::int64_t by_words = nearest_integer_as<false>(x);
        const std::int64_t in_block = nearest_integer_as<true>(x);
        const double floor = std::floor(x);
        const double fraction = x - floor;  // exact
        const auto below = static_cast<std::int64_t>(floor);
        if (fraction == 0.5) {
            ASSERT_TRUE(in_block == below || in_block == below + 1) << x;
        } else {
            ASSERT_EQ(in_block, fraction < 0.5 ? below : below + 1) << x;
        }
        if (x < 0x1p52 && (fraction <= 0.25 || fraction >= 0.75)) {
            ASSERT_EQ(by_words, in_block) << x;
        }
    };
    for (const double x : {0.0, 0.25, 0.4999999999999999, 0.5, 0.5000000000000001, 0.75, 1.0, 1.5, 2.5, 41.99999, 1234567.0,
                           999999999999999.75, 4503599627370495.5, 4503599627370496.0, 9007199254740991.0, 0x1p53, 0x1p62}) {
        check(x);
    }
    for (int i = 0; i < 1'000'000; ++i) {
        check(std::ldexp(static_cast<double>(random() >> 11), -static_cast<int>(random() % 60)));
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace
}  // namespace greatest
