// Entry syntax: map characters, check underscores, trim, match the grammar, convert.
//
// The steps run as one pass over the bytes, so that an entry can arrive in pieces and be
// read in bounded memory (entry_reader): each byte is mapped (step 1), checked against the
// underscore rule (step 2), and handed to the grammar (step 4), whose first and last states
// take the white space that the trimming step removes (step 3). The value (step 5) is made
// from what the grammar kept: the first 780 significant digits, a sticky flag for the rest,
// and the decimal point P (value = 0.d1d2... x 10^P). Every P outside binary64's reach is
// settled as zero or infinity here; the rest goes to std::from_chars as a short rewrite of
// the digits.
//
// Most entries are short plain ASCII, for which the steps would only repeat what simpler
// code checks: parse_number lists its shortcuts, in order, before the reader (at the end
// of this file). The fast decimal path (exact_decimal.hpp) is ours for speed: it reads
// the entries people type in a fraction of from_chars' instructions, and the shortest
// texts of doubles in fewer (docs/performance.md).
// std::from_chars, on millions of random entries, and MPFR are its oracles, and the table
// tests run again with every shortcut off.

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <system_error>

#include "entry_characters.hpp"
#include "byte_words.hpp"
#include "entry_state.hpp"
#include "exact_decimal.hpp"
#include "shortcuts.hpp"
#include "number_text.hpp"

