// Arbitrary bytes as an entry: parse_number must agree, bit for bit, with a second
// reading of the entry syntax written here from the rules alone. That reading goes
// character by character and shares nothing with the real one but the list of Unicode
// digit runs (data, checked against the Unicode database by the CTest test
// unicode_digits_table_is_current); MPFR gives its value with exact integer and rational
// arithmetic. The same entry read in pieces of random sizes must give the same result as
// read whole, and so must the entry in a buffer that may be read past its end.
#include <gmp.h>
#include <mpfr.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "entry_buffer.hpp"
#include "fuzz_support.hpp"
#include "mpfr_support.hpp"
#include "number_text.hpp"
#include "unicode_digits.hpp"

namespace greatest::fuzz {
namespace {

// Step 0: the bytes as Unicode characters. A lead byte announces how many continuation
// bytes follow; the shortest encoding only, no surrogates, nothing past U+10FFFF.
std::optional<std::u32string> decode_utf8(std::string_view bytes) {
    std::u32string characters;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t continuation_bytes;
        char32_t value;
        char32_t smallest;
        if ((lead & 0x80u) == 0) {
            continuation_bytes = 0, value = lead, smallest = 0;
        } else if ((lead & 0xE0u) == 0xC0u) {
            continuation_bytes = 1, value = lead & 0x1Fu, smallest = 0x80;
        } else if ((lead & 0xF0u) == 0xE0u) {
            continuation_bytes = 2, value = lead & 0x0Fu, smallest = 0x800;
        } else if ((lead & 0xF8u) == 0xF0u) {
            continuation_bytes = 3, value = lead & 0x07u, smallest = 0x10000;
        } else {
            return std::nullopt;
        }
        for (std::size_t k = 1; k <= continuation_bytes; ++k) {
            if (i + k >= bytes.size()) return std::nullopt;
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0u) != 0x80u) return std::nullopt;
            value = (value << 6) | (next & 0x3Fu);
        }
        if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
        characters += value;
        i += 1 + continuation_bytes;
    }
    return characters;
}

// The digit value of a category Nd character, or -1.
int nd_digit_value(char32_t c) {
    for (const char32_t zero : digit_run_starts) {
        if (c >= zero && c <= zero + 9) return static_cast<int>(c - zero);
    }
    return -1;
}

// The 19 characters outside ASCII with the White_Space property.
bool is_wide_white_space(char32_t c) {
    constexpr char32_t wide_spaces[] = {0x0085, 0x00A0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
                                        0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A,
                                        0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    for (const char32_t space : wide_spaces) {
        if (c == space) return true;
    }
    return false;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Step 1: ASCII stays, wide white space becomes a space, a digit of any script becomes
// the ASCII digit of its value, anything else rejects.
std::optional<std::string> map_to_ascii(const std::u32string& characters) {
    std::string mapped;
    for (const char32_t c : characters) {
        if (c < 0x80) {
            mapped += static_cast<char>(c);
        } else if (is_wide_white_space(c)) {
            mapped += ' ';
        } else if (const int digit = nd_digit_value(c); digit >= 0) {
            mapped += static_cast<char>('0' + digit);
        } else {
            return std::nullopt;
        }
    }
    return mapped;
}

// Step 2: an underscore needs an ASCII digit on both sides, and then goes.
std::optional<std::string> drop_underscores(const std::string& mapped) {
    std::string kept;
    for (std::size_t i = 0; i < mapped.size(); ++i) {
        if (mapped[i] != '_') {
            kept += mapped[i];
            continue;
        }
        const bool digit_before = i > 0 && is_digit(mapped[i - 1]);
        const bool digit_after = i + 1 < mapped.size() && is_digit(mapped[i + 1]);
        if (!digit_before || !digit_after) return std::nullopt;
    }
    return kept;
}

// Step 3: space, tab, LF, VT, FF and CR at either end go.
std::string trim(const std::string& text) {
    const std::string_view narrow = " \t\n\v\f\r";
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && narrow.find(text[first]) != std::string_view::npos) ++first;
    while (last > first && narrow.find(text[last - 1]) != std::string_view::npos) --last;
    return text.substr(first, last - first);
}

enum class kind { decimal, infinity, nan };

struct matched_number {
    bool negative = false;
    kind what = kind::decimal;
    std::string integer_digits;
    std::string fraction_digits;
    bool exponent_negative = false;
    std::string exponent_digits;
};

std::string lower_case(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Step 4: sign? (decimal | "inf" | "infinity" | "nan"), and nothing after.
std::optional<matched_number> match(const std::string& text) {
    matched_number number;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        number.negative = text[i] == '-';
        ++i;
    }
    const std::string word = lower_case(text.substr(i));
    if (word == "inf" || word == "infinity") {
        number.what = kind::infinity;
        return number;
    }
    if (word == "nan") {
        number.what = kind::nan;
        return number;
    }
    while (i < text.size() && is_digit(text[i])) number.integer_digits += text[i++];
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) number.fraction_digits += text[i++];
    }
    if (number.integer_digits.empty() && number.fraction_digits.empty()) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            number.exponent_negative = text[i] == '-';
            ++i;
        }
        while (i < text.size() && is_digit(text[i])) number.exponent_digits += text[i++];
        if (number.exponent_digits.empty()) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    return number;
}

// The exponent, held at +-10^15 at most: that is far beyond any digit count an entry can
// have, so holding it there changes no result, and MPFR never sees it.
std::int64_t exponent_value(const matched_number& number) {
    constexpr std::int64_t cap = 1'000'000'000'000'000;
    std::int64_t exponent = 0;
    for (const char digit : number.exponent_digits) {
        exponent = exponent * 10 + (digit - '0');
        if (exponent > cap) exponent = cap;
    }
    return number.exponent_negative ? -exponent : exponent;
}

