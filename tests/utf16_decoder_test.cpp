// UTF-16 to UTF-8, as console reads and UTF-16 streams deliver it: pieces cut anywhere,
// surrogates paired or not. Every output buffer is exactly as large as the decoder's own
// bound says, so that AddressSanitizer catches a write past it.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "bytes.hpp"
#include "utf16_decoder.hpp"

namespace greatest {
namespace {

// One decoder serves all the pieces, so a high surrogate that ends one piece can pair with the low
// surrogate that opens the next. decode returns the number of bytes it wrote, and only those are
// appended. finish then releases a surrogate still held: for '1' and a lone high, decode yields
// "1" and finish yields ED A0 B5, so max_bytes(0) has to leave room for three bytes.
std::string decode_pieces(const std::vector<std::u16string>& pieces) {
    utf16_decoder decoder;
    std::string text;
    for (const std::u16string& piece : pieces) {
        std::vector<char> out(utf16_decoder::max_bytes(piece.size()));
        text.append(out.data(), decoder.decode(piece, out.data()));
    }
    std::vector<char> out(utf16_decoder::max_bytes(0));
    text.append(out.data(), decoder.finish(out.data()));
    return text;
}

// The pair combines as 0x10000 + (0x35 << 10) + 0x3CE = 0x1D7CE, or F0 9D 9F 8E in UTF-8.
// Unpaired, each half keeps its own three-byte form: ED A0 B5 for this one, ED BF 8E for the low.
constexpr char16_t high = 0xD835;  // with `low`: U+1D7CE, mathematical bold digit zero
constexpr char16_t low = 0xDFCE;

TEST(utf16_decoder, code_units_to_utf8) {
    struct decode_case {
        const char* name;
        std::vector<std::u16string> pieces;
        std::string utf8;
    };
    // Unpaired surrogates must come through as themselves, not as a replacement character. With
    // two highs and a low, the second high forces out the first and then pairs. Literals such as
    // "\x8E" "2" are split because a hex escape would otherwise swallow the digit after it.
    const decode_case cases[] = {
        {"ASCII and line ends", {u"12\r\n"}, "12\r\n"},
        {"two- and three-byte forms", {u"\u00A0\u0663\u3000\uFFFF"}, "\xC2\xA0\xD9\xA3\xE3\x80\x80\xEF\xBF\xBF"},
        {"NUL", {std::u16string(1, u'\0')}, std::string(1, '\0')},
        {"surrogate pair", {{u'1', high, low}}, "1\xF0\x9D\x9F\x8E"},
        {"surrogate pair split between pieces", {{u'1', high}, {low, u'2'}}, "1\xF0\x9D\x9F\x8E" "2"},
        {"last code point", {{0xDBFF, 0xDFFF}}, "\xF4\x8F\xBF\xBF"},
        {"high surrogate before a digit", {{high, u'1'}}, "\xED\xA0\xB5" "1"},
        {"high surrogate at the end", {{u'1', high}}, "1\xED\xA0\xB5"},
        {"high surrogate alone in the last piece", {{u'1'}, {high}}, "1\xED\xA0\xB5"},
        {"low surrogate alone", {{low, u'1'}}, "\xED\xBF\x8E" "1"},
        {"two highs, then a low", {{high, high, low}}, "\xED\xA0\xB5\xF0\x9D\x9F\x8E"},
        {"high, then a line end", {{high}, {u'\r', u'\n'}}, "\xED\xA0\xB5\r\n"},
        {"nothing", {}, ""},
    };
    for (const decode_case& c : cases) {
        EXPECT_EQ(escaped(decode_pieces(c.pieces)), escaped(c.utf8)) << c.name;
    }
}

TEST(utf16_decoder, stays_within_its_bound) {
    // A held-back high surrogate, then only three-byte forms: the most bytes per unit.
    const std::vector<std::u16string> pieces = {{high}, std::u16string(1000, u'\u3000'), {high}};
    // The second piece alone writes 3003 bytes for its 1000 units, as the high held from the first
    // piece comes out with it. The bound therefore needs three bytes per unit plus three carried
    // over. The last high comes out of finish.
    EXPECT_EQ(decode_pieces(pieces).size(), 3 + 3000 + 3u);
}

// A byte stream cut into pieces of `size` bytes (the last one shorter).
std::string decode_bytes(byte_order order, std::string_view bytes, std::size_t size) {
    // The decoder carries both an odd byte and an unpaired high surrogate from piece to piece.
    // `size` must not be zero, or the loop would never advance.
    utf16_byte_decoder decoder(order);
    std::string text;
    for (std::size_t at = 0; at < bytes.size(); at += size) {
        const std::string_view piece = bytes.substr(at, size);
        std::vector<char> out(utf16_byte_decoder::max_bytes(piece.size()));
        text.append(out.data(), decoder.decode(piece, out.data()));
    }
    std::vector<char> out(utf16_byte_decoder::max_bytes(0));
    text.append(out.data(), decoder.finish(out.data()));
    return text;
}

TEST(utf16_byte_decoder, either_byte_order_cut_anywhere) {
    // The explicit length keeps the NUL bytes, which would otherwise end the text. In the
    // big-endian literal, "\0" stands apart from "1" because "\01" would be a single octal escape.
    const std::string little(std::string_view("1\0\x35\xD8\xCE\xDF\r\0\n\0", 10));
    const std::string big(std::string_view("\0" "1\xD8\x35\xDF\xCE\0\r\0\n", 10));
    const std::string expected = "1\xF0\x9D\x9F\x8E\r\n";
    // Size 1 cuts every unit in half, 3 cuts inside the high surrogate, 4 cuts between the two
    // surrogates, and 10 and 11 both deliver the whole stream at once.
    for (std::size_t size = 1; size <= 11; ++size) {
        EXPECT_EQ(escaped(decode_bytes(byte_order::little_endian, little, size)), escaped(expected)) << size;
        EXPECT_EQ(escaped(decode_bytes(byte_order::big_endian, big, size)), escaped(expected)) << size;
    }
    // A long stream goes through the decoder's batches.
    const std::string many = [] {
        std::string bytes;
        for (int i = 0; i < 3000; ++i) bytes += std::string("\x63\x06", 2);  // U+0663
        return bytes;
    }();
    std::string many_expected;
    for (int i = 0; i < 3000; ++i) many_expected += "\xD9\xA3";
    // The 6000 bytes arrive as 4097 and 1903, so the first piece ends with half a unit that the
    // second must complete.
    EXPECT_EQ(decode_bytes(byte_order::little_endian, many, 4097), many_expected);
}

TEST(utf16_byte_decoder, odd_byte_at_the_end_is_invalid) {
    EXPECT_EQ(escaped(decode_bytes(byte_order::little_endian, std::string_view("1\0" "2", 3), 2)), R"("1\xFF")");
    // finish has two leftovers to write here, the held high surrogate and then FF for the half
    // unit, so four bytes must fit in max_bytes(0).
    EXPECT_EQ(escaped(decode_bytes(byte_order::big_endian, std::string_view("\xD8\x35\xDF", 3), 1)),
              R"("\xED\xA0\xB5\xFF")");
}

// Console reads as a Windows console returns them: each read a line or part of one, the
// Enter key as CR LF, Ctrl+Z as U+001A.
struct console_read_result {
    std::string text;
    bool ended = false;
    // Includes the read in which the input ended.
    std::size_t reads_used = 0;
};

console_read_result decode_console_reads(const std::vector<std::u16string>& reads) {
    console_input_decoder decoder;
    console_read_result result;
    for (const std::u16string& read : reads) {
        ++result.reads_used;
        std::vector<char> out(console_input_decoder::max_bytes(read.size()));
        const auto decoded = decoder.decode(read, out.data());
        // Appended before `ended` is checked, since a single read can hold both a finished line
        // and the Ctrl+Z that ends the input.
        result.text.append(out.data(), decoded.size);
        if (decoded.ended) {
            result.ended = true;
            break;
        }
    }
    return result;
}

TEST(console_input_decoder, recorded_console_reads) {
    struct console_case {
        const char* name;
        std::vector<std::u16string> reads;
        std::string text;
        bool ended;
        std::size_t reads_used;
    };
    // Ctrl+Z counts only at the start of a line, and that position is remembered across reads:
    // after "12" it is an ordinary character, after "1\r" it ends the input. Whatever follows it
    // in the same read is dropped.
    const console_case cases[] = {
        {"lines typed", {u"3\r\n", u"7.5\r\n", u"n\r\n"}, "3\r\n7.5\r\nn\r\n", false, 3},
        {"digits of other scripts", {u"\u0663\uFF11\r\n"}, "\xD9\xA3\xEF\xBC\x91\r\n", false, 1},
        {"a surrogate pair cut between reads", {{u'1', high}, {low, u'\r', u'\n'}}, "1\xF0\x9D\x9F\x8E\r\n", false, 2},
        {"a lone surrogate", {{u'1', low, u'\r', u'\n'}}, "1\xED\xBF\x8E\r\n", false, 1},
        {"Ctrl+Z at the start of a line ends the input", {u"1\r\n", u"\x1A\r\n", u"2\r\n"}, "1\r\n", true, 2},
        {"Ctrl+Z after a line in the same read", {u"1\r\n\x1A\r\n"}, "1\r\n", true, 1},
        {"Ctrl+Z first of all", {u"\x1A\r\n"}, "", true, 1},
        {"Ctrl+Z inside a line is a character", {u"1\x1A\r\n"}, "1\x1A\r\n", false, 1},
        {"Ctrl+Z where a long line was cut", {u"12", u"\x1A\r\n"}, "12\x1A\r\n", false, 2},
        {"Ctrl+Z after a lone CR", {u"1\r", u"\x1A"}, "1\r", true, 2},
        {"a lone high surrogate before a line end, then Ctrl+Z", {{u'\n', u'1', high, u'\n', u'\x1A'}},
         "\n1\xED\xA0\xB5\n", true, 1},
    };
    for (const console_case& c : cases) {
        const console_read_result got = decode_console_reads(c.reads);
        EXPECT_EQ(escaped(got.text), escaped(c.text)) << c.name;
        EXPECT_EQ(got.ended, c.ended) << c.name;
        EXPECT_EQ(got.reads_used, c.reads_used) << c.name;
    }
}

}  // namespace
}  // namespace greatest
