// Internal to number_text: what scaling by a power of ten of powers_of_ten.hpp takes, for
// both the shortest-digits search (format_number.cpp) and the reading of long decimals
// (exact_decimal.cpp): the 64 x 64 -> 128-bit product, and the power's binary exponent.
#pragma once

#include <cstdint>

namespace greatest {

struct uint128 {
    std::uint64_t high;
    std::uint64_t low;
};

inline uint128 multiply(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__)
    __extension__ using native_uint128 = unsigned __int128;  // GCC and Clang; MSVC takes the portable path
    const native_uint128 product = static_cast<native_uint128>(a) * b;
    return {static_cast<std::uint64_t>(product >> 64), static_cast<std::uint64_t>(product)};
#else
    const std::uint64_t a_low = a & 0xFFFFFFFF, a_high = a >> 32;
    const std::uint64_t b_low = b & 0xFFFFFFFF, b_high = b >> 32;
    const std::uint64_t low_low = a_low * b_low;
    const std::uint64_t high_low = a_high * b_low;
    const std::uint64_t low_high = a_low * b_high;
    const std::uint64_t middle = (low_low >> 32) + (high_low & 0xFFFFFFFF) + (low_high & 0xFFFFFFFF);
    return {a_high * b_high + (high_low >> 32) + (low_high >> 32) + (middle >> 32), (middle << 32) | (low_low & 0xFFFFFFFF)};
#endif
}

// floor(log2(10^e)) without logarithms; tools/powers_of_ten/generate.mjs checks it over
// every exponent of powers_of_ten.hpp.
constexpr int log2_pow10(int e) { return (e * 1741647) >> 19; }

}  // namespace greatest