// Step 5 for a decimal: the nearest binary64 to digits x 10^scale, computed exactly.
double decimal_magnitude(const matched_number& number) {
    std::string digits = number.integer_digits + number.fraction_digits;
    digits.erase(0, digits.find_first_not_of('0'));
    if (digits.empty()) return 0.0;
    const std::int64_t scale = exponent_value(number) - static_cast<std::int64_t>(number.fraction_digits.size());
    // The value lies in [10^(point-1), 10^point).
    const std::int64_t point = static_cast<std::int64_t>(digits.size()) + scale;
    if (point > 400) return std::numeric_limits<double>::infinity();
    if (point < -400) return 0.0;

    mpz_t integer;
    mpz_init_set_str(integer, digits.c_str(), 10);
    mpz_t power;
    mpz_init(power);
    mpz_ui_pow_ui(power, 10, static_cast<unsigned long>(scale >= 0 ? scale : -scale));

    const binary64_exponent_range range;
    big_float nearest(53);
    int ternary;
    if (scale >= 0) {
        mpz_mul(integer, integer, power);
        ternary = mpfr_set_z(nearest.get(), integer, MPFR_RNDN);
    } else {
        mpq_t fraction;
        mpq_init(fraction);
        mpq_set_num(fraction, integer);
        mpq_set_den(fraction, power);
        mpq_canonicalize(fraction);
        ternary = mpfr_set_q(nearest.get(), fraction, MPFR_RNDN);
        mpq_clear(fraction);
    }
    ternary = mpfr_check_range(nearest.get(), ternary, MPFR_RNDN);
    mpfr_subnormalize(nearest.get(), ternary, MPFR_RNDN);
    const double magnitude = mpfr_get_d(nearest.get(), MPFR_RNDN);
    mpz_clear(power);
    mpz_clear(integer);
    return magnitude;
}

double value_of(const matched_number& number) {
    double magnitude = 0.0;
    switch (number.what) {
        case kind::infinity: magnitude = std::numeric_limits<double>::infinity(); break;
        case kind::nan: magnitude = std::numeric_limits<double>::quiet_NaN(); break;
        case kind::decimal: magnitude = decimal_magnitude(number); break;
    }
    return number.negative ? -magnitude : magnitude;
}

std::optional<double> reference_parse(std::string_view entry) {
    const auto characters = decode_utf8(entry);
    if (!characters) return std::nullopt;
    const auto mapped = map_to_ascii(*characters);
    if (!mapped) return std::nullopt;
    const auto kept = drop_underscores(*mapped);
    if (!kept) return std::nullopt;
    const std::string trimmed = trim(*kept);
    if (trimmed.empty()) return std::nullopt;
    const auto number = match(trimmed);
    if (!number) return std::nullopt;
    return value_of(*number);
}

std::string shown(const std::optional<double>& result) { return result ? hex_bits(*result) : "rejected"; }

bool same_result(const std::optional<double>& a, const std::optional<double>& b) {
    return a.has_value() == b.has_value() && (!a || bits_of(*a) == bits_of(*b));
}

// The entry fed to entry_reader in pieces of sizes drawn from a generator seeded by the
// entry itself (empty pieces and single bytes among them), so that every kind of boundary
// falls somewhere: inside a character, between an underscore and its digit, in a run of
// digits. A reader that says it rejected must never come to a number after all.
struct piecewise_result {
    std::optional<double> value;
    bool rejected_early = false;
};

piecewise_result read_in_pieces(std::string_view entry, std::uint64_t seed) {
    greatest::entry_reader reader;
    piecewise_result result;
    std::uint64_t state = seed;
    while (!entry.empty()) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        const std::uint64_t roll = state >> 33;
        const std::size_t limit = roll % 4 == 0 ? entry.size() : 9;
        const std::size_t size = std::min<std::size_t>(entry.size(), (roll >> 2) % (limit + 1));
        reader.read(entry.substr(0, size));
        entry.remove_prefix(size);
        result.rejected_early = result.rejected_early || reader.rejected();
    }
    result.value = reader.finish();
    return result;
}

}  // namespace
}  // namespace greatest::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace greatest::fuzz;
    const std::string_view entry(reinterpret_cast<const char*>(data), size);
    const std::optional<double> real = greatest::parse_number(entry);
    const std::optional<double> expected = reference_parse(entry);
    if (!same_result(real, expected)) fail("parse_number disagrees with the reference reading", entry, "parse_number: " + shown(real) + "\n  reference:    " + shown(expected));
    for (const std::string_view after : greatest::bytes_after_entries) {
        const greatest::entry_buffer buffer(entry, after);
        double number;
        const std::optional<double> in_buffer =
            greatest::parse_number(buffer.entry(), number) ? std::optional(number) : std::nullopt;
        if (!same_result(in_buffer, real)) {
            fail("the entry in a buffer differs from the entry alone", entry,
                 "followed by " + escaped(after) + ": " + shown(in_buffer) + "\n  alone: " + shown(real));
        }
    }
    std::uint64_t seed = entry.size();
    for (const char c : entry) seed = seed * 31 + static_cast<unsigned char>(c);
    for (const std::uint64_t round : {0u, 1u, 2u}) {
        const piecewise_result pieces = read_in_pieces(entry, seed + round);
        if (!same_result(pieces.value, real)) {
            fail("the entry read in pieces differs from parse_number", entry,
                 "in pieces: " + shown(pieces.value) + "\n  whole:     " + shown(real));
        }
        if (pieces.rejected_early && pieces.value) fail("an entry rejected early became a number", entry, shown(pieces.value));
    }
    return 0;
}
