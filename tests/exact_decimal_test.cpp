// The fast path for plain entries against std::from_chars: where it gives a value, the
// same bits; where its conditions hold, a value; elsewhere nullopt. Its limits (8 and 16
// characters, where its readers change, 32 characters and 19 significant digits, 2^53 and
// 10^+-22 where one exact operation gives way to the 128-bit product, the ends of the
// power table, underflow and overflow) are rows and random texts on both sides, and the
// product is held to from_chars on random doubles' texts, ties and their near misses.
// With GREATEST_LONG_TESTS the random count grows by long_test_scale.
#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include "bits.hpp"
#include "bytes.hpp"
#include "entry_buffer.hpp"
#include "exact_decimal.hpp"
#include "long_tests.hpp"

namespace greatest {
namespace {

// from_chars does not take a leading '+'.
std::from_chars_result read_with_from_chars(std::string_view text, double& value) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_EQ(result.ptr, text.data() + text.size()) << text;
    return result;
}

double from_chars_value(std::string_view text) {
    double value = -1.0;
    EXPECT_EQ(read_with_from_chars(text, value).ec, std::errc{}) << text;
    return value;
}

// The path on the text alone, and on the text in a buffer that may be read past its end
// with each of the bytes that may follow it there (read_exact_decimal_in_buffer, as
// parse_number reads the dialog's lines): the same result both ways, which is returned.
std::optional<double> fast_path(std::string_view text) {
    const std::optional<double> alone = exact_decimal(text);
    for (const std::string_view after : bytes_after_entries) {
        const entry_buffer buffer(text, after);
        double value;
        const bool read = read_exact_decimal_in_buffer(buffer.text(), value);
        EXPECT_EQ(read, alone.has_value()) << text << " in a buffer, then " << escaped(after);
        if (read && alone) {
            EXPECT_EQ(bits_of(value), bits_of(*alone)) << text << " in a buffer, then " << escaped(after);
        }
    }
    return alone;
}

void expect_same_as_from_chars(std::string_view text) {
    const std::optional<double> fast = fast_path(text);
    ASSERT_TRUE(fast.has_value()) << text;
    EXPECT_EQ(bits_of(*fast), bits_of(from_chars_value(text))) << text;
}

// A text of the path's grammar and size, of at most 19 significant digits: the path must
// give from_chars's value, except where from_chars reports the value out of range, which
// the path leaves to the next try, and at the smallest subnormal, which it may leave.
void expect_taken_unless_out_of_range(std::string_view text) {
    double standard = -1.0;
    const std::errc error = read_with_from_chars(text, standard).ec;
    const std::optional<double> fast = fast_path(text);
    if (error != std::errc{}) {
        ASSERT_FALSE(fast.has_value()) << text;
        return;
    }
    if (!fast.has_value() && std::fabs(standard) == std::numeric_limits<double>::denorm_min()) return;
    ASSERT_TRUE(fast.has_value()) << text;
    ASSERT_EQ(bits_of(*fast), bits_of(standard)) << text;
}

TEST(exact_decimal, taken_and_equal_to_from_chars) {
    const char* const rows[] = {
        "0", "-0", "+0", "0.0", "-0.000", "0e22", "0e-22", "5", "-7", "+5", "42", "3.5", "-12.25", "-1234.567",
        "0.1", "0.2", "0.3", "1.0", "100", "0005", "-0.0001", "1E5", "1e+5", "1e-5", "1.5e3", "3.5e-2",
        // Exponents in the word of a short mantissa: zeros, signs, both letters, all eight bytes
        "1e+0005", "-1E-0010", "9.9e-0", "+.5e+12", "-5.e+9", "1e0", "12345e-6", "-1.5E+35", "7.483e-6",
        // A point with digits on one side only, in one word, two, and by runs
        ".5", "-.5", "+.5", "5.", "-5.", "+5.", "0.", "-0.", ".0", "-.0", "1234567.", ".1234567", "-1234567.",
        "-.1234567", "12345678.", ".12345678", "-123456789012345.", "-.123456789012345", "1234567890123456.",
        ".1234567890123456", "12345678901234567.", ".12345678901234567", "-9007199254740993.", "1.e5", ".5e-3",
        "-5.E+2", "9007199254740993.e1",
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
        // A short exponent (up to four digits) after a mantissa of up to 8, 9 to 17 and 18 or
        // more characters: the word, the block and the runs reader; five digits by the runs
        "12345678e-5", "-1234567e+12", "123456789e-5", "-.12345678e5", ".123456789e5", "12345678.e3",
        "-1234567890123456e3", "12345678901234567e-3", "123456789012345678e-3", "1.5e+0000", "1e00022",
        "-1e-00022", "7.483e-6", "-9.062E-8", "5.e-3", "+.5E+1", "1e0300", "-1.25e-0300",
        // Read back from the end of nine to seventeen characters: four digits and a sign at
        // most, a fifth digit by the runs
        "1234567.8e-0001", "-1234567.8E+0012", "12345678e00001", "-123456789012e+3", "12345.6789012e9",
        // Six digits read back, in up to eight characters and in nine to seventeen; a seventh
        // by the runs
        "1e000005", "-1e00005", "5e-00001", "0e999999", "-0E+99999", "-1.5e+000005", "1234567.8e-000001",
        "1.5e0000005", "12345678e0000001",
        // Up to 19 digits, leading and trailing zeros included, in up to 21 characters
        "1.000000000000000000", "0.000000000000012345", "-0.000000000000012345", "0.00000000000000001",
        "1000000000000000000", "9007199254740992000", "-9007199254740992.0", "-9007199254740992.000",
        "0.000000000000000001", "100e-24", "0.9007199254740992e-5", "000000000000000001e22",
        // Leading zeros do not count: up to 32 characters, 19 significant digits
        "00000000000000000001", "-0.0000000000000000001", "0.00000000000000000000001", "0.00012345678901234567",
        "00000000000000000000000000000001", "1234567890123456789e-22", "0.1234567890123456789e3",
        // Zero at any scale
        "0e-23", "-0e400", "0.000e-99999", "0e99999999999",
        // Past 2^53 or 10^+-22: the 128-bit product
        "9007199254740993", "900719925474099.3", "9007199254740993.0", "9007199254740993000", "-12345678901234567",
        "1e23", "1e-23", "100e-25", "1.7976931348623157e22", "9007199254740992e23",
        "9007199254740992e2", "-9999999999999999999", "9999999999999999999e-27", "9223372036854775808e-1",
        // Past 10^22 with a significand that takes the excess as a whole number within 2^53,
        // and just past that, 10^15 more at most
        "2.5e30", "-1.2345E+33", "1e37", "-1e+37", "1e38", "9e37", "900719925474099e23", "900719925474100e23",
        "9007199254740992e22", "9007199254740993e22", "90071992547409.92e24", "9.007199254740993e37", "1e0037",
        // Ties at an exact power of ten: 2^53 + 1 and + 3 between neighbours, to even;
        // 5 x (2^54 - 1) / 5 at 10^1; one more or less digit off the tie is no tie
        "9007199254740993", "9007199254740995", "-9007199254740993", "18014398509481989", "18014398509481990",
        "18014398509481991", "18014398509481987", "9223372036854775807", "9223372036854776832", "9223372036854776833",
        "922337203685477683.2e1", "3602879701896397e1",
        // A whole number times 2^-1 to 2^-27, exactly a double or halfway between two, past 2^53
        "36028797018963975e-1", "4503599627370497.5", "4503599627370495.5", "-45035996273704955e-1",
        "557308268390428890.5", "7434120756780956750e-2", "9007199254740993.5", "1152921504606846977e-27",
        "18014398509481985.25", "1801439850948198.5e1", "-7205759403792793.125",
        // Ties just off an inexact power: below a tie by less than the power's error
        "9007199254740993e-1", "9007199254740993e-22", "9007199254740993e-23",
        // Normal and subnormal edges, the largest values, the ends of the power table
        "2.2250738585072014e-308", "2.2250738585072011e-308", "2.2250738585072009e-308", "4.9406564584124654e-324",
        "1e-323", "1.7976931348623157e308", "1.7976931348623158e308", "-1.7976931348623157e308", "1e308",
        "9999999999999999999e288", "9999999999999999999e-342", "1e-307", "123456789e-330", "1e-300",
        // Random doubles' shortest and 17-digit texts
        "9.237899172052884e+32", "4.216363310680907e-239", "-1.3184981195883088e-120", "-3.063390986732239e-77",
        "-5.528422476581281e-294", "0.30000000000000004", "1.0000000000000002", "12345.678901234567",
    };
    for (const char* text : rows) expect_same_as_from_chars(text);
}

TEST(exact_decimal, left_to_the_full_path) {
    const char* const rows[] = {
        // More than 19 significant digits, trailing zeros included
        "12345678901234567890", "1.23456789012345678901", "1.2345678901234567890", "18446744073709551615", "10000000000000000000000", "-1234567890.1234567890",
        "18446744073709551616", "99999999999999999999",
        // Out of range: zero by underflow, infinite by overflow, which from_chars reports
        "1e10000000000", "1e-9999999999", "1e309", "1.7976931348623159e308", "1e400", "-1e-400", "2e-324",
        "2.4703282292062327e-324", "1e-342", "1000000000000000000e-342", "1e-343", "9999999999999999999e-362",
        // The same in nine to seventeen characters with a short exponent: read, and left
        "123456789e-400", "-1.2345678E+400", "12345678.9e999", "+.123456789e-330", "9.99999e+0308",
        // And in up to eight: six digits read back, out of range
        "1e123456", "-5E-99999", "1e+12345",
        // Forms the full syntax reads and this path does not
        "1_000", " 5", "5 ", "\u00A05", "inf", "nan", "-Infinity", "\xD9\xA3",
        // Not numbers at all: the full path says so
        "", "-", "+", "e5", "1e", "1e+", "+-5", "5-", "1,5", "1.2.3", "0x10", "1e5e5", "1..5", "--5", ".", "-.",
        "+.", ".e5", "-.e5", "..5", "5..", ".5.", "-.5.", "1234567.8.", "..", "-..", "123456789012345..",
        "1234567890123456..", "5e-", "E5", "+e5", "1.2.3e5", "--5e3", "1.5e+-3", "1.5e3.5", "1e5 ", "1e5e",
        "1234567890.1.3e5", "-e-5", ".e-5", "e123456", "+e12345", "-.e1234",
        // The same in a short one's word: a second sign, a point, the bytes around the digits'
        "1e+-5", "1e--5", "1e5.", "1e.5", "2e:", "2e/", "1.5e\xC2\xA0""5", "1e+5\xFF", "1e\x80""5", "1Ee5", "-1e+",
        // Longer than the guard, however plain
        "000000000000000000000000000000001", "-1.234567890123456789e-308000000", "0.0000000000000000000000000000001",
    };
    for (const char* text : rows) EXPECT_FALSE(fast_path(text).has_value()) << text;
    // No characters and no data at all: turned away before any byte is read.
    EXPECT_FALSE(exact_decimal(std::string_view{}).has_value());
}

// Whether the path reads `text` of its grammar, with `digits` the digits of its mantissa:
// at most max_exact_decimal_length characters and max_exact_decimal_digits digits from the
// first nonzero one on. Whether it then gives a value is expect_taken_unless_out_of_range's
// to say.
bool within_reach(std::string_view text, const std::string& digits) {
    const std::size_t first = digits.find_first_not_of('0');
    const std::size_t significant = first == std::string::npos ? 0 : digits.size() - first;
    return text.size() <= max_exact_decimal_length && significant <= max_exact_decimal_digits;
}

// Where a text is within reach, from_chars's value unless out of range; elsewhere none.
// Whether a value came.
bool check_against_from_chars(const std::string& text, const std::string& digits) {
    if (!within_reach(text, digits)) {
        EXPECT_FALSE(fast_path(text).has_value()) << text;
        return false;
    }
    expect_taken_unless_out_of_range(text);
    return exact_decimal(text).has_value();
}

// Near the ends of the range: from_chars's value, or left to the next try when from_chars
// reports it out of range (or, the path's choice, at the smallest subnormal).
TEST(exact_decimal, at_the_ends_of_the_range) {
    const char* const rows[] = {
        "2.4703282292062328e-324", "-3e-324", "4.9406564584124654e-324", "2.4703282292062327e-324", "2e-324",
        "7.4109846876186982e-324", "7.4109846876186981e-324", "1e-342", "1e-343", "1.7976931348623158e308",
        "1.7976931348623159e308", "1.797693134862315807e308", "1.797693134862315808e308", "-9999999999999999999e289",
    };
    for (const char* text : rows) expect_taken_unless_out_of_range(text);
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
        // Now and then a point with no digits on one side: "5.", ".5".
        const bool no_fraction_digits = below(16) == 0;
        const unsigned integer_digits = !no_fraction_digits && below(16) == 0 ? 0 : 1 + below(below(2) == 0 ? 4 : 20);
        for (unsigned d = 0; d < integer_digits; ++d) digits += digit();
        text += digits;
        int fraction_digits = 0;
        if (integer_digits == 0 || no_fraction_digits || below(2) == 0) {
            text += '.';
            if (!no_fraction_digits) fraction_digits = 1 + static_cast<int>(below(below(2) == 0 ? 3 : 19));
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
            // Leading zeros now and then, to exponents of up to four digits and past them.
            if (below(4) == 0) text += std::string(below(4), '0');
            text += std::to_string(std::abs(exponent));
        }
        if (check_against_from_chars(text, digits)) ++taken;
        if (::testing::Test::HasFailure()) return;
    }
    // Both outcomes must have been tried often.
    EXPECT_GT(taken, count / 10);
    EXPECT_LT(taken, count - count / 20);
}

