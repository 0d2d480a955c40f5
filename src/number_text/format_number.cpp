// Text form: the shortest digits come from std::to_chars; the layout around them is ours.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "number_layout.hpp"
#include "number_text.hpp"

namespace greatest {
namespace {

struct shortest_decimal {
    char digits[17];  // no binary64 value needs more than 17 significant digits
    std::size_t count;
    int point;  // the value is 0.digits x 10^point
};

// Shortest scientific output of to_chars is d[.ddd]e±XX with no trailing zeros, the
// nearest of the shortest candidates; zero comes out as "0e+00", which is digit 0 at P = 1.
shortest_decimal shortest_digits(double magnitude) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific).ptr;
    const char* const e = std::find(text, end, 'e');

    shortest_decimal decimal{};
    for (const char* p = text; p != e; ++p) {
        if (*p != '.') decimal.digits[decimal.count++] = *p;
    }
    int exponent = 0;
    std::from_chars(e[1] == '+' ? e + 2 : e + 1, end, exponent);
    decimal.point = exponent + 1;
    return decimal;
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

    const shortest_decimal decimal = shortest_digits(std::fabs(number));
    number_text text{};
    text.size = static_cast<unsigned char>(
        layout_number(std::signbit(number), std::string_view(decimal.digits, decimal.count), decimal.point, text.chars));
    return text;
}

}  // namespace greatest
