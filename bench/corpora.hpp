// The inputs of the conversion benchmarks, built in memory from fixed seeds, so every run
// on every machine converts the same texts and values.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// Many texts in one block, each followed by a NUL so that strtod can read it in place.
struct text_corpus {
    std::string bytes;
    std::vector<std::size_t> starts;

    void add(std::string_view text) {
        starts.push_back(bytes.size());
        bytes.append(text);
        bytes.push_back('\0');
    }
    std::size_t size() const { return starts.size(); }
    const char* c_str(std::size_t i) const { return bytes.data() + starts[i]; }
    std::string_view operator[](std::size_t i) const {
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] - 1 : bytes.size() - 1;
        return {bytes.data() + starts[i], end - starts[i]};
    }
};

// Only the raw output of the engine is used: distributions differ between standard
// libraries, and the corpora must not.
class random_source {
public:
    explicit random_source(std::uint64_t seed) : engine_(seed) {}
    std::uint64_t bits() { return engine_(); }
    unsigned below(unsigned bound) { return static_cast<unsigned>(engine_() % bound); }
    char digit() { return static_cast<char>('0' + below(10)); }
    char nonzero_digit() { return static_cast<char>('1' + below(9)); }

private:
    std::mt19937_64 engine_;
};

inline std::string shortest_text(double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return {text, end};
}

// Random finite binary64 values in their shortest text: "-1.2345678e-300", "0.000123".
inline std::string random_shortest(random_source& random) {
    for (;;) {
        double value;
        const std::uint64_t bits = random.bits();
        std::memcpy(&value, &bits, sizeof value);
        if (value - value == 0.0) return shortest_text(value);  // finite
    }
}

// Numbers as people type them: "42", "-7", "3.5", "-12.25".
inline std::string typed_number(random_source& random) {
    std::string text = random.below(4) == 0 ? "-" : "";
    text += std::to_string(random.below(1000));
    if (const unsigned fraction_digits = random.below(3); fraction_digits > 0) {
        text += '.';
        for (unsigned i = 0; i < fraction_digits; ++i) text += random.digit();
    }
    return text;
}

