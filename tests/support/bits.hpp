// A binary64 value as its bits, so that a comparison cannot let -0.0 pass for 0.0 or one
// NaN for another.
#pragma once

#include <bit>
#include <cstdint>

namespace greatest {

inline std::uint64_t bits_of(double value) { return std::bit_cast<std::uint64_t>(value); }
inline double from_bits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

}  // namespace greatest
