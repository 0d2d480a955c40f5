// UTF-16 code units and bytes to UTF-8, and the console's Ctrl+Z at the start of a line.

#include "utf16_decoder.hpp"

namespace greatest {
namespace {

// bytes_fitting is max_bytes turned round: the most that fits, and no more.
static_assert(utf16_byte_decoder::max_bytes(utf16_byte_decoder::bytes_fitting(4096)) <= 4096);
// With 4096 bytes of room, bytes_fitting gives 2 * (4090 / 3) = 2726 bytes, for which max_bytes is
// 4095; one more code unit, 2728 bytes, would need 4098.
static_assert(utf16_byte_decoder::max_bytes(utf16_byte_decoder::bytes_fitting(4096) + 2) > 4096);

constexpr bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

constexpr char32_t ctrl_z = 0x1A;

// Writes one to four bytes and returns how many; `out` must have the room, as nothing here checks
// it. A lone surrogate is not refused: 0xD800 takes the three-byte branch and becomes ED A0 80.
std::size_t encode_utf8(char32_t code_point, char* out) {
    const auto byte = [](char32_t bits) { return static_cast<char>(static_cast<unsigned char>(bits)); };
    if (code_point < 0x80) {
        out[0] = byte(code_point);
        return 1;
    }
    if (code_point < 0x800) {
        out[0] = byte(0xC0 | (code_point >> 6));
        out[1] = byte(0x80 | (code_point & 0x3F));
        return 2;
    }
    if (code_point < 0x10000) {
        out[0] = byte(0xE0 | (code_point >> 12));
        out[1] = byte(0x80 | ((code_point >> 6) & 0x3F));
        out[2] = byte(0x80 | (code_point & 0x3F));
        return 3;
    }
    out[0] = byte(0xF0 | (code_point >> 18));
    out[1] = byte(0x80 | ((code_point >> 12) & 0x3F));
    out[2] = byte(0x80 | ((code_point >> 6) & 0x3F));
    out[3] = byte(0x80 | (code_point & 0x3F));
    return 4;
}

}  // namespace

// A unit adds at most three bytes, and a high surrogate held from the previous call three more,
// which is the bound max_bytes gives.
std::size_t utf16_decoder::decode(std::u16string_view units, char* out) {
    std::size_t size = 0;
    for (const char16_t unit : units) {
        if (pending_high_ != 0) {
            const char16_t high = pending_high_;
            // Cleared before the test, so that `unit` can itself be held below when it is another
            // high surrogate.
            pending_high_ = 0;
            if (is_low_surrogate(unit)) {
                // D83D then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as four
                // bytes.
                size += encode_utf8(0x10000 + ((char32_t{high} - 0xD800) << 10) + (char32_t{unit} - 0xDC00), out + size);
                continue;
            }
            // The held surrogate has no partner: it is written alone, and `unit` still goes
            // through the test below.
            size += encode_utf8(high, out + size);
        }
        if (is_high_surrogate(unit)) {
            pending_high_ = unit;
        } else {
            size += encode_utf8(unit, out + size);
        }
    }
    return size;
}

std::size_t utf16_decoder::finish(char* out) {
    if (pending_high_ == 0) return 0;
    const std::size_t size = encode_utf8(pending_high_, out);
    pending_high_ = 0;
    return size;
}

char16_t utf16_byte_decoder::unit_from(unsigned char first, unsigned char second) const {
    // The bytes 41 00 are 0x0041 in little-endian order and 0x4100 in big-endian order.
    return order_ == byte_order::little_endian ? static_cast<char16_t>(first | second << 8)
                                               : static_cast<char16_t>(first << 8 | second);
}

std::size_t utf16_byte_decoder::decode(std::string_view bytes, char* out) {
    std::size_t size = 0;
    std::size_t next = 0;
    // -1 marks no held byte, since 0 is a byte like any other. An empty piece leaves the held byte
    // waiting.
    if (pending_byte_ >= 0 && !bytes.empty()) {
        const char16_t unit = unit_from(static_cast<unsigned char>(pending_byte_), static_cast<unsigned char>(bytes[0]));
        size += units_.decode(std::u16string_view(&unit, 1), out);
        pending_byte_ = -1;
        next = 1;
    }
    // Decoded in small batches of whole code units: no buffer as large as the input.
    char16_t batch[256];
    // `next` never passes bytes.size(), so the unsigned subtraction cannot wrap.
    while (bytes.size() - next >= 2) {
        std::size_t count = 0;
        for (; count < std::size(batch) && bytes.size() - next >= 2; ++count, next += 2) {
            batch[count] = unit_from(static_cast<unsigned char>(bytes[next]), static_cast<unsigned char>(bytes[next + 1]));
        }
        size += units_.decode(std::u16string_view(batch, count), out + size);
    }
    if (next < bytes.size()) pending_byte_ = static_cast<unsigned char>(bytes[next]);
    return size;
}

std::size_t utf16_byte_decoder::finish(char* out) {
    // The held surrogate goes first, because its bytes came before the odd one. Together they take
    // at most four bytes.
    std::size_t size = units_.finish(out);
    if (pending_byte_ >= 0) {
        out[size++] = '\xFF';  // never part of valid UTF-8
        pending_byte_ = -1;
    }
    return size;
}

console_input_decoder::result console_input_decoder::decode(std::u16string_view units, char* out) {
    std::size_t kept = 0;
    bool ended = false;
    for (; kept < units.size(); ++kept) {
        // The flag outlives the call, so a line split between reads is not mistaken for a new one;
        // Ctrl+Z further along a line is decoded as text.
        if (at_line_start_ && units[kept] == ctrl_z) {
            ended = true;
            break;
        }
        at_line_start_ = units[kept] == u'\n' || units[kept] == u'\r';
    }
    // The Ctrl+Z and whatever follows it in `units` are dropped.
    std::size_t size = text_.decode(units.substr(0, kept), out);
    if (ended) size += text_.finish(out + size);
    return {size, ended};
}

}  // namespace greatest