// The dialog's own values, as bench/dialog_input types them: integers and decimals of up
// to 7 significant digits with up to 3 after the point, the last digit not zero ("42",
// "-7", "3.5", "-1234.567").
inline std::string dialog_number(random_source& random) {
    const unsigned decimals = random.below(4);
    long long scaled = static_cast<long long>(random.below(2'000'000)) - 1'000'000;
    if (decimals > 0 && scaled % 10 == 0) scaled += scaled < 0 ? -1 : 1;
    const bool negative = scaled < 0;
    std::string digits = std::to_string(negative ? -scaled : scaled);
    if (decimals > 0) {
        if (digits.size() <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
        digits.insert(digits.size() - decimals, 1, '.');
    }
    return negative ? "-" + digits : digits;
}

// Plain decimals of 9 to 17 characters, a sign in half of them, the point anywhere
// between the digits, and a fraction of a whole number now and then: "-23456.789",
// "1234567.891", "-0.001234567".
inline std::string decimal_9_to_17(random_source& random) {
    const unsigned length = 9 + random.below(9);
    std::string text = random.below(2) == 0 ? "-" : "";
    const auto digits = static_cast<unsigned>(length - text.size() - 1);
    const unsigned integer_digits = 1 + random.below(digits - 1);
    if (integer_digits == 1 && random.below(3) == 0) {  // "0.00ddd"
        text += "0.";
        const unsigned zeros = random.below(4);
        for (unsigned i = 1; i < digits; ++i) {
            text += i <= zeros ? '0' : i == zeros + 1 ? random.nonzero_digit() : random.digit();
        }
        return text;
    }
    text += random.nonzero_digit();
    for (unsigned i = 1; i < digits; ++i) {
        if (i == integer_digits) text += '.';
        text += random.digit();
    }
    return text;
}

// Numbers typed with an exponent, as bench/dialog_input --wide types them: up to 6
// significant digits, the point after the first, an exponent of up to 39 either way with
// either letter and a sign or none ("-7.131E+26", "3.76e-19", "4.2077e6").
inline std::string typed_exponent(random_source& random) {
    std::string text = random.below(3) == 0 ? "-" : "";
    text += random.nonzero_digit();
    if (const unsigned fraction_digits = random.below(6); fraction_digits > 0) {
        text += '.';
        for (unsigned i = 1; i < fraction_digits; ++i) text += random.digit();
        text += random.nonzero_digit();
    }
    text += random.below(4) == 0 ? 'E' : 'e';
    const char* const exponent_signs[] = {"", "-", "+", "-"};
    text += exponent_signs[random.below(4)];
    text += std::to_string(random.below(40));
    return text;
}

// A mantissa of `count` random digits, the first nonzero, with the point after 1 to 5 of them.
inline std::string random_mantissa(random_source& random, unsigned count) {
    std::string text(1, random.nonzero_digit());
    const unsigned point = 1 + random.below(5);
    for (unsigned i = 1; i < count; ++i) {
        if (i == point) text += '.';
        text += random.digit();
    }
    return text;
}

inline std::string digits_17_to_19(random_source& random) { return random_mantissa(random, 17 + random.below(3)); }
inline std::string digits_100(random_source& random) { return random_mantissa(random, 100); }

// The decorations of an entry that only our syntax reads.

inline std::string arabic_indic_digits(std::string_view ascii) {
    std::string text;
    for (const char c : ascii) {
        if (c >= '0' && c <= '9') {
            // U+0660 + value, two bytes in UTF-8
            text += '\xD9';
            text += static_cast<char>(0xA0 + (c - '0'));
        } else {
            text += c;
        }
    }
    return text;
}

inline std::string fullwidth_digits(std::string_view ascii) {
    std::string text;
    for (const char c : ascii) {
        if (c >= '0' && c <= '9') {
            // U+FF10 + value, three bytes in UTF-8
            text += "\xEF\xBC";
            text += static_cast<char>(0x90 + (c - '0'));
        } else {
            text += c;
        }
    }
    return text;
}

// An underscore after every third digit of a run, where another digit follows.
inline std::string underscored(std::string_view ascii) {
    std::string text;
    int run = 0;
    for (std::size_t i = 0; i < ascii.size(); ++i) {
        const bool digit = ascii[i] >= '0' && ascii[i] <= '9';
        run = digit ? run + 1 : 0;
        text += ascii[i];
        const bool next_digit = i + 1 < ascii.size() && ascii[i + 1] >= '0' && ascii[i + 1] <= '9';
        if (run % 3 == 0 && digit && next_digit) text += '_';
    }
    return text;
}

inline std::string spaced(std::string_view ascii) { return "  " + std::string(ascii) + "\t"; }
inline std::string wide_spaced(std::string_view ascii) { return "\xC2\xA0" + std::string(ascii) + "\xE3\x80\x80"; }

inline std::string as_is(std::string_view ascii) { return std::string(ascii); }

struct corpus_case {
    const char* label;
    std::string (*make)(random_source&);  // the plain ASCII text
    std::string (*decorate)(std::string_view);  // the entry as typed
    unsigned size_divisor;  // long texts: fewer of them, the same memory
};

// One row per corpus; the decorated rows are the plain rows' values in another dress, and
// are compared with std::from_chars on the plain text.
inline constexpr corpus_case cases[] = {
    {"shortest", random_shortest, as_is, 1},
    {"typed", typed_number, as_is, 1},
    {"dialog", dialog_number, as_is, 1},
    {"digits_17_19", digits_17_to_19, as_is, 1},
    {"digits_100", digits_100, as_is, 10},
    {"decimals_9_17", decimal_9_to_17, as_is, 1},
    {"exponents", typed_exponent, as_is, 1},
    {"typed_arabic_indic", typed_number, arabic_indic_digits, 1},
    {"shortest_arabic_indic", random_shortest, arabic_indic_digits, 1},
    {"digits_17_19_fullwidth", digits_17_to_19, fullwidth_digits, 1},
    {"digits_17_19_underscored", digits_17_to_19, underscored, 1},
    {"typed_spaced", typed_number, spaced, 1},
    {"shortest_wide_spaced", random_shortest, wide_spaced, 1},
};
inline constexpr std::size_t case_count = sizeof cases / sizeof cases[0];

inline bool is_plain(const corpus_case& c) { return c.decorate == as_is; }

struct corpus {
    text_corpus plain;    // what from_chars, fast_float and strtod read
    text_corpus entries;  // what parse_number reads
    std::vector<double> values;
};

inline corpus make_corpus(const corpus_case& c, std::size_t items) {
    random_source random(0x6772'6561'7465'7374);  // the same texts for every function
    corpus made;
    const std::size_t count = std::max<std::size_t>(1, items / c.size_divisor);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string plain = c.make(random);
        made.plain.add(plain);
        made.entries.add(c.decorate(plain));
        double value = 0.0;
        std::from_chars(plain.data(), plain.data() + plain.size(), value);
        made.values.push_back(value);
    }
    return made;
}

// One entry of `length` random digits, for the long-entry runs.
inline std::string long_digits(std::size_t length) {
    random_source random(0x6c6f'6e67);
    std::string text(length, '0');
    text[0] = random.nonzero_digit();
    for (std::size_t i = 1; i < length; ++i) text[i] = random.digit();
    return text;
}

}  // namespace bench
