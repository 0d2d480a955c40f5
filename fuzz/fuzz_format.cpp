// Arbitrary 8-byte patterns as binary64 values (a shorter input ends in zero bytes): format_number's text must read back to
// the same bits, keep to its characters and length, be laid out as the position of its
// decimal point calls for, and have digits that are as short as possible (nearest among
// the shortest), the last two checked against MPFR; and its digits must be those of
// std::to_chars, whose shortest digits are an independent second opinion.
#include <mpfr.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "mpfr_support.hpp"
#include "number_text.hpp"

namespace greatest::fuzz {
namespace {

// Significant digits d1...dn (no trailing zeros) and point P: the value 0.d1...dn x 10^P.
struct decimal_digits {
    std::string digits;
    long point = 0;
};

// The value's digits rounded to `count` significant digits in the direction `rounding`.
decimal_digits rounded_digits(double magnitude, std::size_t count, mpfr_rnd_t rounding) {
    big_float exact(53);
    mpfr_set_d(exact.get(), magnitude, MPFR_RNDN);
    mpfr_exp_t exponent = 0;
    char* text = mpfr_get_str(nullptr, &exponent, 10, count, exact.get(), rounding);
    decimal_digits result{text, static_cast<long>(exponent)};
    mpfr_free_str(text);
    result.digits.erase(result.digits.find_last_not_of('0') + 1);
    return result;
}

// The binary64 nearest to 0.digits x 10^point, ties to even, gradual underflow included.
double nearest_double(const decimal_digits& d) {
    const std::string text = "0." + d.digits + "e" + std::to_string(d.point);
    const binary64_exponent_range range;
    big_float value(53);
    // mpfr_strtofr, not mpfr_set_str: subnormalize needs the direction of the first rounding.
    int ternary = mpfr_strtofr(value.get(), text.c_str(), nullptr, 10, MPFR_RNDN);
    ternary = mpfr_check_range(value.get(), ternary, MPFR_RNDN);
    mpfr_subnormalize(value.get(), ternary, MPFR_RNDN);
    return mpfr_get_d(value.get(), MPFR_RNDN);
}

// The text that the layout rules give for `d` (of a nonzero or zero magnitude).
std::string laid_out(bool negative, const decimal_digits& d) {
    std::string text = negative ? "-" : "";
    const long n = static_cast<long>(d.digits.size());
    const long p = d.point;
    if (p > 16 || p <= -4) {
        text += d.digits[0];
        if (n > 1) text += "." + d.digits.substr(1);
        const long e = p - 1;
        text += e < 0 ? "e-" : "e+";
        const std::string magnitude = std::to_string(std::labs(e));
        return text + (magnitude.size() < 2 ? "0" : "") + magnitude;
    }
    if (p <= 0) return text + "0." + std::string(static_cast<std::size_t>(-p), '0') + d.digits;
    if (p < n) {
        return text + d.digits.substr(0, static_cast<std::size_t>(p)) + "." + d.digits.substr(static_cast<std::size_t>(p));
    }
    return text + d.digits + std::string(static_cast<std::size_t>(p - n), '0') + ".0";
}

// The shortest digits of std::to_chars (its exponent form, d[.ddd]e±XX).
decimal_digits to_chars_digits(double value) {
    char buffer[64];
    const char* const end = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific).ptr;
    const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    const std::size_t e = text.find('e');
    decimal_digits d;
    for (const char c : text.substr(0, e)) {
        if (c != '.') d.digits += c;
    }
    d.digits.erase(std::max<std::size_t>(1, d.digits.find_last_not_of('0') + 1));
    d.point = d.digits == "0" ? 1 : 1 + std::strtol(std::string(text.substr(e + 1)).c_str(), nullptr, 10);
    return d;
}

// Reads digits and point back out of a text laid out as above; false when it is none.
bool read_layout(std::string_view text, decimal_digits& d) {
    if (!text.empty() && text.front() == '-') text.remove_prefix(1);
    const auto e = text.find('e');
    const std::string_view mantissa = text.substr(0, e);
    const auto dot = mantissa.find('.');
    std::string all_digits;
    for (const char c : mantissa) {
        if (c >= '0' && c <= '9') all_digits += c;
    }
    long point = static_cast<long>(dot == std::string_view::npos ? mantissa.size() : dot);
    if (e != std::string_view::npos) point = 1 + std::strtol(std::string(text.substr(e + 1)).c_str(), nullptr, 10);
    const auto first = all_digits.find_first_not_of('0');
    if (first == std::string::npos) {
        d = {"0", 1};
        return true;
    }
    d.point = point - static_cast<long>(first);
    d.digits = all_digits.substr(first);
    d.digits.erase(d.digits.find_last_not_of('0') + 1);
    return true;
}

void check_finite(double value, std::string_view text, std::string_view input) {
    const std::string shown_value = "value: " + hex_bits(value) + "\n  text:  \"" + std::string(text) + "\"";
    if (text.find_first_not_of("0123456789-+.e") != std::string_view::npos) {
        fail("format_number used a character outside digits, -, +, . and e", input, shown_value);
    }
    const decimal_digits standard = to_chars_digits(value);
    if (laid_out(std::signbit(value), standard) != text) {
        fail("format_number's digits differ from std::to_chars's", input,
             shown_value + "\n  to_chars: \"" + laid_out(std::signbit(value), standard) + "\"");
    }
    decimal_digits d;
    read_layout(text, d);
    const double magnitude = std::fabs(value);
    if (magnitude == 0.0) {
        if (text != (std::signbit(value) ? "-0.0" : "0.0")) fail("zero is not written 0.0", input, shown_value);
        return;
    }
    if (laid_out(std::signbit(value), d) != text) {
        fail("format_number's layout does not match the digits' decimal point", input,
             shown_value + "\n  expected: \"" + laid_out(std::signbit(value), d) + "\"");
    }
    if (nearest_double(d) != magnitude) fail("the digits do not read back exactly (MPFR)", input, shown_value);

    // If any string of n-1 digits read back, one of the two nearest to the value would.
    const std::size_t n = d.digits.size();
    if (n > 1) {
        for (const mpfr_rnd_t direction : {MPFR_RNDD, MPFR_RNDU}) {
            const decimal_digits shorter = rounded_digits(magnitude, n - 1, direction);
            if (nearest_double(shorter) == magnitude) {
                fail("a shorter digit string reads back too", input, shown_value + "\n  shorter: " + shorter.digits + " point " + std::to_string(shorter.point));
            }
        }
    }
    // Of the n-digit strings that read back, the nearest to the value.
    const decimal_digits nearest = rounded_digits(magnitude, n, MPFR_RNDN);
    if (nearest_double(nearest) == magnitude && (nearest.digits != d.digits || nearest.point != d.point)) {
        fail("the digits are not the nearest of the shortest", input, shown_value + "\n  nearest: " + nearest.digits + " point " + std::to_string(nearest.point));
    }
}

}  // namespace
}  // namespace greatest::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace greatest::fuzz;
    if (size > sizeof(double)) return -1;  // keeps longer inputs out of the corpus
    unsigned char bytes[sizeof(double)] = {};  // shorter ones end in zero bytes
    std::memcpy(bytes, data, size);
    double value;
    std::memcpy(&value, bytes, sizeof value);
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const greatest::formatted_number formatted = greatest::format_number(value);
    const std::string_view text = formatted;
    if (text.size() > greatest::max_number_text) fail("format_number's text is too long", input, std::string(text));

    const auto read_back = greatest::parse_number(text);
    if (!read_back) fail("format_number's text does not parse", input, std::string(text));
    if (std::isnan(value)) {
        if (text != "nan" || !std::isnan(*read_back)) fail("a NaN is not written nan", input, std::string(text));
        return 0;
    }
    if (bits_of(*read_back) != bits_of(value)) {
        fail("format_number's text reads back to another value", input,
             std::string(text) + " reads back as " + hex_bits(*read_back) + ", not " + hex_bits(value));
    }
    if (std::isinf(value)) {
        if (text != (value > 0 ? "inf" : "-inf")) fail("an infinity is not written inf or -inf", input, std::string(text));
        return 0;
    }
    check_finite(value, text, input);
    return 0;
}
