// Bytes made readable in a failure message.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace greatest {

// A printable copy of `bytes`: printable ASCII as it is, every other byte as \xHH.
inline std::string printable(std::string_view bytes) {
    std::string shown;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            shown += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(byte));
            shown += escaped;
        }
    }
    return shown;
}

}  // namespace greatest
