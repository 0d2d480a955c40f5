// Internal to number_text: whether every processor of the target has SSE2 with 64-bit
// lanes (x86-64), for the steps that take 16 bytes at once. Each such step keeps a portable
// form beside it, by words, which the tests run too.
#pragma once

#if (defined(__SSE2__) && defined(__x86_64__)) || defined(_M_X64)
#define GREATEST_SSE2_BLOCKS 1
#include <emmintrin.h>
#else
#define GREATEST_SSE2_BLOCKS 0
#endif
