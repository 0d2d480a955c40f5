// UTF-16 turned into the UTF-8 that the rest of the program reads, a piece at a time.
//
// Windows hands console input over as UTF-16 code units, and Windows editors and shells
// often save redirected input as UTF-16 behind a byte-order mark. Both are decoded here,
// so that everything after the console layer sees UTF-8 only.
#pragma once

#include <cstddef>
#include <string_view>

namespace greatest {

// Code units to UTF-8. A surrogate pair split between two pieces is joined; an unpaired
// surrogate is kept as its own three-byte form, which is no valid UTF-8, so an entry that
// holds one is rejected rather than silently changed.
class utf16_decoder {
public:
    // The most bytes that `decode` writes for `units` code units.
    static constexpr std::size_t max_bytes(std::size_t units) { return 3 * units + 3; }

    std::size_t decode(std::u16string_view units, char* out);

    // Writes what is held back at the end of the text: a high surrogate with no partner.
    std::size_t finish(char* out);

private:
    char16_t pending_high_ = 0;
};

enum class byte_order { little_endian, big_endian };

// A stream of UTF-16 bytes to UTF-8: a code unit split between two reads is joined; an odd
// byte left at the end of the stream becomes an invalid byte.
class utf16_byte_decoder {
public:
    explicit utf16_byte_decoder(byte_order order) : order_(order) {}

    static constexpr std::size_t max_bytes(std::size_t bytes) { return utf16_decoder::max_bytes(bytes / 2 + 1); }

    // The most bytes, whole code units, that max_bytes lets decode into `room` bytes.
    static constexpr std::size_t bytes_fitting(std::size_t room) { return room < 6 ? 0 : 2 * ((room - 6) / 3); }

    std::size_t decode(std::string_view bytes, char* out);
    std::size_t finish(char* out);

private:
    char16_t unit_from(unsigned char first, unsigned char second) const;

    byte_order order_;
    int pending_byte_ = -1;  // the first byte of a code unit whose second byte is to come
    utf16_decoder units_;
};

// What a Windows console gives from its reads: UTF-16 lines, where a line that starts with
// Ctrl+Z is the end of input, as every console program there takes it.
class console_input_decoder {
public:
    static constexpr std::size_t max_bytes(std::size_t units) { return utf16_decoder::max_bytes(units); }

    struct result {
        std::size_t size;  // bytes written
        bool ended;        // the text was cut at an end of input
    };
    result decode(std::u16string_view units, char* out);

private:
    bool at_line_start_ = true;
    utf16_decoder text_;
};

}  // namespace greatest
