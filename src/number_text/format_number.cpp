// Text form: the shortest digits come from std::to_chars; the layout around them is ours.

#include <charconv>
#include <cmath>
#include <cstring>

#include "number_layout.hpp"
#include "number_text.hpp"

namespace greatest {
namespace {

// The shortest digits of a finite magnitude and its decimal point: the value is
// 0.digits x 10^point. The digits live in the caller's buffer.
struct shortest_decimal {
    std::string_view digits;
    int point;
};

// Shortest scientific output of to_chars is d[.ddd]e±XX or e±XXX with no trailing zeros,
// the nearest of the shortest candidates; zero comes out as "0e+00", which is digit 0 at
// P = 1. The exponent has two or three digits, so its 'e' is found from the end; the
// first digit moves next to the others, over the '.', rather than all being copied.
shortest_decimal shortest_digits(double magnitude, char (&text)[32]) {
    const char* const end = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific).ptr;
    const bool three_digit_exponent = end[-5] == 'e';
    const char* const e = three_digit_exponent ? end - 5 : end - 4;
    int exponent = (e[2] - '0') * 10 + (e[3] - '0');
    if (three_digit_exponent) exponent = exponent * 10 + (e[4] - '0');
    if (e[1] == '-') exponent = -exponent;

    const char* first = text;
    if (text[1] == '.') {
        text[1] = text[0];
        first = text + 1;
    }
    return {std::string_view(first, static_cast<std::size_t>(e - first)), exponent + 1};
}

number_text text_of(std::string_view word) {
    number_text text{};
    std::memcpy(text.chars, word.data(), word.size());
    text.size = static_cast<unsigned char>(word.size());
    return text;
}

}  // namespace

number_text format_number(double number) {
    if (std::isnan(number)) return text_of("nan");
    if (std::isinf(number)) return text_of(number < 0 ? "-inf" : "inf");

    char digits_text[32];
    const shortest_decimal decimal = shortest_digits(std::fabs(number), digits_text);
    number_text text{};
    text.size = static_cast<unsigned char>(layout_number(std::signbit(number), decimal.digits, decimal.point, text.chars));
    return text;
}

}  // namespace greatest
