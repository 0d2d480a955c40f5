// Entries read exactly, with MPFR's exact arithmetic as the reference: generated decimals
// of every length and shape, the halfway points between neighbouring binary64 values with
// their closest neighbours on either side, and dense samples around the underflow and
// overflow edges. Each must read as MPFR's correctly rounded value, bit for bit, and so
// must variants written in other scripts' digits or grouped with underscores.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "exactness_support.hpp"
#include "mpfr_support.hpp"
#include "number_text.hpp"
#include "unicode_digits.hpp"
#include "unicode_text.hpp"

namespace greatest {
namespace {

// Every value these tests build has at most 75 significant bits and a binary exponent of at
// least -1100, so at most about 790 significant decimal digits; exact_decimal checks that
// it got all of them.
constexpr std::size_t exact_digit_count = 1200;

// The exact decimal expansion of |x|.
decimal exact_decimal(mpfr_srcptr x) {
    mpfr_exp_t exponent = 0;
    char* const text = mpfr_get_str(nullptr, &exponent, 10, exact_digit_count, x, MPFR_RNDN);
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '-') digits.remove_prefix(1);
    decimal result;
    if (const auto last = digits.find_last_not_of('0'); last != std::string_view::npos) {
        result.digits = std::string(digits.substr(0, last + 1));
        result.point = exponent;
    }
    mpfr_free_str(text);