// The edges of the significand and the exponent: 2^53 and its neighbours, 10^k, and
// random ones, with zeros before and after, the point anywhere, and scales around +-22 and
// up to 10^39.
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
        // Around +-22, from -23 to 23, or from 23 to 39, where the significand may take the excess.
        const unsigned kind = below(3);
        const int wanted_scale = kind == 0   ? static_cast<int>(below(4)) - 1 + (below(2) == 0 ? 21 : -23)
                                 : kind == 1 ? static_cast<int>(below(47)) - 23
                                             : static_cast<int>(below(17)) + 23;
        const int exponent = point == 0 && below(2) == 0 ? 0 : wanted_scale + point;
        std::string text = below(2) == 0 ? "-" : "";
        text += digits.substr(0, digits.size() - static_cast<std::size_t>(point));
        // Appended piece by piece: GCC 12 warns falsely of overlapping copies in "." + text.
        if (point > 0) (text += '.') += digits.substr(digits.size() - static_cast<std::size_t>(point));
        if (exponent != 0 || below(4) == 0) (text += 'e') += std::to_string(exponent);

        if (check_against_from_chars(text, digits)) ++taken;
        if (::testing::Test::HasFailure()) return;
    }
    // Nearly all are within reach now, the product taking what one operation cannot; those
    // of more than 19 significant digits are not.
    EXPECT_GT(taken, count / 10);
    EXPECT_LT(taken, count);
}

