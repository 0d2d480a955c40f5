// format_number's digits against std::to_chars, the shortest digits of the standard
// library (nearest among the shortest): the text must be exactly the layout of those
// digits, for every value tried. With GREATEST_LONG_TESTS the random counts grow by
// long_test_scale.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bits.hpp"
#include "long_tests.hpp"
#include "number_text.hpp"

namespace greatest {
namespace {

// The text that the layout rules make of to_chars's shortest digits (its exponent form:
// d[.ddd]e±XX, no trailing zeros but for zero itself).
std::string expected_text(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[64];
    const char* const end = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific).ptr;
    const std::string scientific(static_cast<const char*>(buffer), end);
    const std::size_t e = scientific.find('e');
    std::string digits;
    for (const char c : scientific.substr(0, e)) {
        if (c != '.') digits += c;
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const long point = digits == "0" ? 1 : std::strtol(scientific.c_str() + e + 1, nullptr, 10) + 1;
    const long n = static_cast<long>(digits.size());

    std::string text = std::signbit(value) ? "-" : "";
    if (point > 16 || point <= -4) {
        text += digits[0];
        if (n > 1) text.append(".").append(digits, 1);
        const long exponent = point - 1;
        const std::string magnitude = std::to_string(std::labs(exponent));
        return text + (exponent < 0 ? "e-" : "e+") + (magnitude.size() < 2 ? "0" : "") + magnitude;
    }
    if (point <= 0) return text + "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    if (point < n) {
        return text + digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
    }
    return text + digits + std::string(static_cast<std::size_t>(point - n), '0') + ".0";
}

// Counts and shows the first few differences rather than thousands of them.
class shortest_digits : public ::testing::Test {
  protected:
    void expect_as_to_chars(double value) {
        ++checked_;
        const formatted_number formatted = format_number(value);
        const std::string_view ours = formatted;
        if (ours == expected_text(value)) return;
        if (++mismatches_ <= 10) {
            ADD_FAILURE() << std::hexfloat << value << " (bits " << std::hex << bits_of(value)
                          << "): \"" << ours << "\", to_chars gives \"" << expected_text(value) << "\"";
        }
    }
    // A value and the doubles next to it, which must not be taken for it.
    void expect_with_neighbours(double value) {
        expect_as_to_chars(value);
        expect_as_to_chars(std::nextafter(value, 0.0));
        expect_as_to_chars(std::nextafter(value, std::numeric_limits<double>::infinity()));
    }
    // A row: the value with either sign, and its neighbours.
    void expect_row(double value) {
        expect_with_neighbours(value);
        expect_as_to_chars(-value);
    }
    void TearDown() override {
        EXPECT_EQ(mismatches_, 0) << "of " << checked_ << " values";
        RecordProperty("values", std::to_string(checked_));
    }

  private:
    long checked_ = 0;
    long mismatches_ = 0;
};

TEST_F(shortest_digits, hard_cases) {
    const double rows[] = {
        0.0, 5.0, 0.1, 0.2, 0.3, 1.0 / 3.0, 2.0 / 3.0, 0.30000000000000004,
        1e21, 1e22, 1e23, 9.999999999999999e22, 5e22, 1e15, 1e16, 9999999999999998.0,
        0x1p53, 0x1p53 + 2, 0x1p54, 0x1p-25, 0x1p-24, 0x1p-60, 123456789012345680.0,
        0.0001, 0.00001, 1.2345e-5, 9.5367431640625e-07, 4.35679e-10, 2.98023223876953125e-08,
        // Shortest candidates that are multiples of ten at the rounding boundary
        1e-7, 2e-7, 1e-300, 1e300, 9.007199254740991e15, 5e-310, 1.5e-323, 1e-323,
        // Subnormal and normal boundaries, the largest finite value
        0x1p-1074, 0x2p-1074, 0x3p-1074, 0x0.fffffffffffffp-1022, 0x0.ffffffffffffep-1022, 0x1p-1022,
        0x1.0000000000001p-1022, 0x1p-1021, 0x1.fffffffffffffp+1023, 0x1.ffffffffffffep+1023, 0x1p1023,
        // Exponents of one, two and three digits on both sides
        1e-10, 1e-99, 1e-100, 1.7976931348623157e308, 2.2250738585072014e-308, 4.9406564584124654e-324,
    };
    for (const double value : rows) expect_row(value);
}

TEST_F(shortest_digits, every_power_of_two_and_its_neighbours) {
    for (int exponent = -1074; exponent <= 1023; ++exponent) {
        const double power = std::ldexp(1.0, exponent);
        expect_with_neighbours(power);
    }
}

// The first and last values of every binary exponent, the subnormals next to zero and
// next to the normals, and every 3 x 2^e (where the lower neighbour is at the usual
// distance again).
TEST_F(shortest_digits, edges_of_every_binary_exponent) {
    constexpr std::uint64_t fraction_mask = (std::uint64_t{1} << 52) - 1;
    for (std::uint64_t biased = 0; biased < 0x7FF; ++biased) {
        const std::uint64_t base = biased << 52;
        for (const std::uint64_t fraction : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{3},
                                             std::uint64_t{1} << 51, fraction_mask - 1, fraction_mask}) {
            expect_as_to_chars(from_bits(base | fraction));
        }
    }
    for (std::uint64_t bits = 1; bits <= 10'000; ++bits) {
        expect_as_to_chars(from_bits(bits));
        expect_as_to_chars(from_bits((std::uint64_t{1} << 52) - bits));
        expect_as_to_chars(from_bits((std::uint64_t{1} << 52) + bits - 1));
    }
}

