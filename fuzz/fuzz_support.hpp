// What the fuzz targets share: how a failed check is reported, and MPFR arithmetic in
// binary64's range.
#pragma once

#include <mpfr.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace greatest::fuzz {

// The input as a C string literal would write it, so that it can be pasted into a test.
inline std::string escaped(std::string_view bytes) {
    std::string shown = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (c == '"' || c == '\\') {
            shown += '\\';
            shown += c;
        } else if (byte >= 0x20 && byte < 0x7F) {
            shown += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X\"\"", static_cast<unsigned>(byte));
            shown += hex;
        }
    }
    return shown + "\"";
}

// Aborts with the input shown, so that libFuzzer keeps it as a crash.
[[noreturn]] inline void fail(std::string_view what, std::string_view input, std::string_view detail = {}) {
    std::fprintf(stderr, "\n%.*s\n  input:  %s\n", static_cast<int>(what.size()), what.data(), escaped(input).c_str());
    if (!detail.empty()) std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
    std::abort();
}

inline std::uint64_t bits_of(double value) { return std::bit_cast<std::uint64_t>(value); }

inline std::string hex_bits(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "0x%016llX (%a)", static_cast<unsigned long long>(bits_of(value)), value);
    return text;
}

// MPFR's exponent range narrowed to binary64's while it lives: a significand in [0.5, 1)
// times 2^-1073 (the smallest subnormal) up to just below 2^1024. Together with
// mpfr_subnormalize, rounding then gives exactly the binary64 result, gradual underflow
// and overflow to infinity included.
class binary64_range {
  public:
    binary64_range() : emin_(mpfr_get_emin()), emax_(mpfr_get_emax()) {
        mpfr_set_emin(-1073);
        mpfr_set_emax(1024);
    }
    ~binary64_range() {
        mpfr_set_emin(emin_);
        mpfr_set_emax(emax_);
    }
    binary64_range(const binary64_range&) = delete;
    binary64_range& operator=(const binary64_range&) = delete;

  private:
    mpfr_exp_t emin_;
    mpfr_exp_t emax_;
};

}  // namespace greatest::fuzz
