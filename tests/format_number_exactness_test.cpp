// Values shown exactly, with MPFR's exact arithmetic as the reference: binary64 values from
// all over the range must show as digits that read back, that are the shortest to do so,
// and the nearest of those to the value.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exactness_support.hpp"
#include "mpfr_support.hpp"
#include "number_text.hpp"

namespace greatest {
namespace {

// The sign of (decimal - x), exactly. When the decimal is not representable at x's
// precision, the largest representable number below it is at least x exactly when x lies
// below the decimal.
int compare_exactly(std::string_view ascii_decimal, mpfr_srcptr x) {
    const std::string text(ascii_decimal);
    big_float below(std::max<mpfr_prec_t>(mpfr_get_prec(x), 64));
    const int ternary = mpfr_strtofr(below.get(), text.c_str(), nullptr, 10, MPFR_RNDD);
    const int x_against_below = mpfr_cmp(x, below.get());
    if (ternary == 0) return -x_against_below;
    return x_against_below <= 0 ? 1 : -1;
}

TEST(mpfr_reference, compares_a_decimal_with_a_value_exactly) {

    // The exact comparison behind the nearest-digits check.
    big_float x(53);
    mpfr_set_d(x.get(), 0.1, MPFR_RNDN);
    EXPECT_EQ(compare_exactly("0.1", x.get()), -1);  // 0.1 as binary64 is a little above 0.1
    EXPECT_EQ(compare_exactly("0.1000000000000000055511151231257827021181583404541015625", x.get()), 0);
    EXPECT_EQ(compare_exactly("0.10000000000000000555111512312578270211815834045410156251", x.get()), 1);
    mpfr_set_d(x.get(), smallest_subnormal, MPFR_RNDN);
    EXPECT_EQ(compare_exactly("5e-324", x.get()), 1);
    EXPECT_EQ(compare_exactly("4.9e-324", x.get()), -1);
}

// What a shown text says: sign, significant digits and decimal point (0.digits x 10^point,
// no digits for zero), and the notation; nullopt when it is in neither of the two forms.
struct shown_number {
    bool negative = false;
    decimal value;
    bool fixed = false;
};

std::optional<shown_number> read_shown_text(std::string_view text) {
    const auto all_digits = [](std::string_view part) {
        return !part.empty() && std::all_of(part.begin(), part.end(), is_ascii_digit);
    };
    shown_number shown;
    if (!text.empty() && text.front() == '-') {
        shown.negative = true;
        text.remove_prefix(1);
    }
    const auto e = text.find('e');
    shown.fixed = e == std::string_view::npos;
    const std::string_view mantissa = text.substr(0, e);
    const auto dot = mantissa.find('.');
    const std::string_view integer = mantissa.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : mantissa.substr(dot + 1);
    if (!all_digits(integer) || (dot != std::string_view::npos && !all_digits(fraction))) return std::nullopt;

    long exponent = 0;
    if (shown.fixed) {
        // "123.45", "0.00012", "100.0": a fraction always, no redundant zeros beyond ".0"
        if (dot == std::string_view::npos) return std::nullopt;
        if (integer.size() > 1 && integer.front() == '0') return std::nullopt;
        if (fraction.size() > 1 && fraction.back() == '0') return std::nullopt;
    } else {
        // "1.2345e-05", "5e-324": one nonzero digit before the point, a signed exponent of
        // two digits, three when it needs them
        if (integer.size() != 1 || integer.front() == '0') return std::nullopt;
        if (dot != std::string_view::npos && fraction.back() == '0') return std::nullopt;
        const std::string_view exponent_part = text.substr(e + 1);
        if (exponent_part.size() < 3 || (exponent_part[0] != '+' && exponent_part[0] != '-')) return std::nullopt;
        const std::string_view exponent_digits = exponent_part.substr(1);
        if (!all_digits(exponent_digits) || exponent_digits.size() > 3 ||
            (exponent_digits.size() == 3 && exponent_digits.front() == '0')) {
            return std::nullopt;
        }
        exponent = std::stol(std::string(exponent_digits));
        if (exponent_part[0] == '-') exponent = -exponent;
    }

    std::string digits = std::string(integer) + std::string(fraction);
    long point = static_cast<long>(integer.size()) + exponent;
    const auto first = digits.find_first_not_of('0');
    if (first == std::string::npos) return shown;
    digits.erase(0, first);
    point -= static_cast<long>(first);
    digits.erase(digits.find_last_not_of('0') + 1);
    shown.value = {digits, point};
    return shown;
}

class format_number_exactness : public ::testing::Test {
  protected:
    void TearDown() override { log.report_unshown(); }

