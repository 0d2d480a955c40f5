// The layout of a number's text from its digits and decimal point, no doubles involved.
#include <gtest/gtest.h>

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

TEST(layout_number, rows_of_digits_point_and_text) {
    const layout_case rows[] = {
        // Fixed notation, point before the digits
        {false, "1", -3, "0.0001"},
        {false, "12", -3, "0.00012"},
        {false, "5", 0, "0.5"},
        {true, "30000000000000004", 0, "-0.30000000000000004"},
        {false, "12345678901234567", -3, "0.00012345678901234567"},
        // Fixed notation, point inside the digits
        {false, "15", 1, "1.5"},
        {true, "75", 1, "-7.5"},
        {false, "17976931348623157", 16, "1797693134862315.7"},
        // Fixed notation, point after the digits: zeros, then ".0"
        {false, "0", 1, "0.0"},
        {true, "0", 1, "-0.0"},
        {false, "5", 1, "5.0"},
        {false, "1", 3, "100.0"},
        {false, "9999999999999998", 16, "9999999999999998.0"},
        {true, "1", 16, "-1000000000000000.0"},
        // Exponent notation above: a signed exponent of at least two digits, no ".0"
        {false, "1", 17, "1e+16"},
        {true, "15", 17, "-1.5e+16"},
        {false, "1", 101, "1e+100"},
        {true, "17976931348623157", 309, "-1.7976931348623157e+308"},
        // Exponent notation below
        {false, "1", -4, "1e-05"},
        {false, "12345", -4, "1.2345e-05"},
        {false, "5", -323, "5e-324"},
        {true, "22250738585072014", -307, "-2.2250738585072014e-308"},
        {false, "1", -9, "1e-10"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.text));
        char out[max_number_text];
        const std::size_t size = layout_number(row.negative, row.digits, row.point, out);
        EXPECT_EQ(std::string_view(out, size), row.text);
    }
}

}  // namespace
}  // namespace greatest
