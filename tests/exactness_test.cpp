// Exactness of the two number formats, with MPFR's exact arithmetic as the reference.
//
// Entries: generated decimals of every length and shape, the halfway points between
// neighbouring binary64 values with their closest neighbours on either side, and dense
// samples around the underflow and overflow edges. Each must read as MPFR's correctly
// rounded value, bit for bit, and so must variants written in other scripts' digits or
// grouped with underscores.
//
// Texts: binary64 values from all over the range must show as digits that read back, that
// are the shortest to do so, and the nearest of those to the value.
//
// Seeds are fixed. With GREATEST_LONG_TESTS the random case counts grow by case_scale.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "mpfr_support.hpp"
#include "number_text.hpp"
#include "printable.hpp"
#include "unicode_digits.hpp"

#ifndef GREATEST_LONG_TESTS
#define GREATEST_LONG_TESTS 0
#endif

namespace greatest {
namespace {

constexpr int case_scale = GREATEST_LONG_TESTS ? 50 : 1;
constexpr int cases(int default_count) { return default_count * case_scale; }

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double largest_finite = 0x1.fffffffffffffp+1023;
constexpr double smallest_subnormal = 0x1p-1074;

std::uint64_t bits_of(double value) { return std::bit_cast<std::uint64_t>(value); }
double from_bits(std::uint64_t bits) { return std::bit_cast<double>(bits); }
bool same_bits(double a, double b) { return bits_of(a) == bits_of(b); }

std::string hex(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%a", value);
    return text;
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// An entry as it can be read in a failure message: bytes outside printable ASCII escaped,
// the middle of a long one left out.
std::string shortened(std::string_view entry) {
    constexpr std::size_t head = 80;
    constexpr std::size_t tail = 30;
    std::string out;
    const auto put = [&out](std::string_view part) { out += printable(part); };
    if (entry.size() <= head + tail + 20) {
        put(entry);
    } else {
        put(entry.substr(0, head));
        out += "...";
        put(entry.substr(entry.size() - tail));
        out += " (" + std::to_string(entry.size()) + " bytes)";
    }
    return out;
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

bool has_nonzero_digit(std::string_view ascii_decimal) {
    const std::string_view mantissa = ascii_decimal.substr(0, ascii_decimal.find_first_of("eE"));
    return mantissa.find_first_of("123456789") != std::string_view::npos;
}

// mpfr_strtofr (4.2.0) saturates an exponent beyond the range of long, then subtracts the
// count of zeros after the point, which wraps "0.01e-99999999999999999999" round to
// infinity. Any exponent of 10^18 or more gives zero or infinity for all entries shorter
// than 10^17 digits, so it is replaced by 10^18, which MPFR reads right.
std::string with_exponent_in_reach(std::string_view ascii_decimal) {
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
double mpfr_nearest_double(std::string_view ascii_decimal) {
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

std::string scientific_text(const decimal& value) {
    if (value.digits.empty()) return "0";
    return "0." + value.digits + "e" + std::to_string(value.point);
}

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

// ---------------------------------------------------------------------------------------
// Random entries

using random_engine = std::mt19937_64;

std::int64_t pick(random_engine& rng, std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(rng);
}
std::size_t pick_size(random_engine& rng, std::size_t low, std::size_t high) {
    return std::uniform_int_distribution<std::size_t>(low, high)(rng);
}
bool one_in(random_engine& rng, std::int64_t n) { return pick(rng, 0, n - 1) == 0; }
char random_digit(random_engine& rng) { return static_cast<char>('0' + pick(rng, 0, 9)); }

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

// Significant digits, the first nonzero. Some are long runs of 0 or 9 with a few other
// digits: those sit close to values with few digits, where rounding errors show.
std::string random_digits(random_engine& rng, std::size_t count) {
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

void append_utf8(std::string& out, char32_t c) {
    const auto byte = [](char32_t bits) { return static_cast<char>(static_cast<unsigned char>(bits)); };
    if (c < 0x80) {
        out += byte(c);
    } else if (c < 0x800) {
        out += byte(0xC0 | (c >> 6));
        out += byte(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += byte(0xE0 | (c >> 12));
        out += byte(0x80 | ((c >> 6) & 0x3F));
        out += byte(0x80 | (c & 0x3F));
    } else {
        out += byte(0xF0 | (c >> 18));
        out += byte(0x80 | ((c >> 12) & 0x3F));
        out += byte(0x80 | ((c >> 6) & 0x3F));
        out += byte(0x80 | (c & 0x3F));
    }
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

// A positive finite binary64 value. All exponents are equally likely in the first case;
// the others weigh the subnormals, the two ends of the normal range, values with few
// significant bits (powers of two among them) and the nearest values of short decimals.
double random_magnitude(random_engine& rng) {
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
            log.add("entry \"" + shortened(entry) + "\" rejected, expected " + hex(expected));
        } else if (!same_bits(*got, expected)) {
            log.add("entry \"" + shortened(entry) + "\" read as " + hex(*got) + ", expected " + hex(expected));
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
                log.add("MPFR reads the " + std::string(where) + " \"" + shortened(entry) + "\" as " + hex(expected) +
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
        if (!same_bits(expected, reasoned)) log.add("MPFR reads \"" + shortened(entry) + "\" as " + hex(expected));
        expect_reads_as(entry, expected);
        for (std::size_t split = 0; split <= entry.size(); ++split) {
            entry_reader reader;
            reader.read(std::string_view(entry).substr(0, split));
            reader.read(std::string_view(entry).substr(split));
            const auto got = reader.finish();
            if (!got || !same_bits(*got, expected)) {
                log.add("\"" + shortened(entry) + "\" split at " + std::to_string(split) + " read as " +
                        (got ? hex(*got) : "rejected") + ", expected " + hex(expected));
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Showing numbers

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
        const formatted_number text = format_number(number);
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