// The 128-bit product's rounding: random doubles' shortest texts and their texts of 17 to
// 19 digits; the points halfway between neighbouring doubles, rounded and cut to 19 digits
// (near misses of a tie, on either side); and random 19-digit significands at every scale
// of the power table and past its ends. Subnormals, the largest values and overflow are
// among them.
TEST(exact_decimal, random_doubles_halfway_points_and_scales) {
    std::mt19937_64 random(0x1E15E1A4E);
    const long count = 500'000 * long_test_scale;
    char text[64];
    // Shortest texts of large whole numbers may have more than 19 digits.
    const auto check = [](const std::string& written) {
        std::string digits;
        for (const char c : written.substr(0, written.find('e'))) {
            if (c >= '0' && c <= '9') digits += c;
        }
        check_against_from_chars(written, digits);
        return !::testing::Test::HasFailure();
    };
    for (long i = 0; i < count; ++i) {
        const double value = from_bits(random());
        if (!std::isfinite(value)) continue;
        const auto scientific = [&text](auto number, int precision) {
            return std::string(text, std::to_chars(text, text + sizeof text, number, std::chars_format::scientific,
                                                   precision).ptr);
        };
        if (!check(std::string(text, std::to_chars(text, text + sizeof text, value).ptr))) return;
        if (!check(scientific(value, 16 + static_cast<int>(random() % 3)))) return;

        // Halfway to the next double up: exact in long double's 64 bits where it has them.
        const double next = std::nextafter(std::fabs(value), INFINITY);
        if (std::numeric_limits<long double>::digits >= 64 && std::isfinite(next)) {
            const long double halfway = (static_cast<long double>(std::fabs(value)) + static_cast<long double>(next)) / 2;
            if (!check(scientific(halfway, 18))) return;
            std::string cut = scientific(halfway, 30);  // cut to 19 digits: just below
            cut.erase(20, cut.find('e') - 20);
            if (!check(cut)) return;
        }

        const std::uint64_t significand = random() % 10'000'000'000'000'000'000u;
        const int scale = static_cast<int>(random() % 700) - 360;
        if (!check(std::to_string(significand) + "e" + std::to_string(scale))) return;
    }
}