TEST_F(shortest_digits, random_bit_patterns) {
    std::mt19937_64 random(0x243F6A8885A308D3);
    for (long i = 0; i < 4'000'000 * long_test_scale; ++i) {
        const double value = from_bits(random());
        if (!std::isnan(value)) expect_as_to_chars(value);
    }
}

// What people type, like the dialog's values: up to 7 digits, up to 3 after the point,
// which take the multiple-of-ten path of the digit search.
TEST_F(shortest_digits, random_short_decimals) {
    std::mt19937_64 random(0x13198A2E03707344);
    constexpr double divisors[] = {1, 10, 100, 1000};
    for (long i = 0; i < 1'000'000 * long_test_scale; ++i) {
        const auto units = static_cast<double>(static_cast<std::int64_t>(random() % 20'000'001) - 10'000'000);
        expect_as_to_chars(units / divisors[random() % 4]);
    }
}

// Values with up to three decimals below 10^12 are found without the digit search, and so
// are whole numbers from there to 2^53: up to 15 digits of every length, the values next
// to them (which must not be taken for them), and both sides of the bounds and of the
// halves that the candidates are rounded at.
TEST_F(shortest_digits, few_decimals_their_neighbours_and_bounds) {
    const double rows[] = {
        1e12, 999999999999.0, 999999999999.5, 999999999999.999, 999999999999.9999, 999999999999.99999,
        1e11 + 0.5, 0.5, 1.5, 2.5, 0.0005, 0.0015, 0.001, 0.0004, 0.001 + 0.002, 0.1 + 0.2,
        123456789012.345, 4503599627370495.5, 9007199254740993.0, 0x1p39, 0x1p40 - 0.001, 1e-3 / 3,
        // Both sides of 10^8, where the integer part's last four digits join the thousandths'
        // text, of 10^7 and of 10^5
        99999999.999, 1e8, 1e8 + 0.001, 100009999.5, 9999999.999, 1e7, 1e7 + 0.5, 99999.999, 1e5, 100000.001,
        // None to three decimals
        7.0, 7.5, 7.25, 7.125, 0.999, 0.01, 0.012,
        // Whole numbers of 13 to 16 digits, both sides of 2^52 (where the gap becomes 1) and
        // of 2^53 (where it becomes 2 and the shortest digits may be fewer)
        1000000000001.0, 1234567890123.0, 1234567890123.5, 999999999999999.0, 1e15, 1e15 + 1, 0x1p52, 0x1p52 + 1,
        0x1p52 - 0.5, 0x1p53 - 1, 0x1p53, 0x1p53 + 2, 9007199254740993.0, 1e16,
    };
    for (const double value : rows) expect_row(value);
    std::mt19937_64 random(0xA4093822299F31D0);
    constexpr double divisors[] = {1, 10, 100, 1000, 10000};
    for (long i = 0; i < 500'000 * long_test_scale; ++i) {
        std::uint64_t limit = 10;
        for (auto digits = random() % 15; digits > 0; --digits) limit *= 10;
        const double value = static_cast<double>(random() % limit) / divisors[random() % 5];
        expect_with_neighbours(value);
        const auto whole = static_cast<double>(1000000000000 + random() % 9000000000000000);
        expect_as_to_chars(whole);
        expect_as_to_chars(std::nextafter(whole, 0.0));
    }
}

