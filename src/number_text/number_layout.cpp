#include "number_layout.hpp"

#include <algorithm>
#include <cstring>

namespace greatest {
namespace {

// The point is placed by moving everything after it one place on, as one block. Up to
// three zeros between "0." and the digits come from writing the digits after four zeros
// and starting the text at the right one of them: the same move then puts the point after
// the first zero.
std::size_t layout_fixed(const decimal_digits& decimal, char* out) {
    const int leading_zeros = std::max(0, 1 - decimal.point);  // 0 to 4
    std::memcpy(out, "0000", 4);
    std::memcpy(out + leading_zeros, decimal.digits, digit_room);
    const int count = decimal.count + leading_zeros;
    const int point = decimal.point + leading_zeros;  // 1 to 16
    std::memmove(out + point + 1, out + point, digit_room);
    out[point] = '.';
    // Digits after the count are zeros, so "5" at point 3 reads "500.0" up to the '.0'.
    return static_cast<std::size_t>(std::max(count, point + 1) + 1);
}

std::size_t layout_exponent(const decimal_digits& decimal, char* out) {
    out[0] = decimal.digits[0];
    out[1] = '.';
    std::memcpy(out + 2, decimal.digits + 1, significant_digits - 1);
    // A lone digit has no '.': the 'e' goes over it.
    const int end = decimal.count + 1 - static_cast<int>(decimal.count == 1);
    const int exponent = decimal.point - 1;
    const int magnitude = exponent < 0 ? -exponent : exponent;
    const int hundreds = static_cast<int>(magnitude >= 100);
    const char exponent_digits[3] = {static_cast<char>('0' + magnitude / 100),
                                     static_cast<char>('0' + magnitude / 10 % 10),
                                     static_cast<char>('0' + magnitude % 10)};
    out[end] = 'e';
    out[end + 1] = exponent < 0 ? '-' : '+';
    std::memcpy(out + end + 2, exponent_digits + 1 - hundreds, 2);
    out[end + 4] = exponent_digits[2];  // only kept when there are three
    return static_cast<std::size_t>(end + 4 + hundreds);
}

}  // namespace

std::size_t layout_number(bool negative, const decimal_digits& decimal, char* out) {
    out[0] = '-';
    char* const body = out + static_cast<int>(negative);
    const std::size_t size = use_fixed_notation(decimal.point) ? layout_fixed(decimal, body) : layout_exponent(decimal, body);
    return size + static_cast<std::size_t>(negative);
}

}  // namespace greatest
