// What the fuzz targets share: how a failed check is reported, and the bits of a value.
#pragma once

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
}  // namespace greatest::fuzz
