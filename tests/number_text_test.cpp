// The entry syntax and the text form, as tables of cases. Values are compared by their
// bits, so that -0.0 against 0.0, or a NaN's sign, cannot slip through.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bits.hpp"
#include "bytes.hpp"
#include "entry_buffer.hpp"
#include "number_text.hpp"

namespace greatest {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double smallest_subnormal = 0x1p-1074;
constexpr double largest_finite = 0x1.fffffffffffffp+1023;

struct parse_case {
    std::string entry;
    double value;
};

// Entries in plain ASCII digits, by the edge they guard; the variants below are derived from
// all of them.

// Plain forms
const std::vector<parse_case> plain_form_rows = {
    {"5", 5.0},
    {"0", 0.0},
    {"-0", -0.0},
    {"+0.0", 0.0},
    {"7.5", 7.5},
    {"1.", 1.0},
    {".5", 0.5},
    {"+.5", 0.5},
    {"-.5e-3", -0.0005},
    {"0005", 5.0},
    {"1E5", 1e5},
    {"1.e5", 1e5},
    {"1.E-2", 0.01},
    {"1e+5", 1e5},
    {"00.00100", 0.001},
    {"0.1", 0.1},
    {"123456789012345678901234567890", 123456789012345678901234567890.0},
};

// Plain decimals of 9 to 17 characters, where the fast path reads the first character apart
// and the rest 16 at a time, and of 8 and 18 beside them
const std::vector<parse_case> nine_to_seventeen_rows = {
    {"-1234.567", -1234.567},
    {"-23456.789", -23456.789},
    {"1234567.891", 1234567.891},
    {"-0.001234567", -0.001234567},
    {"+0.00000000000001", 1e-14},
    {"0.000000000000001", 1e-15},
    {"-1234567890123456", -1234567890123456.0},
    {"12345678901234567", 12345678901234568.0},
    {"9007199254740993.", 0x1p53},
    {"-.12345678", -0.12345678},
    {"123456789012345.", 123456789012345.0},
    {"1.2345678901234567", 1.2345678901234567},
    {"+1234567.1234567", 1234567.1234567},
};

// Underscores between digits, in the exponent too
const std::vector<parse_case> underscore_rows = {
    {"1_000", 1000.0},
    {"1_0_0", 100.0},
    {"1.5_0", 1.5},
    {"1e1_0", 1e10},
    {"-2_5.1_2_5e-0_1", -2.5125},
};

// Exponents of any length
const std::vector<parse_case> long_exponent_rows = {
    {"1e0000000000000000000005", 1e5},
    {"1e-0000000000000000000000000000000000000000000000000000001", 0.1},
    {"0e99999999999999999999999999999", 0.0},
    {"-0e-99999999999999999999999999999", -0.0},
    {"1e99999999999999999999999999999", inf},
    {"-1e99999999999999999999999999999", -inf},
    {"1e-99999999999999999999999999999", 0.0},
    {"-1e-99999999999999999999999999999", -0.0},
};

// Ties to even: 2^53 + 1 lies halfway between 2^53 and 2^53 + 2
const std::vector<parse_case> ties_to_even_rows = {
    {"9007199254740993", 0x1p53},
    {"9007199254740993.0000000000000000000000000001", 0x1.0000000000001p53},
    {"9007199254740995", 0x1.0000000000002p53},
};

// Overflow edge: the largest finite value, and the halfway point above it
const std::vector<parse_case> overflow_edge_rows = {
    {"1.7976931348623157e308", largest_finite},
    {"1.7976931348623158e308", largest_finite},
    {"1.7976931348623159e308", inf},
    {"-1.7976931348623159e308", -inf},
    {"1e400", inf},
    {"0.000000000000000000000000000001e339", inf},
    {"17976931348623157e292", largest_finite},
};

// Underflow edge: half the smallest subnormal rounds to even, which is zero
const std::vector<parse_case> underflow_edge_rows = {
    {"2e-324", 0.0},
    {"-1e-400", -0.0},
    {"2.4703282292062327e-324", 0.0},
    {"2.4703282292062328e-324", smallest_subnormal},
    {"3e-324", smallest_subnormal},
    {"4.9406564584124654e-324", smallest_subnormal},
    {"2.2250738585072011e-308", 0x0.fffffffffffffp-1022},
    {"2.2250738585072014e-308", 0x1p-1022},
    {"100000000000000000000000e-347", 0.0},
    {"500000e-329", smallest_subnormal},
};

// Positions brought into range by the entry's own digits
const std::vector<parse_case> brought_into_range_rows = {
    {"0.00000000000000000000000000000000000000000000000001e50", 1.0},
    {"100000000000000000000000000000000000000000000000000e-50", 1.0},
};

// Infinity words (the not-a-number words give NaN: checked apart below)
const std::vector<parse_case> infinity_word_rows = {
    {"inf", inf},
    {"INF", inf},
    {"Infinity", inf},
    {"+inf", inf},
    {"-infinity", -inf},
    {"iNfInItY", inf},
};

std::vector<parse_case> joined(std::initializer_list<const std::vector<parse_case>*> groups) {
    std::vector<parse_case> rows;
    for (const auto* group : groups) rows.insert(rows.end(), group->begin(), group->end());
    return rows;
}

const std::vector<parse_case> ascii_numbers =
    joined({&plain_form_rows, &nine_to_seventeen_rows, &underscore_rows, &long_exponent_rows, &ties_to_even_rows,
            &overflow_edge_rows, &underflow_edge_rows, &brought_into_range_rows, &infinity_word_rows});

// parse_number on the entry alone, then on the entry in a buffer that may be read past its
// end, as the dialog's lines are, with each of the bytes that may follow it there.
template <class check_result>
void check_alone_and_in_buffers(std::string_view entry, check_result&& check) {
    SCOPED_TRACE("entry " + escaped(entry));
    check(parse_number(entry));
    for (const std::string_view after : bytes_after_entries) {
        SCOPED_TRACE("in a buffer, then " + escaped(after));
        const entry_buffer buffer(entry, after);
        double number;
        check(parse_number(buffer.entry(), number) ? std::optional(number) : std::nullopt);
    }
}

void expect_number(std::string_view entry, double want) {
    check_alone_and_in_buffers(entry, [want](std::optional<double> got) {
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(bits_of(*got), bits_of(want)) << std::hexfloat << *got << " != " << want;
    });
}

void expect_rejected(std::string_view entry) {
    check_alone_and_in_buffers(entry, [](std::optional<double> got) { EXPECT_FALSE(got.has_value()); });
}

void expect_numbers(const std::vector<parse_case>& rows) {
    for (const auto& row : rows) expect_number(row.entry, row.value);
}

TEST(parse_number, plain_forms_with_and_without_sign_point_and_exponent) { expect_numbers(plain_form_rows); }
TEST(parse_number, plain_decimals_of_nine_to_seventeen_characters) { expect_numbers(nine_to_seventeen_rows); }
TEST(parse_number, underscores_between_digits_in_mantissa_and_exponent) { expect_numbers(underscore_rows); }
TEST(parse_number, exponents_of_any_length_and_far_out_of_range) { expect_numbers(long_exponent_rows); }
TEST(parse_number, halfway_between_two_values_ties_to_even) { expect_numbers(ties_to_even_rows); }
TEST(parse_number, overflow_edge_largest_finite_then_infinity) { expect_numbers(overflow_edge_rows); }
TEST(parse_number, underflow_edge_zero_then_the_smallest_subnormal) { expect_numbers(underflow_edge_rows); }
TEST(parse_number, positions_brought_into_range_by_the_entry_s_own_digits) { expect_numbers(brought_into_range_rows); }
TEST(parse_number, infinity_words_in_any_case_and_with_a_sign) { expect_numbers(infinity_word_rows); }

// Arabic-Indic (U+0660) and fullwidth (U+FF10) digit zeros, and a digit beyond the BMP
// (mathematical bold, U+1D7CE), in UTF-8.
const std::vector<std::string> script_zeros = {"\u0660", "\uFF10", "\U0001D7CE"};

std::string in_script(std::string_view ascii, const std::string& zero) {
    std::string out;
    for (const char c : ascii) {
        if (c >= '0' && c <= '9') {
            // The digits of a run are consecutive: add the value to the last byte.
            std::string digit = zero;
            digit.back() = static_cast<char>(digit.back() + (c - '0'));
            out += digit;
        } else {
            out += c;
        }
    }
    return out;
}

TEST(parse_number, same_rows_in_other_scripts) {
    for (const auto& zero : script_zeros) {
        for (const auto& row : ascii_numbers) expect_number(in_script(row.entry, zero), row.value);
    }
}

TEST(parse_number, same_rows_wrapped_in_white_space) {
    const std::vector<std::pair<std::string, std::string>> wrappers = {
        {" ", " "},       {"\t", "\n"},           {"\v", "\f"},           {"\r ", " \r"},
        {"\u00A0", "\u00A0"}, {"\u3000", ""},     {"", "\u2028\u2029"},   {"\u0085\u1680", "\u205F\u202F"},
        {" \u2000\u2001\u2002\u2003\u2004\u2005 ", "\u2006\u2007\u2008\u2009\u200A"},
    };
    for (const auto& [before, after] : wrappers) {
        for (const auto& row : ascii_numbers) expect_number(before + row.entry + after, row.value);
    }
}

TEST(parse_number, same_rows_with_junk_appended_are_rejected) {
    // ':' is the byte just above '9'.
    const std::vector<std::string> junk = {"x", " 1", "_", "_x", "..", "e", "e5x", ":", "\u200B", std::string(1, '\0'),
                                           "\x1C", "\xFF", "\xC3"};
    for (const auto& tail : junk) {
        for (const auto& row : ascii_numbers) expect_rejected(row.entry + tail);
    }
}

TEST(parse_number, not_a_number_words_give_nan_with_the_entry_sign) {
    const std::vector<std::pair<std::string, bool>> rows = {
        {"nan", false}, {"NaN", false}, {"+NAN", false}, {"-nan", true}, {" nAn\t", false}, {"\u00A0-NAN", true},
    };
    for (const auto& [entry, negative] : rows) {
        SCOPED_TRACE(entry);
        const auto got = parse_number(entry);
        ASSERT_TRUE(got.has_value());
        EXPECT_TRUE(std::isnan(*got));
        EXPECT_EQ(std::signbit(*got), negative);
    }
}

TEST(parse_number, rejections) {
    const std::vector<std::string> entries = {
        // Nothing there
        "", " ", "\t\n\v\f\r", "\u00A0\u3000",
        // Grammar
        ".", "e5", "1e", "1e+", "+-5", "5-", "1,5", "1 2", "1.2.3", "0x10", "infin", "nan(1)", "+", "-", "++1",
        "1e5.5", "1..5", "infinityy", "in f", "nana", "-inf-", ".e5", "1ee5", "1e5e5", "e", "inf1", "1inf",
        // Underscores only between two digits
        "1__000", "_1", "1_", "1_.5", "1._5", "1_e5", "1e_5", "1e5_", "_", "1 _0", "+_1", "inf_",
        // White space that is not white space here
        "\u200B5", "\x1C" "5", "5\x1F", "\u180E" "5",
        // after white space of the same first bytes, as the runs of it are read
        "\u3000\u30015", "5\u3000\u3001", "\u00A0\u00A15", "5 \u00A0\u00A1",
        // Characters that look like digits but are not decimal digits
        "\u00B2", "\u00BD", "\u2177", "\u2460", "\u00B9\u00B2",
        // NUL anywhere
        std::string("\0" "5", 2), std::string("5\0", 2), std::string("1\0" "2", 3),
        // Invalid UTF-8: stray continuation, overlong, surrogate, past U+10FFFF, truncated
        "\x80" "5", "5\xBF", "\xC0\xB5", "\xC1\xB5", "\xE0\x80\xB5", "\xF0\x80\x80\xB5", "\xED\xA0\x80",
        "\xED\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFF", "5\xD9", "\xE0\xA5", "\xF0\x9D\x9F",
        // A lead byte before ASCII: C2 20 must not pass for U+00A0, a space
        "\xC2 5",
        // A digit encoded overlong must not pass as that digit
        "\xC0\xB1",
    };
    for (const auto& entry : entries) expect_rejected(entry);
}

TEST(parse_number, mixed_scripts_and_underscores_between_mapped_digits) {
    expect_number("\u0663.\u0665", 3.5);
    expect_number("\u0661_\u0660", 10.0);
    expect_number("\uFF15", 5.0);
    expect_number("1_\uFF10\uFF10", 100.0);
    expect_number("\U0001D7CF\U0001D7CE", 10.0);
    expect_number("\u0661e\u0663", 1000.0);
    expect_rejected("\u0661__\u0660");
    expect_rejected("\u0661_\u00A0");
}

// Entries far longer than any value needs: the digits past the first few hundred only
// matter through whether any of them is nonzero.
TEST(parse_number, long_mantissas) {
    const std::string zeros(10'000'000, '0');
    expect_number("1" + zeros, inf);
    expect_number("0." + zeros + "1", 0.0);
    expect_number("-0." + zeros + "1e10000000", -0.1);
    expect_number("1" + zeros + "e-10000000", 1.0);
    expect_number(zeros + "7.5" + zeros, 7.5);
    // Just above the halfway point between 1 and its successor, by a digit ten million
    // places out: rounds up, where dropping the tail would round to even (down).
    expect_number("1.00000000000000011102230246251565404236316680908203125" + zeros + "1",
                  0x1.0000000000001p0);
    expect_number("1.00000000000000011102230246251565404236316680908203125" + zeros, 1.0);
    std::string underscored = "1";
    for (int i = 0; i < 100'000; ++i) underscored += "_000";
    expect_number(underscored + "e-300000", 1.0);
}

TEST(parse_number, long_exponents) {
    const std::string zeros(10'000, '0');
    expect_number("1e" + zeros + "5", 1e5);
    expect_number("1e-" + zeros + "5", 1e-5);
    expect_number("1e1" + zeros, inf);
    expect_number("1e-1" + zeros, 0.0);
    expect_number("-5e+" + zeros + "1" + zeros, -inf);
}

// Many zeros and an exponent that undoes them, in entries short enough to go to from_chars
// as they are: whatever a standard library does with such exponents, the value must come
// out right.
TEST(parse_number, huge_exponents_after_thousands_of_zeros) {
    const std::string zeros(4'000, '0');
    expect_number("0." + zeros + "1e4005", 1e4);
    expect_number("0." + zeros + "1e+" + std::string(50, '0') + "4005", 1e4);
    expect_number("0." + zeros + "1e65540123", inf);
    expect_number("-1" + zeros + "e-65540123", -0.0);
    expect_number("0." + std::string(60, '0') + "1e99999999999999999999", inf);
    // An exponent counter that stopped at 65536 would read this as 1e4.
    expect_number("0." + std::string(65'530, '0') + "1e65536123", inf);
}

// ---------------------------------------------------------------------------------------
// The same entries read in pieces: every boundary that a line reader can put between two
// pieces must leave the result as parse_number gives it for the whole text.

std::optional<double> read_in_pieces(const std::vector<std::string_view>& pieces) {
    entry_reader reader;
    for (const std::string_view piece : pieces) reader.read(piece);
    return reader.finish();
}

void expect_same_result(std::string_view entry, const std::optional<double>& got, std::string_view how) {
    const auto whole = parse_number(entry);
    ASSERT_EQ(got.has_value(), whole.has_value()) << how << ": " << escaped(entry);
    if (whole) {
        EXPECT_EQ(bits_of(*got), bits_of(*whole)) << how << ": " << escaped(entry);
    }
}

// Every entry of the tables above, and the same in other scripts, in white space, and with
// junk after it: whole, in two pieces at every split point, in three pieces at every pair
// of split points, and a byte at a time (empty pieces between).
TEST(entry_reader, every_split_point_gives_the_whole_entry_result) {
    std::vector<std::string> entries = {"nan", "-NaN", " nAn\t", "\u00A0-NAN", "1_000", "\u0661_\u0660",
                                        "\U0001D7CF\U0001D7CE", "\u0661__\u0660", "\u0661_\u00A0", "inf ", "infinity\u3000"};
    for (const auto& row : ascii_numbers) {
        entries.push_back(row.entry);
        for (const auto& zero : script_zeros) entries.push_back(in_script(row.entry, zero));
        entries.push_back("\u00A0 " + row.entry + "\t\u3000");
        entries.push_back(row.entry + "_");
        entries.push_back(row.entry + "\xC3");
        entries.push_back(row.entry + " 1");
    }
    for (const std::string_view entry : entries) {
        expect_same_result(entry, read_in_pieces({entry}), "whole");
        for (std::size_t i = 0; i <= entry.size(); ++i) {
            expect_same_result(entry, read_in_pieces({entry.substr(0, i), entry.substr(i)}), "split at " + std::to_string(i));
            if (entry.size() > 40) continue;
            for (std::size_t j = i; j <= entry.size(); ++j) {
                expect_same_result(entry, read_in_pieces({entry.substr(0, i), entry.substr(i, j - i), entry.substr(j)}),
                                   "split at " + std::to_string(i) + " and " + std::to_string(j));
            }
        }
        std::vector<std::string_view> bytes;
        for (std::size_t i = 0; i < entry.size(); ++i) {
            bytes.push_back(entry.substr(i, 1));
            bytes.push_back({});
        }
        expect_same_result(entry, read_in_pieces(bytes), "a byte at a time");
    }
}

TEST(entry_reader, rejected_is_said_as_soon_as_no_piece_can_help_and_never_before) {
    const std::vector<std::pair<std::string_view, bool>> rows = {
        {"x", true},      {"1x", true},    {"1_", false},  {"1__", true}, {"\xC3", false}, {"\xC3(", true},
        {"\xFF", true},  {"1 ", false},   {"1 2", true},  {"1e", false}, {"1e+", false},  {"inf", false},
        {"infinit", false}, {"infinityy", true}, {"-", false}, {"+-", true}, {"", false}, {" \u3000", false},
        {std::string_view("\0", 1), true},
    };
    for (const auto& [start, rejected] : rows) {
        entry_reader reader;
        reader.read(start);
        EXPECT_EQ(reader.rejected(), rejected) << escaped(start);
    }
}

// `pieces` times the same piece of zeros between two texts: a hundred million zeros
// without ever holding them together.
template <typename piece_source>
std::optional<double> read_with_zeros(std::string_view before, std::size_t pieces, std::string_view after,
                                      piece_source& zeros) {
    entry_reader reader;
    reader.read(before);
    for (std::size_t i = 0; i < pieces; ++i) reader.read(zeros);
    reader.read(after);
    return reader.finish();
}

// Whether the value rounds up or to even hangs on the very last bytes of a long entry.
TEST(entry_reader, the_last_digit_of_a_hundred_million_decides_the_rounding) {
    const std::string zeros(1'000'000, '0');
    const std::string_view piece = zeros;
    // 2^53 + 1 lies halfway between 2^53 and 2^53 + 2.
    EXPECT_EQ(bits_of(*read_with_zeros("9007199254740993.", 100, "1", piece)), bits_of(0x1.0000000000001p53));
    EXPECT_EQ(bits_of(*read_with_zeros("9007199254740993.", 100, "", piece)), bits_of(0x1p53));
    EXPECT_EQ(bits_of(*read_with_zeros("9007199254740993", 100, "1e-100000001", piece)), bits_of(0x1.0000000000001p53));
    EXPECT_EQ(bits_of(*read_with_zeros("9007199254740993", 100, "e-100000000", piece)), bits_of(0x1p53));
    EXPECT_EQ(bits_of(*read_with_zeros("-0.", 100, "1e100000309", piece)), bits_of(-1e308));
    EXPECT_EQ(bits_of(*read_with_zeros("-0.", 100, "1e100000310", piece)), bits_of(-inf));
    EXPECT_FALSE(read_with_zeros("1.", 100, "x", piece).has_value());
    EXPECT_FALSE(read_with_zeros("1.", 100, "_", piece).has_value());
}

// Past its first 780 significant digits a long entry is read a run at a time: plain digits,
// digits with underscores between, digits of one script, white space. Each run must give
// what the same characters give one at a time, wherever in a word a character falls.
TEST(entry_reader, runs_past_the_kept_digits_read_like_single_characters) {
    // Halfway between 1 and its successor: the tail decides, through any nonzero digit.
    const std::string halfway = "1.00000000000000011102230246251565404236316680908203125" + std::string(800, '0');
    const double up = 0x1.0000000000001p0;
    const double even = 1.0;
    const auto with_one_at = [](std::size_t length, std::size_t at) {
        std::string tail(length, '0');
        if (at < length) tail[at] = '1';
        return tail;
    };
    const auto underscored = [](std::string_view digits, std::size_t every, std::size_t offset) {
        std::string out;
        for (std::size_t i = 0; i < digits.size(); ++i) {
            if (i > 0 && (i + offset) % every == 0) out += '_';
            out += digits[i];
        }
        return out;
    };
    for (std::size_t at = 0; at <= 40; ++at) {
        const std::string tail = with_one_at(40, at);
        const double want = at < 40 ? up : even;
        SCOPED_TRACE("nonzero digit at " + std::to_string(at));
        expect_number(halfway + tail, want);
        for (std::size_t every = 1; every <= 9; ++every) {
            for (std::size_t offset = 0; offset < every; ++offset) {
                expect_number(halfway + underscored(tail, every, offset), want);
            }
        }
        for (const auto& zero : script_zeros) expect_number(halfway + in_script(tail, zero), want);
        expect_number(halfway + in_script(tail.substr(0, 20), "\u0660") + tail.substr(20), want);
        expect_number(halfway + tail + std::string(at, ' ') + "\t\u3000\u3000 \u00A0", want);
        expect_number(halfway + tail + "e0", want);
        expect_number("  " + std::string(at, ' ') + "\u3000\u3000\t" + halfway + tail, want);
        // Broken anywhere in the run: rejected.
        for (const std::string_view junk : {"__", "_", "_.", "_x", "x", "_e1", "._", "\xD9", "\xD9\xA0\xD9"}) {
            expect_rejected(halfway + tail.substr(0, at) + std::string(junk) + (junk.back() == '_' ? "" : tail.substr(at)));
        }
        expect_rejected(halfway + underscored(tail, 3, 0) + "__1");
        expect_rejected(halfway + tail + "_");
        expect_rejected(halfway + tail + " \u3000 1");
    }
    // A point after the kept digits: an underscore may not follow it.
    const std::string integer(800, '1');
    expect_number(integer + "." + std::string(40, '0'), inf);
    expect_number(integer + "." + underscored(std::string(40, '0'), 3, 1) + "e-1000",
                  *parse_number(integer + "." + std::string(40, '0') + "e-1000"));
    for (std::size_t zeros = 0; zeros < 24; ++zeros) {
        expect_rejected(integer + "." + std::string(zeros, '0') + (zeros == 0 ? "_" : "__") + std::string(40, '0'));
    }
    expect_rejected(integer + "._" + std::string(40, '0'));
    expect_number(integer + ".e-1000", *parse_number(integer + "e-1000"));
    expect_number(integer + ". ", inf);
    // "1_" then "_" and "_1" split between pieces, in the underscore words.
    for (std::size_t cut = 0; cut <= 48; ++cut) {
        const std::string entry = halfway + underscored(with_one_at(40, 39), 2, cut % 2);
        expect_same_result(entry, read_in_pieces({std::string_view(entry).substr(0, halfway.size() + cut),
                                                  std::string_view(entry).substr(halfway.size() + cut)}),
                           "split at " + std::to_string(cut));
    }
}

// Past the kept digits, digits and underscores go a word at a time: the underscore rule
// must hold across the edges of words and of pieces, and after what ends a run (a point,
// white space, a digit of another script), as it holds a character at a time.
TEST(entry_reader, underscores_in_words_past_the_kept_digits_read_like_single_characters) {
    // What follows 9007199254740993 and 800 zeros or more, an integer; the exponents bring
    // the value into range, so that a digit counted wrong changes it.
    const std::vector<std::pair<std::string_view, bool>> rows = {
        {"_1_2_3_4_5_6_7_8_9_0_1_2_3_4_5_6e-1000", true},
        {"12_34_56_78_90_12_34_56_78_90_1e-1000", true},
        {"1234567_8901234_5678901_2345678e-1000", true},
        {"_1234567890123456_0.1_2e-1_000", true},
        {"1234567__8901234567890123456789e-1000", false},
        {"12345678901234567890123__4567890", false},
        {"1234567890123456_", false},
        {"1234567890123456_e-1000", false},
        {"1234567890123._4567890123456789", false},
        {"1234567890123_.4567890123456789", false},
        {"1234567890123.4567890123__456789", false},
        {"1234567890123_x456789", false},
        {"1234567890123\u3000\u3000 \u3000", true},
        {"1234567890123\u3000_4567890123456789", false},
        {"1234567890123 _4567890123456789", false},
        {"1_\u0662_3_4567890123456789e-1000", true},
        {"\u0661\u0662_3_4567890123456789e-1000", true},
        {"\u0661\u0662__34567890123456789", false},
        {"1_2e_10", false},
    };
    for (const auto& [text, accepted] : rows) {
        for (std::size_t shift = 0; shift < 16; ++shift) {  // the text at each place in a word
            const std::string entry = "9007199254740993" + std::string(800 + shift, '0') + std::string(text);
            const std::string_view view = entry;
            SCOPED_TRACE(escaped(text) + " after " + std::to_string(shift) + " more zeros");
            EXPECT_EQ(parse_number(entry).has_value(), accepted);
            std::vector<std::string_view> bytes;
            for (std::size_t i = 0; i < entry.size(); ++i) bytes.push_back(view.substr(i, 1));
            expect_same_result(entry, read_in_pieces(bytes), "a byte at a time");
            for (std::size_t cut = entry.size() - text.size(); cut <= entry.size(); ++cut) {
                expect_same_result(entry, read_in_pieces({view.substr(0, cut), view.substr(cut)}),
                                   "split at " + std::to_string(cut));
            }
        }
    }
}

// ---------------------------------------------------------------------------------------

struct format_case {
    double value;
    std::string_view text;
};

void expect_texts(const std::vector<format_case>& rows) {
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(std::string_view(format_number(row.value)), row.text);
    }
}

TEST(format_number, zeros_integers_and_fractions_keep_a_point) {
    expect_texts({
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {5.0, "5.0"},
        {-1.5, "-1.5"},
        {100.0, "100.0"},
        {0.1, "0.1"},
        {7.5, "7.5"},
        {1.0 / 3.0, "0.3333333333333333"},
        {0x1p53, "9007199254740992.0"},
        {0.30000000000000004, "0.30000000000000004"},
        // Up to three decimals, as typed: the integer part up to eight digits and past them,
        // the thousandths with none to three digits
        {42.0, "42.0"},
        {-1234.567, "-1234.567"},
        {0.001, "0.001"},
        {-0.025, "-0.025"},
        {0.0005, "0.0005"},
        {7.25, "7.25"},
        {-12345678.9, "-12345678.9"},
        {99999999.999, "99999999.999"},
        {100000000.001, "100000000.001"},
        {-999999999999.999, "-999999999999.999"},
        {1e12, "1000000000000.0"},
    });
}

TEST(format_number, fixed_notation_up_to_below_1e16_exponent_notation_from_there) {
    expect_texts({
        {1e15, "1000000000000000.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e+16"},
        {-1e16, "-1e+16"},
        {1.5e16, "1.5e+16"},
        {12345678901234567.0, "1.2345678901234568e+16"},
        {1e100, "1e+100"},
        {largest_finite, "1.7976931348623157e+308"},
        {-largest_finite, "-1.7976931348623157e+308"},
    });
}

TEST(format_number, fixed_notation_down_to_0_0001_exponent_notation_below) {
    expect_texts({
        {0.001, "0.001"},
        {0.0001, "0.0001"},
        {0.00012, "0.00012"},
        {0.00001, "1e-05"},
        {1.2345e-5, "1.2345e-05"},
        {smallest_subnormal, "5e-324"},
        {-smallest_subnormal, "-5e-324"},
        {0x1p-1022, "2.2250738585072014e-308"},
    });
}

TEST(format_number, infinities_and_every_nan_as_words) {
    expect_texts({
        {inf, "inf"},
        {-inf, "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {-std::numeric_limits<double>::quiet_NaN(), "nan"},
        {std::bit_cast<double>(std::uint64_t{0x7FF0000000000001}), "nan"},
        {std::bit_cast<double>(std::uint64_t{0xFFF800000000BEEF}), "nan"},
    });
}

// Whatever the value, the text reads back to the same bits and stays within its bound.
TEST(format_number, reads_back_through_parse_number) {
    std::uint64_t state = 0x9E3779B97F4A7C15;
    for (int i = 0; i < 20'000; ++i) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        const double value = std::bit_cast<double>(state);
        if (std::isnan(value)) continue;
        const formatted_number formatted = format_number(value);
        const std::string_view text = formatted;
        SCOPED_TRACE(std::string(text));
        EXPECT_LE(text.size(), max_number_text);
        const auto back = parse_number(text);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(bits_of(*back), bits_of(value));
    }
}

}  // namespace
}  // namespace greatest