    // A decimal is x exactly when reading it at x's precision needs no rounding and gives |x|.
    big_float back(mpfr_get_prec(x));
    const std::string written = scientific_text(result);
    const int ternary = mpfr_strtofr(back.get(), written.c_str(), nullptr, 10, MPFR_RNDN);
    if (ternary != 0 || mpfr_cmpabs(back.get(), x) != 0) {
        ADD_FAILURE() << "decimal expansion not exact: " << shortened(written);
    }
    return result;
}

// ---------------------------------------------------------------------------------------
// Random entries

// Mostly lengths people type or programs print, sometimes hundreds of digits (past the
// most any binary64 value or halfway point needs), rarely thousands.
std::size_t random_digit_count(random_engine& rng) {
    const auto roll = pick(rng, 0, 999);
    if (roll < 600) return pick_size(rng, 1, 19);
    if (roll < 850) return pick_size(rng, 20, 40);
    if (roll < 980) return pick_size(rng, 41, 800);
    if (roll < 997) return pick_size(rng, 801, 2000);
    return pick_size(rng, 2001, 6000);
}

// Redundant zeros to write: mostly none, sometimes a few, rarely hundreds (more than
// entries that are converted as they stand may have).
std::size_t redundant_zero_count(random_engine& rng) {
    const auto roll = pick(rng, 0, 99);
    if (roll < 70) return 0;
    if (roll < 95) return pick_size(rng, 1, 3);
    return pick_size(rng, 100, 1200);
}

std::string exponent_text(long exponent, random_engine& rng) {
    std::string text(1, one_in(rng, 3) ? 'E' : 'e');
    if (exponent < 0) {
        text += '-';
    } else if (one_in(rng, 3)) {
        text += '+';
    }
    text.append(redundant_zero_count(rng), '0');
    text += std::to_string(exponent < 0 ? -exponent : exponent);
    return text;
}

struct written_mantissa {
    std::string text;  // sign, digits and point
    long exponent;     // what the exponent must be for the text to have the decimal's value
};

// Writes the digits of 0.d1...dn x 10^point with the point anywhere: before, inside or
// after them, far out with zeros between, or in the middle of redundant zeros.
written_mantissa write_mantissa(const decimal& value, bool negative, random_engine& rng) {
    written_mantissa written{negative ? "-" : one_in(rng, 5) ? "+" : "", 0};
    const auto count = static_cast<long>(value.digits.size());
    long split;  // how many digit places go before the point
    switch (pick(rng, 0, 3)) {
        case 0: split = 1; break;            // 1.2345e-300
        case 1: split = value.point; break;  // the plain decimal, maybe hundreds of zeros long
        case 2: split = 0; break;            // .12345e-299
        default: split = pick(rng, -30, count + 30); break;
    }
    std::string integer(redundant_zero_count(rng), '0');
    std::string fraction;
    if (split > 0) {
        const long taken = std::min(split, count);
        integer.append(value.digits, 0, static_cast<std::size_t>(taken));
        integer.append(static_cast<std::size_t>(split - taken), '0');
        fraction.append(value.digits, static_cast<std::size_t>(taken));
    } else {
        fraction.append(static_cast<std::size_t>(-split), '0');
        fraction += value.digits;
    }
    fraction.append(redundant_zero_count(rng), '0');
    if (integer.empty() && fraction.empty()) integer = "0";

    written.text += integer;
    if (!fraction.empty()) {
        written.text += '.';
        written.text += fraction;
    } else if (one_in(rng, 4)) {
        written.text += '.';
    }
    written.exponent = value.point - split;
    return written;
}

std::string write_entry(const decimal& value, bool negative, random_engine& rng) {
    written_mantissa written = write_mantissa(value, negative, rng);
    if (written.exponent != 0 || one_in(rng, 4)) written.text += exponent_text(written.exponent, rng);
    return written.text;
}

// An exponent of 19 to 60 digits: nothing but zero or infinity can come of it.
std::string huge_exponent_text(random_engine& rng) {
    std::string text = one_in(rng, 2) ? "e-" : "e";
    text.append(redundant_zero_count(rng), '0');
    text += random_digits(rng, pick_size(rng, 19, 60));
    return text;
}

// The same entry with its digits in one other script, or each digit in a script of its
// own, or with underscores between digits, or both; sometimes within white space.
std::string variant_of(std::string_view ascii_entry, random_engine& rng) {
    const auto kind = pick(rng, 0, 3);
    const bool other_scripts = kind != 2;
    const bool mixed_scripts = kind == 1;
    const bool underscores = kind >= 2;
    const auto any_run = [&rng] { return digit_run_starts[pick_size(rng, 0, digit_run_starts.size() - 1)]; };
    const char32_t one_script = digit_run_starts[pick_size(rng, 1, digit_run_starts.size() - 1)];
    const bool wrapped = one_in(rng, 4);

    std::string out = wrapped ? " \u3000" : "";
    for (std::size_t i = 0; i < ascii_entry.size(); ++i) {
        const char c = ascii_entry[i];
        if (underscores && i > 0 && is_ascii_digit(ascii_entry[i - 1]) && is_ascii_digit(c) && one_in(rng, 3)) {
            out += '_';
        }
        if (other_scripts && is_ascii_digit(c)) {
            append_utf8(out, (mixed_scripts ? any_run() : one_script) + static_cast<char32_t>(c - '0'));
        } else {
            out += c;
        }
    }
    if (wrapped) out += "\u00A0\t";
    return out;
}

// The digit string one unit in its last place larger; all nines carry into a new digit.
decimal plus_one_unit(decimal value) {
    auto i = value.digits.size();
    while (i > 0 && value.digits[i - 1] == '9') value.digits[--i] = '0';
    if (i == 0) {
        value.digits.insert(0, 1, '1');
        ++value.point;
    } else {
        ++value.digits[i - 1];
    }
    return value;
}

// ---------------------------------------------------------------------------------------
// The reference itself

TEST(mpfr_reference, known_rows_at_the_edges_of_binary64) {
    struct row {
        std::string_view decimal;
        double nearest;
    };
    const row rows[] = {
        {"2.4703282292062327e-324", 0.0},
        {"2.4703282292062328e-324", smallest_subnormal},
        {"-2.4703282292062327e-324", -0.0},
        {"-2.4703282292062328e-324", -smallest_subnormal},
        {"1.7976931348623158e308", largest_finite},
        {"1.7976931348623159e308", inf},
        {"-1.7976931348623159e308", -inf},
        {"4.9406564584124654e-324", smallest_subnormal},
        {"7.4109846876186981e-324", smallest_subnormal},
        {"7.4109846876186982e-324", 2 * smallest_subnormal},
        {"2.2250738585072011e-308", 0x0.fffffffffffffp-1022},
        {"2.2250738585072012e-308", 0x1p-1022},
        {"9007199254740993", 0x1p53},
        {"9007199254740995", 0x1.0000000000002p53},
        {"0.1", 0x1.999999999999ap-4},
        {"1e23", 0x1.52d02c7e14af6p+76},
        {"-0", -0.0},
        {"0e999999999999999999999", 0.0},
        {"1e99999999999999999999", inf},
        {"1e-99999999999999999999", 0.0},
        {"0.000000000000000000000000000001e9223372036854775808", inf},
        {"0.01e-99999999999999999999", 0.0},
        {"-0.01e-9223372036854775808", -0.0},
        {"0.01e-000000000000000000000000000000000000000000000999999999999999999", 0.0},
        {"0.01e-0999999999999999999", 0.0},
    };
    for (const auto& [text, nearest] : rows) {
        EXPECT_PRED2(same_bits, mpfr_nearest_double(text), nearest) << text << " should be " << hex(nearest);
    }

    // The exact halfway points at both edges and between the first two subnormals, and
    // the decimals just above and below them: ties go to the even neighbour, which is zero
    // below the smallest subnormal and infinity above the largest finite value.
    struct halfway_row {
        long multiple;
        long exponent;  // the point is multiple x 2^exponent
        double below;
        double above;
        double nearest;
    };
    const halfway_row halfway_rows[] = {
        {1, -1075, 0.0, smallest_subnormal, 0.0},
        {3, -1075, smallest_subnormal, 2 * smallest_subnormal, 2 * smallest_subnormal},
        {(1L << 54) - 1, 970, largest_finite, inf, inf},
    };
    for (const auto& [multiple, exponent, below, above, nearest] : halfway_rows) {
        big_float halfway(64);
        mpfr_set_si_2exp(halfway.get(), multiple, exponent, MPFR_RNDN);
        const decimal exact = exact_decimal(halfway.get());
        decimal just_below = exact;
        --just_below.digits.back();
        just_below.digits += "999";
        decimal just_above = exact;
        just_above.digits += "001";
        EXPECT_PRED2(same_bits, mpfr_nearest_double(scientific_text(exact)), nearest) << scientific_text(exact);
        EXPECT_PRED2(same_bits, mpfr_nearest_double(scientific_text(just_below)), below) << scientific_text(just_below);
        EXPECT_PRED2(same_bits, mpfr_nearest_double(scientific_text(just_above)), above) << scientific_text(just_above);
    }
}

// ---------------------------------------------------------------------------------------
// Reading entries

class parse_number_exactness : public ::testing::Test {
  protected:
    void TearDown() override { log.report_unshown(); }

