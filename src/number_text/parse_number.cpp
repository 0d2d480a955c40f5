// Entry syntax: map characters, check underscores, trim, match the grammar, convert.
//
// The conversion itself is std::from_chars. Everything around it is ours: the grammar we
// accept differs from the one from_chars accepts, and we never hand it an extreme. We find
// the decimal position P of the first significant digit ourselves (value = 0.d1d2... x 10^P),
// settle every P outside binary64's reach as zero or infinity, and give from_chars either
// the entry's own short text or a bounded rewrite of a long one.
//
// Most entries are plain ASCII in from_chars' own grammar, and for those the steps above
// would only repeat what from_chars checks anyway. So a short entry goes to from_chars
// first, and is settled there when from_chars reads all of it in range; everything else
// takes the steps.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>

#include "entry_characters.hpp"
#include "number_text.hpp"

namespace greatest {
namespace {

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Long entries are mostly long runs of plain bytes, so the scans over them look at eight
// bytes at a time; each test holds for a word when it holds for each of its bytes.
std::uint64_t eight_bytes_at(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

constexpr std::uint64_t each_byte(unsigned char byte) { return 0x0101010101010101u * byte; }

constexpr bool are_ascii_digits(std::uint64_t word) {
    return (word & each_byte(0xF0)) == each_byte(0x30) && ((word + each_byte(0x06)) & each_byte(0xF0)) == each_byte(0x30);
}

constexpr bool are_ascii_but_underscore(std::uint64_t word) {
    const std::uint64_t zero_at_underscore = word ^ each_byte('_');
    const bool underscore = ((zero_at_underscore - each_byte(0x01)) & ~zero_at_underscore & each_byte(0x80)) != 0;
    return (word & each_byte(0x80)) == 0 && !underscore;
}

// The length of the longest prefix of `text` whose bytes all pass `byte_test`.
template <typename word_test, typename byte_test>
std::size_t prefix_length(std::string_view text, word_test words_pass, byte_test byte_passes) {
    std::size_t length = 0;
    while (text.size() - length >= 8 && words_pass(eight_bytes_at(text.data() + length))) length += 8;
    while (length < text.size() && byte_passes(text[length])) ++length;
    return length;
}

// ---------------------------------------------------------------------------------------
// The shortcut: from_chars on the text as it is.

// Within this length, an exponent too long for a from_chars to count in full (one may
// stop counting somewhere past ten thousand) still puts the value far out of range,
// where from_chars reports it and the full steps take over.
constexpr std::size_t shortcut_length = 4096;

// Gives the value of `text` when from_chars alone settles it: all of the text read, in
// range, and in our grammar too (from_chars also reads "nan(...)", which we do not).
// false leaves the decision to the full steps, rejection included.
bool read_whole_with_from_chars(std::string_view text, double& value) {
    if (text.empty() || text.size() > shortcut_length || text.back() == ')') return false;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc{} || result.ptr != text.data() + text.size()) return false;
    // "-nan" is a NaN with its sign bit set, whatever from_chars makes of it.
    if (std::isnan(value)) value = std::copysign(value, text.front() == '-' ? -1.0 : 1.0);
    return true;
}

// ---------------------------------------------------------------------------------------
// Steps 1 and 2: map characters and check underscores, in one pass.

constexpr char32_t invalid_utf8 = 0xFFFFFFFF;

// Decodes the character starting at `p`, a non-ASCII lead byte, and moves `p` past it.
// Anything but the shortest encoding of a scalar value is invalid: stray continuation
// bytes, overlong forms, surrogates, code points past U+10FFFF, truncated sequences.
char32_t decode_utf8(const unsigned char*& p, const unsigned char* end) {
    constexpr auto continuation = [](unsigned char byte) { return (byte & 0xC0u) == 0x80u; };
    const unsigned char lead = p[0];
    const auto left = end - p;
    if (lead >= 0xC2 && lead <= 0xDF) {
        if (left < 2 || !continuation(p[1])) return invalid_utf8;
        const char32_t c = (lead & 0x1Fu) << 6 | (p[1] & 0x3Fu);
        p += 2;
        return c;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        // Most digits of other scripts take three bytes: both continuations in one test.
        if (left < 3 || ((p[1] & 0xC0u) | (p[2] & 0xC0u) >> 2) != 0xA0u) return invalid_utf8;
        const char32_t c = (lead & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
        if (c < 0x800 || c - 0xD800 < 0x800) return invalid_utf8;
        p += 3;
        return c;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (left < 4 || !continuation(p[1]) || !continuation(p[2]) || !continuation(p[3])) return invalid_utf8;
        const char32_t c = (lead & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
        if (c < 0x10000 || c > 0x10FFFF) return invalid_utf8;
        p += 4;
        return c;
    }
    return invalid_utf8;
}

// The UTF-8 bytes of the digits of the script seen last, when its ten digits differ only
// in their last byte (true of the two- and three-byte scripts but a few): then the next
// digit of that script is known by comparing bytes, without decoding it.
struct digit_bytes {
    unsigned char lead = 0;    // 0 while there is no such script
    unsigned char second = 0;  // for three-byte digits
    unsigned char zero_last = 0;  // the last byte of the script's digit zero
    int length = 0;

    void remember(char32_t zero) {
        length = 0;
        if ((zero & 0x3Fu) + 9 > 0x3Fu || zero >= 0x10000) return;
        zero_last = static_cast<unsigned char>(0x80u | (zero & 0x3Fu));
        if (zero < 0x800) {
            lead = static_cast<unsigned char>(0xC0u | zero >> 6);
            length = 2;
        } else {
            lead = static_cast<unsigned char>(0xE0u | zero >> 12);
            second = static_cast<unsigned char>(0x80u | ((zero >> 6) & 0x3Fu));
            length = 3;
        }
    }

    // The ASCII digit at `p`, moving `p` past it, or 0 when `p` holds no digit of the script.
    char take(const unsigned char*& p, const unsigned char* end) const {
        if (length == 2 && end - p >= 2 && p[0] == lead && static_cast<unsigned char>(p[1] - zero_last) < 10) {
            const char digit = static_cast<char>('0' + (p[1] - zero_last));
            p += 2;
            return digit;
        }
        if (length == 3 && end - p >= 3 && p[0] == lead && p[1] == second &&
            static_cast<unsigned char>(p[2] - zero_last) < 10) {
            const char digit = static_cast<char>('0' + (p[2] - zero_last));
            p += 3;
            return digit;
        }
        return 0;
    }
};

// The ASCII character that a non-ASCII one stands for, or 0 when it rejects the entry.
char map_wide_character(char32_t c, digit_bytes& last_script) {
    if (const int digit = decimal_digit_value(c); digit >= 0) {
        last_script.remember(c - static_cast<char32_t>(digit));
        return static_cast<char>('0' + digit);
    }
    if (is_wide_space(c)) return ' ';
    return 0;
}

// Where a mapped entry lives: short entries on the stack, long ones on the heap, so the
// per-entry cost is at most one allocation and none for the entries people type.
struct mapping_buffer {
    char small[256];
    std::unique_ptr<char[]> large;

    char* reserve(std::size_t size) {
        if (size <= sizeof small) return small;
        large = std::make_unique_for_overwrite<char[]>(size);
        return large.get();
    }
};

// Gives the entry as plain ASCII with every character mapped and the allowed underscores
// removed, or nullopt when a character or an underscore rejects it. An entry that is ASCII
// without underscores is given back as it is; otherwise the mapped text goes to `buffer`
// (never longer than the entry: every mapped character was at least two bytes).
std::optional<std::string_view> map_characters(std::string_view entry, mapping_buffer& buffer) {
    const std::size_t plain = prefix_length(entry, are_ascii_but_underscore, [](char c) {
        return static_cast<unsigned char>(c) < 0x80 && c != '_';
    });
    if (plain == entry.size()) return entry;

    char* const out_begin = buffer.reserve(entry.size());
    std::copy_n(entry.data(), plain, out_begin);
    char* out = out_begin + plain;

    const auto* p = reinterpret_cast<const unsigned char*>(entry.data()) + plain;
    const auto* const end = reinterpret_cast<const unsigned char*>(entry.data()) + entry.size();
    bool underscore_waits_for_digit = false;
    digit_bytes last_script;
    while (p != end) {
        char c = static_cast<char>(*p);
        if (*p < 0x80) {
            ++p;
            if (c == '_') {
                // Only right after a digit (not after another underscore), and a digit next.
                if (underscore_waits_for_digit || out == out_begin || !is_ascii_digit(out[-1])) return std::nullopt;
                underscore_waits_for_digit = true;
                continue;
            }
        } else if (c = last_script.take(p, end); c == 0) {
            const char32_t wide = decode_utf8(p, end);
            if (wide == invalid_utf8) return std::nullopt;
            c = map_wide_character(wide, last_script);
            if (c == 0) return std::nullopt;
        }
        if (underscore_waits_for_digit && !is_ascii_digit(c)) return std::nullopt;
        underscore_waits_for_digit = false;
        *out++ = c;
    }
    if (underscore_waits_for_digit) return std::nullopt;
    return std::string_view(out_begin, static_cast<std::size_t>(out - out_begin));
}

// ---------------------------------------------------------------------------------------
// Step 3: trim.

constexpr bool is_narrow_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view trim_narrow_space(std::string_view text) {
    while (!text.empty() && is_narrow_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_narrow_space(text.back())) text.remove_suffix(1);
    return text;
}

// ---------------------------------------------------------------------------------------
// Step 4: the grammar.

enum class number_kind { decimal, infinity, nan };

struct number_parts {
    bool negative = false;
    number_kind kind = number_kind::decimal;
    std::string_view integer_digits;
    std::string_view fraction_digits;
    std::string_view mantissa;  // integer digits through fraction digits, '.' included
    bool exponent_negative = false;
    std::string_view exponent_digits;  // empty when the entry has no exponent
};

bool equals_ignoring_case(std::string_view text, std::string_view lower_word) {
    return std::equal(text.begin(), text.end(), lower_word.begin(), lower_word.end(),
                      [](char a, char b) { return (a | 0x20) == b; });
}

std::string_view take_digits(std::string_view& text) {
    const std::size_t count = prefix_length(text, are_ascii_digits, is_ascii_digit);
    const std::string_view digits = text.substr(0, count);
    text.remove_prefix(count);
    return digits;
}

bool take_sign(std::string_view& text) {
    if (text.empty() || (text.front() != '+' && text.front() != '-')) return false;
    const bool negative = text.front() == '-';
    text.remove_prefix(1);
    return negative;
}

std::optional<number_parts> match_number(std::string_view text) {
    number_parts parts;
    parts.negative = take_sign(text);

    if (equals_ignoring_case(text, "inf") || equals_ignoring_case(text, "infinity")) {
        parts.kind = number_kind::infinity;
        return parts;
    }
    if (equals_ignoring_case(text, "nan")) {
        parts.kind = number_kind::nan;
        return parts;
    }

    const char* const mantissa_begin = text.data();
    parts.integer_digits = take_digits(text);
    if (!text.empty() && text.front() == '.') {
        text.remove_prefix(1);
        parts.fraction_digits = take_digits(text);
    }
    if (parts.integer_digits.empty() && parts.fraction_digits.empty()) return std::nullopt;
    parts.mantissa = std::string_view(mantissa_begin, static_cast<std::size_t>(text.data() - mantissa_begin));

    if (!text.empty() && (text.front() == 'e' || text.front() == 'E')) {
        text.remove_prefix(1);
        parts.exponent_negative = take_sign(text);
        parts.exponent_digits = take_digits(text);
        if (parts.exponent_digits.empty()) return std::nullopt;
    }
    if (!text.empty()) return std::nullopt;
    return parts;
}

// ---------------------------------------------------------------------------------------
// Step 5: the value.

// A decimal 0.d1d2... x 10^P lies in [10^(P-1), 10^P). From P = 310 on it is at least
// 1e309, past the largest finite value; up to P = -324 it is below 1e-324, less than half
// the smallest subnormal. Only the positions between need from_chars.
constexpr std::int64_t highest_finite_position = 309;
constexpr std::int64_t lowest_nonzero_position = -323;

// Exponents are read with saturation: anything this large already puts P far outside the
// range above, for any entry that fits in memory.
constexpr std::int64_t exponent_ceiling = 1'000'000'000'000'000'000;

std::int64_t saturated_exponent(const number_parts& parts) {
    std::int64_t exponent = 0;
    for (const char digit : parts.exponent_digits) {
        if (exponent >= exponent_ceiling / 10) return parts.exponent_negative ? -exponent_ceiling : exponent_ceiling;
        exponent = exponent * 10 + (digit - '0');
    }
    return parts.exponent_negative ? -exponent : exponent;
}

// Any binary64 value, and any halfway point between two of them, has at most 767
// significant decimal digits. Keeping more than that many digits and replacing the rest
// by a single nonzero digit when any of them is nonzero cannot move the value across one
// of those points, so the rounding is the same as for the whole string.
constexpr std::size_t kept_digits = 780;

// Room for the kept digits, one sticky digit, 'e', a sign and the exponent.
constexpr std::size_t rewrite_capacity = kept_digits + 1 + 1 + 1 + 20;

// Writes the significant digits of the mantissa, from its first nonzero digit on, as an
// integer with an exponent that gives back the same value at decimal position `position`.
std::size_t rewrite_significant_digits(std::string_view mantissa, std::int64_t position,
                                       char (&out)[rewrite_capacity]) {
    std::size_t count = 0;
    bool dropped_nonzero = false;
    for (const char c : mantissa) {
        if (c == '.' || (count == 0 && c == '0')) continue;
        if (count < kept_digits) {
            out[count++] = c;
        } else if (c != '0') {
            dropped_nonzero = true;
            break;
        }
    }
    if (dropped_nonzero) out[count++] = '1';
    out[count++] = 'e';
    const auto end = std::to_chars(out + count, out + rewrite_capacity,
                                   position - static_cast<std::int64_t>(count - 1));
    return static_cast<std::size_t>(end.ptr - out);
}

// The magnitude of a decimal, correctly rounded.
double decimal_magnitude(const number_parts& parts) {
    std::int64_t first_digit_position;
    if (const auto i = parts.integer_digits.find_first_not_of('0'); i != std::string_view::npos) {
        first_digit_position = static_cast<std::int64_t>(parts.integer_digits.size() - i);
    } else if (const auto f = parts.fraction_digits.find_first_not_of('0'); f != std::string_view::npos) {
        first_digit_position = -static_cast<std::int64_t>(f);
    } else {
        return 0.0;
    }
    const std::int64_t position = first_digit_position + saturated_exponent(parts);
    if (position > highest_finite_position) return std::numeric_limits<double>::infinity();
    if (position < lowest_nonzero_position) return 0.0;

    // Short entries go to from_chars as they are; it handles them exactly.
    const bool ordinary = parts.mantissa.size() <= kept_digits && parts.exponent_digits.size() <= 5;
    char rewritten[rewrite_capacity];
    std::string_view text;
    if (ordinary) {
        const char* const end = parts.exponent_digits.empty()
                                    ? parts.mantissa.data() + parts.mantissa.size()
                                    : parts.exponent_digits.data() + parts.exponent_digits.size();
        text = std::string_view(parts.mantissa.data(), static_cast<std::size_t>(end - parts.mantissa.data()));
    } else {
        text = std::string_view(rewritten, rewrite_significant_digits(parts.mantissa, position, rewritten));
    }

    double magnitude = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars does not say which way: the position does.
        return position > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return magnitude;
}

double number_value(const number_parts& parts) {
    double magnitude;
    switch (parts.kind) {
        case number_kind::infinity: magnitude = std::numeric_limits<double>::infinity(); break;
        case number_kind::nan: magnitude = std::numeric_limits<double>::quiet_NaN(); break;
        default: magnitude = decimal_magnitude(parts); break;
    }
    return parts.negative ? std::copysign(magnitude, -1.0) : magnitude;
}

// The full steps, for whatever the shortcut did not settle.
std::optional<double> parse_mapped_entry(std::string_view entry) {
    mapping_buffer buffer;
    const auto mapped = map_characters(entry, buffer);
    if (!mapped) return std::nullopt;
    const std::string_view trimmed = trim_narrow_space(*mapped);
    if (trimmed.empty()) return std::nullopt;
    if (double value; trimmed.size() != entry.size() && read_whole_with_from_chars(trimmed, value)) return value;
    const auto parts = match_number(trimmed);
    if (!parts) return std::nullopt;
    return number_value(*parts);
}

}  // namespace

std::optional<double> parse_number(std::string_view entry) {
    // An entry that starts with white space or a non-ASCII character cannot be read whole.
    const bool plain_start = !entry.empty() && static_cast<unsigned char>(entry.front()) < 0x80 &&
                             !is_narrow_space(entry.front());
    if (double value; plain_start && read_whole_with_from_chars(entry, value)) return value;
    return parse_mapped_entry(entry);
}

}  // namespace greatest