// Ties: an odd 54-bit multiple m of 5^q, times 2^j, is halfway between two doubles and is
// w x 10^q for w = m / 5^q x 2^(j - q): exact powers of ten, where only the product's
// lowest bits tell a tie from a value just past it; w + 1 and w - 1 are no ties. Also
// below 1, where m x 2^j = w x 10^-q with w = m x 5^q x 2^(j + q).
TEST(exact_decimal, ties_to_even_at_exact_powers) {
    std::mt19937_64 random(0x71E5);
    const long count = 200'000 * long_test_scale;
    constexpr std::uint64_t largest_significand = 9'999'999'999'999'999'999u;
    long ties = 0;
    for (long i = 0; i < count; ++i) {
        const int q = static_cast<int>(random() % 28) - 4;  // ties need -4 <= q <= 23
        std::uint64_t five_power = 1;
        for (int k = 0; k < (q < 0 ? -q : q); ++k) five_power *= 5;
        std::uint64_t w;
        if (q >= 0) {
            // m = 5^q x an odd number, in [2^53, 2^54)
            const std::uint64_t low = ((std::uint64_t{1} << 53) + five_power - 1) / five_power;
            const std::uint64_t high = ((std::uint64_t{1} << 54) - 1) / five_power;
            std::uint64_t odd = low + random() % (high - low + 1);
            if (odd % 2 == 0) odd = odd + 1 <= high ? odd + 1 : odd - 1;
            w = odd;
            const int doublings = q + static_cast<int>(random() % 12);  // 2^q must divide 2^j
            for (int k = q; k < doublings && w <= largest_significand / 2; ++k) w *= 2;
        } else {
            std::uint64_t m = (std::uint64_t{1} << 53) + (random() % (std::uint64_t{1} << 53) | 1);
            if (m > largest_significand / five_power) continue;
            w = m * five_power;
        }
        for (const std::uint64_t candidate : {w, w - 1, w + 1}) {
            if (candidate > largest_significand) continue;
            const std::string text = std::to_string(candidate) + "e" + std::to_string(q);
            expect_taken_unless_out_of_range(text);
            if (::testing::Test::HasFailure()) return;
        }
        ++ties;
    }
    EXPECT_GT(ties, count / 4);
}