// Values with four to eight decimals from 10^-4 to below 10^7 are found without the general
// layout: both sides of those bounds and of the powers of ten between, values of every
// count of decimals up to nine (which must not be taken for eight), the values next to
// them, and the sums that read back as no short decimal.
TEST_F(shortest_digits, eight_decimals_their_neighbours_and_bounds) {
    const double rows[] = {
        1e-4, 0.00010001, 0.00009999, 0.000099999999, 1e7, 9999999.99999999, 9999999.9999999, 9999999.999999999,
        3.14159, 2.71828182, 0.12345678, 0.123456789, 1.00000001, 1.000000001, 1234567.1234, 1000000.0001,
        0.1 + 0.2, 1.1 * 1.1, 1.0 / 3.0, 0.0001 + 0.0002, 8388607.99999999, 8388608.00000001, 4194303.9999999,
    };
    for (const double value : rows) expect_row(value);
    std::mt19937_64 random(0x452821E638D01377);
    for (long i = 0; i < 1'000'000 * long_test_scale; ++i) {
        const int decimals = 4 + static_cast<int>(random() % 6);  // 4 to 9
        std::uint64_t divisor = 1;
        for (int d = 0; d < decimals; ++d) divisor *= 10;
        std::uint64_t limit = 10;
        for (auto digits = random() % 8; digits > 0; --digits) limit *= 10;  // integer parts of 1 to 8 digits
        const double value = static_cast<double>(random() % (limit * divisor)) / static_cast<double>(divisor);
        expect_with_neighbours(value);
    }
}

// Values of up to 15 significant digits from 2^-27 to below 2^126, and of fewer below that
// down to 2^-60, are found without the digit search too, scaled by 10^22 to 10^-22 by their
// binary exponent: texts of 1 to 17 significant digits at every scale there and past its
// ends, the values next to them, the ends of each binary exponent (the scale changes
// there), values next to powers of ten, where a text of as many digits below the power
// might be as short, and values of 15 and 16 significant digits that their scale makes 16
// digits.
TEST_F(shortest_digits, scaled_decimals_their_neighbours_and_bounds) {
    const double rows[] = {
        0x1p49, 0x1p48, 0x1p-27, 0x1p-26, 0x1p-28, 999999999999999.0, 99999999999999.9, 562949953421311.9,
        // Below 2^-27, where the scale stays at 10^22 and fewer digits fit, down to 2^-60
        5.3e-15, 2e-17, 1.2345e-12, 1.23456789012e-12, 1.234567890123e-12, 9.99999e-17, 0x1p-60, 0x1p-59, 0x1p-61,
        1e-18, 8.67e-19,
        1e-8, 3e-8, 7.483e-6, -9.062e-8, 0.00012345678901234, 0.1234567890123456, 1234567.89012345,
        59.342632824, 314448311.9668, 60350247671.9089, 9.99999999999999e-5, 9.999999999999999e-5,
        99.9999999999999, 99.99999999999999, 1e-5, 1e-4, 0.001, 1e14, 1e15 - 0.5, 123456789012345.6,
        // Divided by 10 to 10^22: from 2^49 on, and either side of 2^122, where the scaling ends
        0x1p50, 0x1p53, 0x1p53 + 2, 1e15, 1e16, 9999999999999998.0, 1.5e16, 123456789012345e10, 2.5e30,
        1e22, 1e23, 9.99999999999999e36, 1e37, 0x1p122, 0x1p121, 1.7976931348623157e308,
        // Up to 2^126 now: either side of it
        9.99999999999999e37, 1e38, 0x1p126, 0x1p125, 0x1p127, 8.50705917302346e37,
        // Scaled to 16 digits: with a trailing zero (15 significant) and without (16), and
        // the 15-digit values of the binary exponent that 10^15 falls in, which a scale
        // keeping them below 10^15 left to the search
        1234567.89012345, 1234567.890123456, 9.87654321098765, 9.876543210987654, 964119766172689.0,
        999999999999999.5, 562949953421312.1, 0.000123456789012345,
    };
    for (const double value : rows) expect_row(value);
    for (int biased = 950; biased <= 1150; ++biased) {
        const std::uint64_t base = static_cast<std::uint64_t>(biased) << 52;
        for (const std::uint64_t fraction : {std::uint64_t{0}, std::uint64_t{1}, (std::uint64_t{1} << 52) - 1}) {
            expect_as_to_chars(from_bits(base | fraction));
        }
    }
    std::mt19937_64 random(0x082EFA98EC4E6C89);
    for (long i = 0; i < 1'000'000 * long_test_scale; ++i) {
        const int digits = 1 + static_cast<int>(random() % 17);
        const int decimals = static_cast<int>(random() % 70) - 44;  // -44 to 25
        std::string text = std::to_string(1 + random() % 9);
        for (int d = 1; d < digits; ++d) text += static_cast<char>('0' + random() % 10);
        // Appended piece by piece: GCC 12 warns falsely of overlapping copies in "e" + text.
        (text += 'e') += std::to_string(-decimals);
        double value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        expect_with_neighbours(value);
    }
}

}  // namespace
}  // namespace greatest
