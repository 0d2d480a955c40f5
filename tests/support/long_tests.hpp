// How many more random cases the long runs try (the GREATEST_LONG_TESTS option): seeds
// stay fixed, the counts grow.
#pragma once

#ifndef GREATEST_LONG_TESTS
#define GREATEST_LONG_TESTS 0
#endif

namespace greatest {

inline constexpr long long_test_scale = GREATEST_LONG_TESTS ? 50 : 1;

}  // namespace greatest
