// Internal to number_text: keeps a function out of its callers, where the cost of inlining
// it is measured and written beside it. MSVC spells it its own way (and would warn of the
// GNU attribute).
#pragma once

#if defined(_MSC_VER) && !defined(__clang__)
#define GREATEST_OUT_OF_LINE __declspec(noinline)
#else
#define GREATEST_OUT_OF_LINE [[gnu::noinline]]
#endif