// The texts of 9 to 17 characters (long_entry_as) and of 18 and 19 (longer_entry_as): both
// forms of each, the portable one and the one that reads 16 characters at once, must take
// the same texts and give the same bits, from_chars's.
template <bool in_block>
bool block_reader_takes(const std::string& text, double& value) {
    return text.size() <= 17 ? exact_decimal_detail::long_entry_as<in_block>(text.data(), text.size(), value)
                             : exact_decimal_detail::longer_entry_as<in_block>(text.data(), text.size(), value);
}

void expect_long_entry_forms_agree(const std::string& text) {
    ASSERT_GE(text.size(), 9u);
    ASSERT_LE(text.size(), 19u);
    double by_words = -1.0, in_block = -1.0;
    const bool words_took = block_reader_takes<false>(text, by_words);
    const bool block_took = block_reader_takes<true>(text, in_block);
    ASSERT_EQ(words_took, block_took) << text;
    if (!words_took) return;
    ASSERT_EQ(bits_of(by_words), bits_of(in_block)) << text;
    ASSERT_EQ(bits_of(by_words), bits_of(from_chars_value(text))) << text;
}

// A plain decimal of 9 to 19 characters: read, by either form, to from_chars's bits.
void expect_long_entry_reads(const std::string& text) {
    expect_long_entry_forms_agree(text);
    double value = -1.0;
    ASSERT_TRUE(block_reader_takes<false>(text, value)) << text;
    expect_same_as_from_chars(text);
}

