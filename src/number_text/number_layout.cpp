#include "number_layout.hpp"

#include <cstring>

namespace greatest {
namespace {

char* put(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

char* put_zeros(char* out, int count) {
    for (; count > 0; --count) *out++ = '0';
    return out;
}

char* layout_fixed(std::string_view digits, int point, char* out) {
    const int count = static_cast<int>(digits.size());
    if (point <= 0) {
        out = put(out, "0.");
        out = put_zeros(out, -point);
        return put(out, digits);
    }
    if (point < count) {
        out = put(out, digits.substr(0, static_cast<std::size_t>(point)));
        *out++ = '.';
        return put(out, digits.substr(static_cast<std::size_t>(point)));
    }
    out = put(out, digits);
    out = put_zeros(out, point - count);
    return put(out, ".0");
}

char* layout_exponent(std::string_view digits, int point, char* out) {
    *out++ = digits[0];
    if (digits.size() > 1) {
        *out++ = '.';
        out = put(out, digits.substr(1));
    }
    const int exponent = point - 1;
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude >= 100) *out++ = static_cast<char>('0' + magnitude / 100);
    *out++ = static_cast<char>('0' + magnitude / 10 % 10);
    *out++ = static_cast<char>('0' + magnitude % 10);
    return out;
}

}  // namespace

std::size_t layout_number(bool negative, std::string_view digits, int point, char* out) {
    char* const begin = out;
    if (negative) *out++ = '-';
    out = use_fixed_notation(point) ? layout_fixed(digits, point, out) : layout_exponent(digits, point, out);
    return static_cast<std::size_t>(out - begin);
}

}  // namespace greatest
