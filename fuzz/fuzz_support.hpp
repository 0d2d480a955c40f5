// What the fuzz targets share: how a failed check is reported, and a value's bits shown.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bits.hpp"
#include "bytes.hpp"

namespace greatest::fuzz {

// From the tests' support, for the targets' entry points, which are outside any namespace.
using greatest::bits_of;
using greatest::escaped;

// Aborts with the input shown, so that libFuzzer keeps it as a crash.
[[noreturn]] inline void fail(std::string_view what, std::string_view input, std::string_view detail = {}) {
    std::fprintf(stderr, "\n%.*s\n  input:  %s\n", static_cast<int>(what.size()), what.data(), escaped(input).c_str());
    if (!detail.empty()) std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
    std::abort();
}

inline std::string hex_bits(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "0x%016llX (%a)", static_cast<unsigned long long>(bits_of(value)), value);
    return text;
}

}  // namespace greatest::fuzz