    // The text of `number` must read back to it (with parse_number and with MPFR), no text
    // with one digit fewer may read back, and no other text with as many digits that reads
    // back may be strictly nearer to it.
    void expect_shortest_nearest(double number) {
        const auto text = format_number(number);
        const std::string_view shown_text = text;
        const std::string subject = hex(number) + " shown as \"" + std::string(shown_text) + "\"";
        const auto shown = read_shown_text(shown_text);
        if (!shown) {
            log.add(subject + " is in neither notation");
            return;
        }

        const auto parsed = parse_number(shown_text);
        if (!parsed || !same_bits(*parsed, number)) {
            log.add(subject + " reads back as " + (parsed ? hex(*parsed) : "nothing"));
        }
        if (const double by_mpfr = mpfr_nearest_double(shown_text); !same_bits(by_mpfr, number)) {
            log.add(subject + " reads back through MPFR as " + hex(by_mpfr));
        }
        if (shown->negative != std::signbit(number)) log.add(subject + " has the wrong sign");
        if (number == 0.0 || shown->value.digits.empty()) {
            if (number != 0.0 || !shown->value.digits.empty()) log.add(subject + " confuses zero");
            return;
        }
        // Fixed notation exactly for shown values from 0.0001 up to below 1e16.
        const long point = shown->value.point;
        if (shown->fixed != (point >= -3 && point <= 16)) log.add(subject + " is in the wrong notation");
        if (shown->value.digits.size() > 17) {
            log.add(subject + " has more than 17 digits");
            return;
        }

        // The shown value is a x 10^k with n digits in a.
        const auto n = static_cast<long>(shown->value.digits.size());
        const std::uint64_t a = std::stoull(shown->value.digits);
        const long k = point - n;
        const double magnitude = std::fabs(number);
        const auto reads_back = [magnitude](std::uint64_t digits, long exponent) {
            return same_bits(mpfr_nearest_double(std::to_string(digits) + "e" + std::to_string(exponent)), magnitude);
        };

        // Shortest: the n-1 digit texts on either side of the shown one are the nearest of
        // their length; if neither reads back, none of that length (or shorter) does.
        if (n >= 2) {
            for (const std::uint64_t shorter : {a / 10, a / 10 + 1}) {
                if (reads_back(shorter, k + 1)) {
                    log.add(subject + " is not the shortest: " + std::to_string(shorter) + "e" + std::to_string(k + 1) +
                            " reads back too");
                }
            }
        }

        // Nearest: a neighbour with n digits that reads back must not lie strictly nearer,
        // that is, the number must not lie beyond the midpoint towards it. Below a lone 1
        // the neighbour with n digits is 9 at the next place down.
        big_float exact(53);
        mpfr_set_d(exact.get(), magnitude, MPFR_RNDN);
        const auto expect_not_nearer = [&](std::uint64_t neighbour, long neighbour_exponent,
                                           std::uint64_t midpoint, long midpoint_exponent, int nearer_side) {
            if (!reads_back(neighbour, neighbour_exponent)) return;
            const std::string midpoint_text = std::to_string(midpoint) + "e" + std::to_string(midpoint_exponent);
            if (compare_exactly(midpoint_text, exact.get()) == -nearer_side) {
                log.add(subject + " is not the nearest: " + std::to_string(neighbour) + "e" +
                        std::to_string(neighbour_exponent) + " reads back and is nearer");
            }
        };
        expect_not_nearer(a + 1, k, (2 * a + 1) * 5, k - 1, +1);
        if (a == 1) {
            expect_not_nearer(9, k - 1, 95, k - 2, -1);
        } else {
            expect_not_nearer(a - 1, k, (2 * a - 1) * 5, k - 1, -1);
        }
    }

    random_engine rng;
    mismatch_log log;
};

TEST_F(format_number_exactness, every_power_of_two_and_of_ten_and_their_neighbours) {
    std::vector<double> numbers = {0.0, smallest_subnormal, 0x0.fffffffffffffp-1022, largest_finite, 1.0 / 3.0};
    for (int exponent = -1074; exponent <= 1023; ++exponent) numbers.push_back(std::ldexp(1.0, exponent));
    for (int exponent = -323; exponent <= 308; ++exponent) {
        const double power = mpfr_nearest_double("1e" + std::to_string(exponent));
        numbers.insert(numbers.end(), {power, std::nextafter(power, 0.0), std::nextafter(power, inf)});
    }
    for (const double number : numbers) {
        expect_shortest_nearest(number);
        expect_shortest_nearest(-number);
    }
}

TEST_F(format_number_exactness, random_values_of_all_exponents) {
    rng.seed(0x6a09e667f3bcc908);
    for (int i = 0; i < cases(50000); ++i) {
        // Every other value is a uniformly random bit pattern: every exponent equally likely.
        std::uint64_t bits = rng();
        if (i % 2 == 0) bits = bits_of(random_magnitude(rng)) | (bits & (std::uint64_t{1} << 63));
        const double number = from_bits(bits);
        if (!std::isfinite(number)) continue;
        expect_shortest_nearest(number);
    }
}

}  // namespace
}  // namespace greatest