    // Reads an ASCII entry with MPFR and with parse_number and gives MPFR's value. Every
    // fifth entry is also read in a variant with other digits or underscores.
    double expect_like_mpfr(std::string_view entry) {
        const double expected = mpfr_nearest_double(entry);
        expect_reads_as(entry, expected);
        if (++entries_ % 5 == 0) expect_reads_as(variant_of(entry, rng), expected);
        return expected;
    }

    void expect_reads_as(std::string_view entry, double expected) {
        const auto got = parse_number(entry);
        if (!got) {
            log.add("entry " + shortened(entry) + " rejected, expected " + hex(expected));
        } else if (!same_bits(*got, expected)) {
            log.add("entry " + shortened(entry) + " read as " + hex(*got) + ", expected " + hex(expected));
        }
    }

    random_engine rng;
    mismatch_log log;

  private:
    long entries_ = 0;
};

TEST_F(parse_number_exactness, random_decimals_of_every_length_and_shape) {
    rng.seed(20240611);
    for (int i = 0; i < cases(40000); ++i) {
        const bool negative = one_in(rng, 3);
        decimal value;
        if (!one_in(rng, 50)) value = {random_digits(rng, random_digit_count(rng)), static_cast<long>(pick(rng, -400, 400))};
        if (one_in(rng, 30)) {
            expect_like_mpfr(write_mantissa(value, negative, rng).text + huge_exponent_text(rng));
        } else {
            expect_like_mpfr(write_entry(value, negative, rng));
        }
    }
}

// The hardest entries to round: exactly halfway between two neighbouring values, and the
// closest decimals above and below such a point, whose difference from it shows only after
// hundreds of digits.
TEST_F(parse_number_exactness, halfway_points_and_their_nearest_neighbours) {
    rng.seed(7'7102'2024);
    std::vector<double> lows = {0.0,
                                smallest_subnormal,
                                0x0.fffffffffffffp-1022,
                                0x1p-1022,
                                1.0,
                                0x1p53,
                                0x1.52d02c7e14af6p+76,  // 1e23 is the halfway point above it
                                std::nextafter(largest_finite, 0.0),
                                largest_finite};
    for (int i = 0; i < cases(4000); ++i) lows.push_back(random_magnitude(rng));

    for (const double low : lows) {
        const double high = std::nextafter(low, inf);
        big_float halfway(64);  // low + high needs at most 55 bits
        big_float high_exact(64);
        mpfr_set_d(halfway.get(), low, MPFR_RNDN);
        if (std::isinf(high)) {
            mpfr_set_ui_2exp(high_exact.get(), 1, 1024, MPFR_RNDN);
        } else {
            mpfr_set_d(high_exact.get(), high, MPFR_RNDN);
        }
        mpfr_add(halfway.get(), halfway.get(), high_exact.get(), MPFR_RNDN);
        mpfr_div_2ui(halfway.get(), halfway.get(), 1, MPFR_RNDN);

        const decimal exact = exact_decimal(halfway.get());
        // Just above: a 1 after some zeros. Just below: the last digit one less, then nines.
        // The change must come after the 25th significant digit to stay within a unit in
        // the last place (a few halfway points, such as 1e23, have only a few digits); some
        // of the tails reach past the 780th.
        const auto tail_length = [this, &exact] {
            const std::size_t length = one_in(rng, 10) ? pick_size(rng, 700, 1100) : pick_size(rng, 0, 40);
            return std::max(length, 25 - std::min<std::size_t>(exact.digits.size(), 25));
        };
        decimal above = exact;
        above.digits.append(tail_length(), '0');
        above.digits += '1';
        decimal below = exact;
        --below.digits.back();
        below.digits.append(tail_length() + 1, '9');

        struct row {
            const decimal& value;
            double reasoned;
            const char* where;
        };
        const row rows[] = {{exact, (bits_of(low) & 1) == 0 ? low : high, "halfway point"},
                            {above, high, "decimal just above the halfway point"},
                            {below, low, "decimal just below the halfway point"}};
        const bool negative = one_in(rng, 2);
        for (const auto& [value, reasoned, where] : rows) {
            const std::string entry = write_entry(value, negative, rng);
            const double expected = expect_like_mpfr(entry);
            // The reference must agree with what the position of the entry implies.
            const double signed_reasoned = negative ? -reasoned : reasoned;
            if (!same_bits(expected, signed_reasoned)) {
                log.add("MPFR reads the " + std::string(where) + " " + shortened(entry) + " as " + hex(expected) +
                        ", not " + hex(signed_reasoned));
            }
        }
    }
}

TEST_F(parse_number_exactness, dense_around_the_underflow_and_overflow_edges) {
    rng.seed(1075'1024);

    // Every prefix of the exact halfway points at both edges and at the first subnormals,
    // truncated (at or below the point) and one unit in the last place up (above it).
    for (const auto& [multiple, exponent] : {std::pair{1L, -1075L}, std::pair{3L, -1075L},
                                             std::pair{(1L << 54) - 1, 970L}}) {
        big_float halfway(64);
        mpfr_set_si_2exp(halfway.get(), multiple, exponent, MPFR_RNDN);
        const decimal exact = exact_decimal(halfway.get());
        for (std::size_t length = 1; length <= exact.digits.size(); ++length) {
            const decimal truncated{exact.digits.substr(0, length), exact.point};
            const bool negative = one_in(rng, 4);
            expect_like_mpfr(write_entry(truncated, negative, rng));
            expect_like_mpfr(write_entry(plus_one_unit(truncated), negative, rng));
        }
    }

    // Decimals within two units in the last place of values at the edges and anywhere among
    // the subnormals: the exact value of such a point, cut to a few digits, or to many.
    for (int i = 0; i < cases(20000); ++i) {
        double center;
        switch (pick(rng, 0, 4)) {
            case 0: center = static_cast<double>(pick(rng, 0, 4)) * smallest_subnormal; break;
            case 1: center = from_bits(static_cast<std::uint64_t>(pick(rng, 0, (std::int64_t{1} << 52) - 1))); break;
            case 2: center = from_bits(static_cast<std::uint64_t>((std::int64_t{1} << 52) + pick(rng, -4, 4))); break;
            default: center = from_bits(bits_of(largest_finite) - static_cast<std::uint64_t>(pick(rng, 0, 4))); break;
        }
        const double unit = center == largest_finite ? 0x1p971 : std::nextafter(center, inf) - center;
        big_float point(128);
        big_float offset(128);
        mpfr_set_d(point.get(), center, MPFR_RNDN);
        mpfr_set_d(offset.get(), unit, MPFR_RNDN);
        mpfr_mul_si(offset.get(), offset.get(), pick(rng, -(1L << 21), 1L << 21), MPFR_RNDN);
        mpfr_div_2ui(offset.get(), offset.get(), 20, MPFR_RNDN);
        mpfr_add(point.get(), point.get(), offset.get(), MPFR_RNDN);

        decimal near = exact_decimal(point.get());
        if (near.digits.empty()) continue;
        const std::size_t length =
            one_in(rng, 4) ? pick_size(rng, 1, near.digits.size()) : pick_size(rng, 1, std::min<std::size_t>(25, near.digits.size()));
        near.digits.resize(length);
        if (one_in(rng, 2)) near = plus_one_unit(near);
        expect_like_mpfr(write_entry(near, one_in(rng, 4), rng));
    }
}

// A subnormal halfway point has some 750 significant digits, and only its last ones tell
// it from its neighbours: read in two pieces split at every place, in the plain decimal
// form (hundreds of zeros first) and the scientific one, it must round as read whole.
TEST_F(parse_number_exactness, a_subnormal_halfway_point_split_at_every_piece_boundary) {
    big_float halfway(64);
    mpfr_set_si_2exp(halfway.get(), 3, -1075, MPFR_RNDN);  // between the first two subnormals
    const decimal exact = exact_decimal(halfway.get());
    decimal above = exact;
    above.digits += "0001";
    decimal below = exact;
    --below.digits.back();
    below.digits += "9999";
    const auto plain_text = [](const decimal& value) {
        return "0." + std::string(static_cast<std::size_t>(-value.point), '0') + value.digits;
    };
    const std::vector<std::pair<std::string, double>> rows = {
        {scientific_text(exact), 2 * smallest_subnormal},  // ties to even
        {plain_text(exact), 2 * smallest_subnormal},
        {scientific_text(above), 2 * smallest_subnormal},
        {plain_text(below), smallest_subnormal},
        {"-" + plain_text(above), -2 * smallest_subnormal},
    };
    for (const auto& [entry, reasoned] : rows) {
        const double expected = mpfr_nearest_double(entry);
        if (!same_bits(expected, reasoned)) log.add("MPFR reads " + shortened(entry) + " as " + hex(expected));
        expect_reads_as(entry, expected);
        for (std::size_t split = 0; split <= entry.size(); ++split) {
            entry_reader reader;
            reader.read(std::string_view(entry).substr(0, split));
            reader.read(std::string_view(entry).substr(split));
            const auto got = reader.finish();
            if (!got || !same_bits(*got, expected)) {
                log.add(shortened(entry) + " split at " + std::to_string(split) + " read as " +
                        (got ? hex(*got) : "rejected") + ", expected " + hex(expected));
            }
        }
    }
}

}  // namespace
}  // namespace greatest