TEST(exact_decimal, nine_to_nineteen_characters) {
    const char* const read_rows[] = {
        // Eight and nine characters, sixteen, seventeen and eighteen, with and without a sign
        "12345678", "-1234567", "123456789", "-12345678", "+12345678", "1234.5678", "-1234.567", "+0.000001",
        "1234567890123456", "-123456789012345", "12345678901234567", "-1234567890123456", "+1234567890123456",
        "123456789012345678", "-12345678901234567", "+1234567890.123456", "1234567890.1234567",
        // Leading zeros and "0.000" forms, zero itself
        "0.000000001", "-0.00000000001234", "0.000000000000001", "-0.00000000000001", "000000000.5",
        "0000000000000000", "-0.0000000000000", "+00000000000000.0", "00000000000000001",
        // 2^53 and its neighbours at 16 and 17 digits, and as fractions: the product past it
        "9007199254740991", "9007199254740992", "9007199254740993", "-9007199254740993", "09007199254740993",
        "90071992547409.93", "-900719925474099.3", "9007199254740995", "90071992547409925",
        // Seventeen digits: always the product; the largest and ties between doubles
        "99999999999999999", "10000000000000001", "18014398509481985", "18014398509481987", "36028797018963971",
        "9.999999999999999", "0.1000000000000001", "1.7976931348623157", "4.9406564584124654",
        // A point at the end or right after a sign
        "-.12345678", "12345678.", "-123456789012345.", "+.123456789012345", "9007199254740992.",
        "9007199254740993.", "-.0000000000000", "0000000000000000.",
        // Eighteen and nineteen: the point and the sign in the head of two or three characters
        // or in the body; 19 digits; 2^53 and the product past it
        "-1234567.123456789", "1234567890.1234567", "-1234567.1234567891", "1234567890.12345678",
        "1.23456789012345678", "-1.2345678901234567", "+.12345678901234567", "-.12345678901234567",
        "12.3456789012345678", "123.456789012345678", "-12.345678901234567", "1234567890123456789",
        "-123456789012345678", "+123456789012345678", "9999999999999999999", "0000000000000000001",
        "00.0000000000000001", "9007199254740992.00", "9007199254740993.00", "-900719925474099.30",
        "123456789012345678.", "-12345678901234567.", "0.30000000000000004", "1.0000000000000002",
    };
    for (const char* row : read_rows) {
        const std::string text = row;
        if (text.size() >= 9 && text.size() <= 19) expect_long_entry_reads(text);
        expect_same_as_from_chars(text);
    }

    // Shapes that long_entry_as and longer_entry_as leave (to the later steps, which read the
    // exponents):
    // a point first, two points or signs, an exponent, another character in any lane,
    // bytes that carry into the next one in a word.
    const char* const left_rows[] = {
        ".12345678", ".1234567890123456", "-..1234567", "12345678..", "1.2345.678", "--12345678", "+-12345678", "1234567-8", "1.234567e8", "1234567890123e-4", "123456789 ",
        " 123456789", "12345678/", "1234567:8", "1234567\xC2\xB5", "\xB5" "12345678", "123\x8A" "45678",
        "1234567890123456\x8A", "\x8A" "1234567890123456", "a12345678", "12345678_9", "1_234_5678", "1234.5678.",
        "..12345678901234567", "1.2.345678901234567", "12345678901234567..", "--12345678901234567", "+-12345678901234567",
        "1-23456789012345678", "1.23456789012345e-5", "123456789012345e+10", "12345678901234567 ", " 12345678901234567",
        "\x8A" "234567890123456789", "12\x8A" "4567890123456789", "1.2345678901234567\xB5", "12_345678901234567",
    };
    for (const char* row : left_rows) {
        const std::string text = row;
        expect_long_entry_forms_agree(text);
        double value = -1.0;
        EXPECT_FALSE(block_reader_takes<false>(text, value)) << text;
    }

    // The point at every place after the first character of a text of 19 characters, with
    // a sign or a first digit, and of every size from 9 to 19.
    const std::string digits = "987654321012345678";
    for (std::size_t size = 9; size <= 19; ++size) {
        for (const char* first : {"", "-", "+", "7", "0"}) {
            const std::string body = first + digits.substr(0, size - std::string_view(first).size());
            if (body.size() != size) continue;
            if (body.find_first_not_of("0123456789") == std::string::npos) expect_long_entry_reads(body);
            for (std::size_t point = 1; point < size; ++point) {
                std::string text = body;
                text[point] = '.';
                expect_long_entry_reads(text);
            }
        }
    }
}

