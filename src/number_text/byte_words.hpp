// Internal to number_text: tests on eight bytes at once, each of which holds for a word
// when it holds for each of its bytes.
#pragma once

#include <cstdint>
#include <cstring>

namespace greatest::byte_words {

inline std::uint64_t eight_bytes_at(const unsigned char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

constexpr std::uint64_t each_byte(unsigned char byte) { return 0x0101010101010101u * byte; }

// A byte 0x80 where `word` has a zero byte, and 0 elsewhere.
constexpr std::uint64_t zero_bytes(std::uint64_t word) {
    return ~(((word & each_byte(0x7F)) + each_byte(0x7F)) | word) & each_byte(0x80);
}

// A byte 0x80 where `word` has a byte below `bound` (at most 0x80), and 0 elsewhere.
constexpr std::uint64_t bytes_below(std::uint64_t word, unsigned char bound) {
    return ~(((word & each_byte(0x7F)) + each_byte(static_cast<unsigned char>(0x80 - bound))) | word) & each_byte(0x80);
}

// A byte 0x80 where `word` has an ASCII digit.
constexpr std::uint64_t digit_bytes(std::uint64_t word) { return bytes_below(word ^ each_byte('0'), 10); }

// A byte 0x80 where `word` has narrow white space: a space, or a byte from tab to CR.
constexpr std::uint64_t narrow_space_bytes(std::uint64_t word) {
    const std::uint64_t from_tab = ((word | each_byte(0x80)) - each_byte('\t')) ^ each_byte(0x80);
    return zero_bytes(word ^ each_byte(' ')) | (bytes_below(from_tab, 5) & ~word);
}

}  // namespace greatest::byte_words