namespace greatest {
namespace {

using namespace byte_words;

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// ---------------------------------------------------------------------------------------
// Step 1: characters.

constexpr char32_t invalid_utf8 = 0xFFFFFFFF;

// The length of the UTF-8 sequence that `lead` begins, or 0 when no valid one begins so.
constexpr int utf8_length(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Decodes the character of `length` bytes at `p`, whose lead byte announced that length.
// Anything but the shortest encoding of a scalar value is invalid: stray continuation
// bytes, overlong forms, surrogates, code points past U+10FFFF.
char32_t decode_utf8(const unsigned char* p, int length) {
    constexpr auto continuation = [](unsigned char byte) { return (byte & 0xC0u) == 0x80u; };
    switch (length) {
        case 2:
            if (!continuation(p[1])) return invalid_utf8;
            return (p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu);
        case 3: {
            // Most digits of other scripts take three bytes: both continuations in one test.
            if (((p[1] & 0xC0u) | (p[2] & 0xC0u) >> 2) != 0xA0u) return invalid_utf8;
            const char32_t c = (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
            return c < 0x800 || c - 0xD800 < 0x800 ? invalid_utf8 : c;
        }
        case 4: {
            if (!continuation(p[1]) || !continuation(p[2]) || !continuation(p[3])) return invalid_utf8;
            const char32_t c = (p[0] & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
            return c < 0x10000 || c > 0x10FFFF ? invalid_utf8 : c;
        }
        default:
            return invalid_utf8;
    }
}

// ---------------------------------------------------------------------------------------
// Step 5: the value.

// A decimal 0.d1d2... x 10^P lies in [10^(P-1), 10^P). From P = 310 on it is at least
// 1e309, past the largest finite value; up to P = -324 it is below 1e-324, less than half
// the smallest subnormal. Only the points between need from_chars.
constexpr std::int64_t highest_finite_point = 309;
constexpr std::int64_t lowest_nonzero_point = -323;

// The counters saturate here: anything this large already puts P far outside the range
// above, for any entry shorter than an exabyte.
constexpr std::int64_t counter_ceiling = 1'000'000'000'000'000'000;

constexpr std::int64_t saturated_sum(std::int64_t a, std::int64_t b) {
    return std::clamp(a + b, -2 * counter_ceiling, 2 * counter_ceiling);
}

// Room for the kept digits, one sticky digit, 'e', a sign and the exponent.
constexpr std::size_t rewrite_capacity = entry_state::kept_digits + 1 + 1 + 1 + 20;

}  // namespace

// ---------------------------------------------------------------------------------------
// The reader: step 1 on the bytes, then each mapped character through steps 2 to 4.

void entry_state::read(std::string_view piece) {
    const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
    const auto* const end = p + piece.size();
    if (mapper_.split_size > 0 && state_ != state::rejected) {
        const int c = mapper_.complete_split(p, end);
        if (c == character_mapper::rejects) state_ = state::rejected;
        if (c >= 0) match(static_cast<char>(c));
    }
    take_characters(p, end);
}

const unsigned char* entry_state::take_characters(const unsigned char* p, const unsigned char* end) {
    while (p != end && state_ != state::rejected) {
        // The long runs of long entries, without a character at a time.
        if (run_ahead(p, end)) {
            if (state_ == state::integer || state_ == state::fraction) {
                p = take_digit_run(p, end);
                if (!mapper_.underscore_waits) p = take_script_digit_run(p, end);
            } else {
                p = take_space_run(p, end);
            }
            if (p == end) break;
        }
        const int c = mapper_.next(p, end);
        if (c < 0) {
            if (c == character_mapper::rejects) state_ = state::rejected;
            continue;  // an underscore dropped, or the rest of a character in the next piece
        }
        // The commonest character, a digit of the mantissa, goes straight to step 5.
        if (is_ascii_digit(static_cast<char>(c)) && (state_ == state::integer || state_ == state::fraction)) {
            take_digit(static_cast<char>(c));
            continue;
        }
        match(static_cast<char>(c));
    }
    return p;
}

// Whether a long run starts at `p`, one that the run readers take faster than a character
// at a time: digits past the kept ones, a word of leading zeros, a word of white space.
inline bool entry_state::run_ahead(const unsigned char* p, const unsigned char* end) const {
    if (mapper_.underscore_waits) return false;
    switch (state_) {
        case state::integer:
        case state::fraction:
            return digit_count_ == kept_digits || (digit_count_ == 0 && end - p >= 8 && eight_bytes_at(p) == each_byte('0'));
        case state::leading_space:
        case state::trailing_space:
            return (end - p >= 8 && narrow_space_bytes(eight_bytes_at(p)) == each_byte(0x80)) ||
                   mapper_.wide_space_may_begin(p);
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------------------
// Steps 1 and 2: the mapper.

int character_mapper::next(const unsigned char*& p, const unsigned char* end) {
    char c;
    if (*p < 0x80) {
        c = static_cast<char>(*p++);
    } else if (const int digit = last_script.digit_at(p, end); digit >= 0) {
        c = static_cast<char>('0' + digit);  // a digit of the script seen last
        p += last_script.length;
    } else {
        const int length = utf8_length(*p);
        if (length == 0) return rejects;
        if (end - p < length) {  // the rest comes with the next piece
            split_size = static_cast<unsigned char>(end - p);
            std::memcpy(split, p, split_size);
            p = end;
            return incomplete;
        }
        c = map_wide_character(decode_utf8(p, length));
        if (c == ' ') {  // remembered: white space comes in runs
            wide_space_length = static_cast<unsigned char>(length);
            std::memcpy(wide_space, p, static_cast<std::size_t>(length));
        }
        p += length;
        if (c == 0) return rejects;
    }
    return underscore_rule(c);
}

int character_mapper::complete_split(const unsigned char*& p, const unsigned char* end) {
    const int length = utf8_length(split[0]);
    while (split_size < length && p != end) split[split_size++] = *p++;
    if (split_size < length) return incomplete;
    split_size = 0;
    const char c = map_wide_character(decode_utf8(split, length));
    if (c == 0) return rejects;
    return underscore_rule(c);
}

int character_mapper::underscore_rule(char c) {
    if (c == '_') {
        if (!after_digit || underscore_waits) return rejects;
        underscore_waits = true;
        return dropped;
    }
    const bool digit = is_ascii_digit(c);
    if (underscore_waits && !digit) return rejects;
    underscore_waits = false;
    after_digit = digit;
    return c;
}

// underscore_rule a word at a time: an underscore is barred where the byte before is one,
// and in the first byte where no underscore may come. The first byte's bar comes from the
// word before in a local, which the compiler keeps in a register; kept in the members, it
// would be stored at every word, since for all the compiler knows the entry's bytes are
// the mapper itself.
template <typename digits_of_word>
const unsigned char* character_mapper::take_digit_words(const unsigned char* p, const unsigned char* end,
                                                        digits_of_word&& digits) {
    const unsigned char* const start = p;
    std::uint64_t barred_first = after_digit && !underscore_waits ? 0 : 0x80;
    for (; end - p >= 8; p += 8) {
        const std::uint64_t word = eight_bytes_at(p);
        const std::uint64_t digit_mask = digit_bytes(word);
        const std::uint64_t underscores = zero_bytes(word ^ each_byte('_'));
        if ((digit_mask | underscores) != each_byte(0x80) || (underscores & (underscores << 8 | barred_first)) != 0) {
            break;
        }
        digits(word, digit_mask);
        barred_first = underscores >> 56;
    }
    if (p != start) {
        after_digit = true;  // an underscore leaves it as the digit before it set it
        underscore_waits = barred_first != 0;
    }
    return p;
}

// The ASCII character that a non-ASCII one stands for, or 0 when it rejects the entry.
char character_mapper::map_wide_character(char32_t c) {
    if (c == invalid_utf8) return 0;
    if (is_wide_space(c)) return ' ';
    if (const int digit = decimal_digit_value(c); digit >= 0) {
        // Remember the script when its ten digits share all but the last byte.
        const char32_t zero = c - static_cast<char32_t>(digit);
        script_digits& script = last_script;
        script.length = 0;
        if ((zero & 0x3Fu) + 9 <= 0x3Fu && zero < 0x10000) {
            script.zero_last = static_cast<unsigned char>(0x80u | (zero & 0x3Fu));
            if (zero < 0x800) {
                script.lead = static_cast<unsigned char>(0xC0u | zero >> 6);
                script.length = 2;
            } else {
                script.lead = static_cast<unsigned char>(0xE0u | zero >> 12);
                script.second = static_cast<unsigned char>(0x80u | ((zero >> 6) & 0x3Fu));
                script.length = 3;
            }
        }
        return static_cast<char>('0' + digit);
    }
    return 0;
}

// Steps 3 and 4: white space before and after the number, and the grammar between.
inline void entry_state::match(char c) {
    switch (state_) {
        case state::leading_space:
            if (is_narrow_space(c)) return;
            if (c == '+' || c == '-') {
                negative_ = c == '-';
                state_ = state::after_sign;
                return;
            }
            start_number(c);
            return;
        case state::after_sign:
            start_number(c);
            return;
        case state::integer:
            if (is_ascii_digit(c)) return take_digit(c);
            if (c == '.') return void(state_ = state::fraction);
            break;
        case state::lone_point:
            if (is_ascii_digit(c)) {
                state_ = state::fraction;
                return take_digit(c);
            }
            return void(state_ = state::rejected);
        case state::fraction:
            if (is_ascii_digit(c)) return take_digit(c);
            break;
        case state::exponent_mark:
            if (c == '+' || c == '-') {
                exponent_negative_ = c == '-';
                return void(state_ = state::exponent_sign);
            }
            [[fallthrough]];
        case state::exponent_sign:
            if (is_ascii_digit(c)) {
                state_ = state::exponent;
                return take_digit(c);
            }
            return void(state_ = state::rejected);
        case state::exponent:
            if (is_ascii_digit(c)) return take_digit(c);
            if (is_narrow_space(c)) return void(state_ = state::trailing_space);
            return void(state_ = state::rejected);
        case state::word:
            if (is_narrow_space(c) && word_complete()) return void(state_ = state::trailing_space);
            return take_word_letter(c);
        case state::trailing_space:
            if (!is_narrow_space(c)) state_ = state::rejected;
            return;
        case state::rejected:
            return;
    }
    // The end of a mantissa, in the integer or fraction state.
    if (c == 'e' || c == 'E') {
        state_ = state::exponent_mark;
    } else if (is_narrow_space(c)) {
        state_ = state::trailing_space;
    } else {
        state_ = state::rejected;
    }
}

inline void entry_state::start_number(char c) {
    if (is_ascii_digit(c)) {
        state_ = state::integer;
        take_digit(c);
    } else if (c == '.') {
        state_ = state::lone_point;
    } else if ((c | 0x20) == 'i' || (c | 0x20) == 'n') {
        word_ = (c | 0x20) == 'i' ? "infinity" : "nan";
        word_matched_ = 1;
        state_ = state::word;
    } else {
        state_ = state::rejected;
    }
}

void entry_state::take_word_letter(char c) {
    if (word_matched_ < std::strlen(word_) && (c | 0x20) == word_[word_matched_]) {
        ++word_matched_;
    } else {
        state_ = state::rejected;
    }
}

bool entry_state::word_complete() const { return word_matched_ == 3 || word_matched_ == std::strlen(word_); }

// Step 5, as the digits come: the significant ones kept, the point and the exponent
// counted.
inline void entry_state::take_digit(char digit) {
    switch (state_) {
        case state::integer:
            if (digit_count_ == 0 && digit == '0') return;  // a leading zero
            keep_digit(digit);
            point_ = std::min(point_ + 1, counter_ceiling);
            return;
        case state::fraction:
            if (digit_count_ == 0 && digit == '0') {
                point_ = std::max(point_ - 1, -counter_ceiling);
                return;
            }
            keep_digit(digit);
            return;
        default:  // the exponent
            exponent_ = exponent_ >= counter_ceiling / 10 ? counter_ceiling : exponent_ * 10 + (digit - '0');
            return;
    }
}

inline void entry_state::keep_digit(char digit) {
    if (digit_count_ < kept_digits) {
        digits_[digit_count_++] = digit;
    } else if (digit != '0') {
        dropped_nonzero_ = true;
    }
}

// A run of ASCII digits in the mantissa: the same as taking them one by one.
const unsigned char* entry_state::take_digit_run(const unsigned char* p, const unsigned char* end) {
    const unsigned char* const run_start = p;
    if (digit_count_ == 0) {  // leading zeros
        const unsigned char* const zeros_start = p;
        while (end - p >= 8 && eight_bytes_at(p) == each_byte('0')) p += 8;
        if (state_ == state::fraction) point_ = std::max(point_ - (p - zeros_start), -counter_ceiling);
    }
    // The first digits one by one: there are few of them.
    while (digit_count_ < kept_digits && p != end && is_ascii_digit(static_cast<char>(*p))) {
        take_digit(static_cast<char>(*p++));
    }
    if (p != run_start) mapper_.take_digits();
    if (digit_count_ < kept_digits || p == end) return p;

    // Past the kept digits only the count and any nonzero digit matter. Runs of plain
    // digits go sixteen bytes at a time; words that also hold underscores, eight.
    const unsigned char* const start = p;
    std::uint64_t nonzero = 0;
    while (end - p >= 16) {
        const std::uint64_t first = eight_bytes_at(p);
        const std::uint64_t second = eight_bytes_at(p + 8);
        if ((digit_bytes(first) & digit_bytes(second)) != each_byte(0x80)) break;
        nonzero |= (first | second) ^ each_byte('0');
        p += 16;
    }
    if (p != start) mapper_.take_digits();
    std::size_t count = static_cast<std::size_t>(p - start);
    p = mapper_.take_digit_words(p, end, [&](std::uint64_t word, std::uint64_t digits) {
        nonzero |= digits & ~zero_bytes(word ^ each_byte('0'));
        count += ((digits >> 7) * each_byte(1)) >> 56;  // the count of digit bytes
    });
    if (p == start) return p;
    if (!mapper_.underscore_waits) {
        const unsigned char* const digits_start = p;
        while (p != end && is_ascii_digit(static_cast<char>(*p))) nonzero |= static_cast<unsigned>(*p++ ^ '0');
        count += static_cast<std::size_t>(p - digits_start);
    }
    count_digits(count, nonzero != 0);
    return p;
}

// A run of digits of the script seen last, past the kept digits, by their bytes.
const unsigned char* entry_state::take_script_digit_run(const unsigned char* p, const unsigned char* end) {
    const script_digits s = mapper_.last_script;
    if (digit_count_ < kept_digits || s.length == 0) return p;
    const unsigned char* const start = p;
    unsigned nonzero = 0;
    for (int digit; p != end && (digit = s.digit_at(p, end)) >= 0; p += s.length) nonzero |= static_cast<unsigned>(digit);
    if (p == start) return p;
    mapper_.take_digits();
    count_digits(static_cast<std::size_t>(p - start) / s.length, nonzero != 0);
    return p;
}

// `count` digits past the kept ones.
void entry_state::count_digits(std::size_t count, bool any_nonzero) {
    dropped_nonzero_ = dropped_nonzero_ || any_nonzero;
    if (state_ == state::integer) {
        point_ = std::min(point_ + static_cast<std::int64_t>(std::min<std::size_t>(count, counter_ceiling)),
                          counter_ceiling);
    }
}

// A run of white space before or after the number: narrow white space a word at a time,
// and the wide white-space character seen last by its bytes.
const unsigned char* entry_state::take_space_run(const unsigned char* p, const unsigned char* end) {
    const unsigned char* const start = p;
    for (;;) {
        const unsigned char* const before = p;
        p = mapper_.past_wide_spaces(p, end);
        while (end - p >= 8 && narrow_space_bytes(eight_bytes_at(p)) == each_byte(0x80)) p += 8;
        while (p != end && is_narrow_space(static_cast<char>(*p))) ++p;
        if (p == before) break;
    }
    if (p != start) mapper_.take_spaces();
    return p;
}

double entry_state::decimal_magnitude() const {
    if (digit_count_ == 0) return 0.0;
    const std::int64_t point = saturated_sum(point_, exponent_negative_ ? -exponent_ : exponent_);
    if (point > highest_finite_point) return std::numeric_limits<double>::infinity();
    if (point < lowest_nonzero_point) return 0.0;

    // The kept digits as an integer, a sticky digit for the dropped ones, and the exponent
    // that gives back the value at `point`.
    char text[rewrite_capacity];
    std::size_t size = digit_count_;
    std::memcpy(text, digits_, size);
    if (dropped_nonzero_) text[size++] = '1';
    text[size++] = 'e';
    const auto end = std::to_chars(text + size, text + rewrite_capacity, point - static_cast<std::int64_t>(size - 1));

    double magnitude = 0.0;
    const auto result = std::from_chars(text, end.ptr, magnitude);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars does not say which way: the point does.
        return point > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return magnitude;
}

std::optional<double> entry_state::finish() {
    if (!mapper_.may_end()) return std::nullopt;
    double magnitude;
    switch (state_) {
        case state::integer:
        case state::fraction:
        case state::exponent:
        case state::trailing_space:
            magnitude = word_ == nullptr ? decimal_magnitude()
                        : *word_ == 'i'  ? std::numeric_limits<double>::infinity()
                                         : std::numeric_limits<double>::quiet_NaN();
            break;
        case state::word:
            if (!word_complete()) return std::nullopt;
            magnitude = *word_ == 'i' ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
            break;
        default:
            return std::nullopt;
    }
    return negative_ ? std::copysign(magnitude, -1.0) : magnitude;
}

// Steps 1 and 2 over a whole short entry, by the reader's own mapper, into `ascii`: the
// size of the ASCII text, or 0 when the mapper rejects the entry or leaves it unfinished,
// which leaves the entry and its rejection to the reader.
std::size_t character_mapper::map_whole(std::string_view entry, char* ascii) {
    const auto* p = reinterpret_cast<const unsigned char*>(entry.data());
    const auto* const end = p + entry.size();
    character_mapper mapper;
    char* out = ascii;
    while (p != end) {
        const int c = mapper.next(p, end);
        if (c == character_mapper::rejects || c == character_mapper::incomplete) return 0;
        if (c != character_mapper::dropped) *out++ = static_cast<char>(c);
    }
    return mapper.may_end() ? static_cast<std::size_t>(out - ascii) : 0;
}

std::optional<double> entry_state::read_whole(std::string_view entry) {
    entry_state reader;
    reader.read(entry);
    return reader.finish();
}

bool shortcuts_enabled = true;

void use_shortcuts(bool on) { shortcuts_enabled = on; }

namespace {

// parse_number for an entry alone or in a buffer that may be read past its end
// (entry_in_buffer): the same tries, the first of which then loads a short entry whole.
template <bool in_buffer>
bool parse_entry(std::string_view entry, double& number) {
    // The tries, in order; each runs at most once. A shortcut may answer only when its
    // answer is the reader's. The table tests, the dialog tests and the fuzz replays run
    // again with the shortcuts off (use_shortcuts; CTest's general_path.*), so a shortcut
    // that differs from the reader fails the first run by name.
    if (shortcuts_enabled) {
        // 1. Up to 32 plain characters with at most 19 significant digits: one correctly
        //    rounded operation, or the 128-bit product where its bits settle the rounding
        //    (exact_decimal.hpp). An entry that needs steps 1 and 2 is outside its grammar.
        //    Held to the reader by the parse_number tables, run both ways, and to
        //    from_chars on millions of random texts by exact_decimal_test and
        //    fuzz_exact_decimal.
        if (exact_decimal_detail::read_exact_decimal_as<in_buffer>(entry, number)) return true;
        // 2. from_chars on the entry trimmed of narrow white space, when it reads all of it
        //    and in our grammar: such an entry needs no steps 1 and 2 (plain_text.cpp), and
        //    the reader's own last step is from_chars on the same digits. Held to the reader
        //    by the same tables and by fuzz_parse's replay, both run both ways.
        if (read_plain_text_with_from_chars(entry, number)) return true;
        // 3. The same after steps 1 and 2, for a short entry that needs them: the same
        //    tests, on their rows of other scripts' digits, underscores and wide spaces.
        if (read_mapped_text_with_from_chars(entry, number)) return true;
    }
    // 4. The reader: every step, in one pass over the bytes; the general path.
    const std::optional<double> read = entry_state::read_whole(entry);
    if (read) number = *read;
    return read.has_value();
}

}  // namespace

bool parse_number(std::string_view entry, double& number) { return parse_entry<false>(entry, number); }

bool parse_number(entry_in_buffer entry, double& number) { return parse_entry<true>(entry.text, number); }

// entry_reader is entry_state held in place.
static_assert(sizeof(entry_state) <= sizeof(entry_reader) && alignof(entry_state) <= 8);
static_assert(std::is_trivially_copyable_v<entry_state> && std::is_trivially_destructible_v<entry_state>);

namespace {
entry_state& state_in(unsigned char* storage) { return *std::launder(reinterpret_cast<entry_state*>(storage)); }
const entry_state& state_in(const unsigned char* storage) {
    return *std::launder(reinterpret_cast<const entry_state*>(storage));
}
}  // namespace

entry_reader::entry_reader() { new (state_) entry_state(); }
void entry_reader::read(std::string_view piece) { state_in(state_).read(piece); }
bool entry_reader::rejected() const { return state_in(state_).rejected(); }
std::optional<double> entry_reader::finish() { return state_in(state_).finish(); }

}  // namespace greatest