// Random texts of 9 to 19 characters, most of them plain decimals (a sign or not, the
// point anywhere or nowhere, leading zeros, all digits up to 19), some with one character
// put out of place or replaced by any byte: the two forms agree, and where the text is a
// plain decimal, give from_chars's bits.
TEST(exact_decimal, random_nine_to_nineteen_characters) {
    std::mt19937_64 random(0x917'917'917);
    const auto below = [&random](unsigned bound) { return static_cast<unsigned>(random() % bound); };
    const long count = 1'000'000 * long_test_scale;
    for (long i = 0; i < count; ++i) {
        const unsigned size = 9 + below(11);
        std::string text = below(2) == 0 ? "-" : below(6) == 0 ? "+" : "";
        const bool leading_zeros = below(4) == 0;
        while (text.size() < size) {
            text += leading_zeros && text.size() < 1 + below(size) ? '0' : static_cast<char>('0' + below(10));
        }
        if (below(8) != 0) text[1 + below(size - 1)] = '.';  // after the first character
        const bool plain = below(8) != 0;
        if (!plain) text[below(size)] = below(2) == 0 ? ".-+e/: "[below(7)] : static_cast<char>(random());
        expect_long_entry_forms_agree(text);
        if (plain) expect_same_as_from_chars(text);
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace
}  // namespace greatest
