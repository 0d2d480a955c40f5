// The layout of a number's text from its digits and decimal point, no doubles involved.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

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

}  // namespace
}  // namespace greatest
