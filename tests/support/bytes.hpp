// Bytes for tests: long texts made of one unit, and any bytes made readable in a failure
// message.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace greatest {

// `count` copies of `unit`, one after another.
inline std::string repeated(std::string_view unit, std::size_t count) {
    std::string text;
    text.reserve(unit.size() * count);
    for (std::size_t i = 0; i < count; ++i) text += unit;
    return text;
}

// `bytes` as a C++ string literal writes them, quotes included, so that a failing input
// can be pasted into a test: printable ASCII as it is, \n \r \t \" and \\, any other byte
// as \xHH (the literal closed and opened again where a hex digit follows, "\x01""2").
inline std::string escaped(std::string_view bytes) {
    const auto is_hex_digit = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    std::string shown = "\"";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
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
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(byte));
            shown += hex;
            if (i + 1 < bytes.size() && is_hex_digit(bytes[i + 1])) shown += "\"\"";
        }
    }
    return shown + "\"";
}

// The same for text of many lines: one literal a line, each on a line of its own.
inline std::string escaped_lines(std::string_view bytes) {
    std::string shown;
    for (;;) {
        const std::size_t end = bytes.find('\n');
        if (end == std::string_view::npos) return shown + escaped(bytes);
        shown += escaped(bytes.substr(0, end + 1)) + "\n";
        bytes.remove_prefix(end + 1);
        if (bytes.empty()) return shown;
    }
}

}  // namespace greatest
