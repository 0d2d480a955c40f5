// The generated Nd table and the digit lookup built on it.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>

#include "entry_characters.hpp"
#include "unicode_digits.hpp"

namespace {

using greatest::decimal_digit_value;
using greatest::digit_run_starts;
using greatest::unicode_digit_count;
using greatest::unicode_version;

std::string code_point_name(char32_t c) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
    return buffer;
}

// The lookup relies on these: a binary search needs sorted starts, and taking
// the distance from the nearest start as the value needs runs that never overlap.
TEST(unicode_digit_table, sorted_disjoint_runs_of_ten_starting_at_ascii_zero) {
    static_assert(digit_run_starts.size() * 10 == unicode_digit_count);
    EXPECT_EQ(digit_run_starts.front(), U'0');
    for (std::size_t i = 1; i < digit_run_starts.size(); ++i) {
        EXPECT_GE(digit_run_starts[i], digit_run_starts[i - 1] + 10)
            << code_point_name(digit_run_starts[i]) << " overlaps the run at "
            << code_point_name(digit_run_starts[i - 1]);
    }
}

// The generator's package names the Unicode version of its data; the table must be the
// one made from it (the full comparison, unicode_digits_table_is_current, needs Node.js
// and the package installed; this needs neither).
TEST(unicode_digit_table, is_of_the_unicode_version_the_generator_pins) {
    EXPECT_EQ("@unicode/unicode-" + std::string(unicode_version), GREATEST_UNICODE_DATA_PACKAGE)
        << "tools/unicode_digits/package.json pins another Unicode version: regenerate the table";
}

TEST(decimal_digit_value, known_characters_at_the_edges_of_runs) {
    static_assert(decimal_digit_value(U'7') == 7, "usable in constant expressions");

    struct digit_case {
        char32_t c;
        int value;
        const char* what;
    };
    const digit_case cases[] = {
        {0x0030, 0, "DIGIT ZERO"},
        {0x0039, 9, "DIGIT NINE"},
        {0x003A, -1, "COLON, just past the ASCII digits"},
        {0x002F, -1, "SOLIDUS, just before the ASCII digits"},
        {0x0000, -1, "NUL, below every run"},
        {0x00B2, -1, "SUPERSCRIPT TWO, numeric but not Nd"},
        {0x00BD, -1, "VULGAR FRACTION ONE HALF"},
        {0x2177, -1, "SMALL ROMAN NUMERAL EIGHT"},
        {0x0663, 3, "ARABIC-INDIC DIGIT THREE"},
        {0xFF15, 5, "FULLWIDTH DIGIT FIVE"},
        {0x116D9, 9, "MYANMAR PAO DIGIT NINE, right before another run"},
        {0x116DA, 0, "MYANMAR EASTERN PWO KAREN DIGIT ZERO, right after another run"},
        {0x1D7CE, 0, "MATHEMATICAL BOLD DIGIT ZERO"},
        {0x1D7FF, 9, "MATHEMATICAL MONOSPACE DIGIT NINE, end of five back-to-back runs"},
        {0x1E5F0, -1, "OL ONAL SIGN HODDOND, a letter right before its script's digits"},
        {0x1E5F1, 0, "OL ONAL DIGIT ZERO"},
        {0x1FBF9, 9, "SEGMENTED DIGIT NINE, the last digit"},
        {0x1FBFA, -1, "ALARM BELL SYMBOL, past the last run"},
        {0x10FFFF, -1, "the last code point"},
    };
    for (const digit_case& c : cases) {
        EXPECT_EQ(decimal_digit_value(c.c), c.value) << code_point_name(c.c) << " " << c.what;
    }
}

// Walks the edges of every run, where an off-by-one in the search or in the
// "offset < 10" test would show; runs that touch each other have no gap to probe.
TEST(decimal_digit_value, every_run_maps_to_its_offsets_and_nothing_around) {
    for (std::size_t i = 0; i < digit_run_starts.size(); ++i) {
        const char32_t start = digit_run_starts[i];
        for (char32_t offset = 0; offset < 10; ++offset) {
            EXPECT_EQ(decimal_digit_value(start + offset), static_cast<int>(offset))
                << code_point_name(start + offset);
        }
        const bool touches_previous = i > 0 && digit_run_starts[i - 1] + 10 == start;
        if (!touches_previous) {
            EXPECT_EQ(decimal_digit_value(start - 1), -1) << code_point_name(start - 1);
        }
        const bool touches_next = i + 1 < digit_run_starts.size() && digit_run_starts[i + 1] == start + 10;
        if (!touches_next) {
            EXPECT_EQ(decimal_digit_value(start + 10), -1) << code_point_name(start + 10);
        }
    }
}

// The lookup accepts exactly the Nd characters of the table's Unicode version, each digit
// value as often as there are runs; anything else it accepts anywhere in the code space
// is a fault.
TEST(decimal_digit_value, accepts_exactly_the_digits_the_unicode_data_counts) {
    int digits = 0;
    int by_value[10] = {};
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        const int value = decimal_digit_value(c);
        ASSERT_GE(value, -1) << code_point_name(c);
        ASSERT_LE(value, 9) << code_point_name(c);
        if (value >= 0) {
            ++digits;
            ++by_value[value];
        }
    }
    EXPECT_EQ(static_cast<std::size_t>(digits), unicode_digit_count) << "Unicode " << unicode_version;
    for (int value = 0; value < 10; ++value) {
        EXPECT_EQ(static_cast<std::size_t>(by_value[value]), digit_run_starts.size()) << "digit " << value;
    }
}

}  // namespace
