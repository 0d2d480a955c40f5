// The two number formats of the dialog: what a person may type as a number, and how a
// number is shown back. Both functions are pure: no state, no output, no exceptions; the
// reader of an entry in pieces keeps the state of one entry and nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace greatest {

// Reads one typed entry (UTF-8, line end already removed) as a binary64 value, or gives
// nullopt when the entry is not a number. Bytes that are not valid UTF-8, and NUL, reject.
//
// Before matching, each non-ASCII character is mapped: a Unicode decimal digit (category
// Nd, any script) becomes the ASCII digit of the same value, a non-ASCII white-space
// character becomes a space, anything else rejects. An underscore is allowed only between
// two ASCII digits (after mapping) and is then dropped. Spaces, tabs, LF, VT, FF and CR
// around the number are ignored. What is left must match, as a whole:
//
//   number   ::= sign? ( decimal | infinity | nan )
//   sign     ::= '+' | '-'
//   decimal  ::= ( digits ( '.' digits? )? | '.' digits ) ( [eE] sign? digits )?
//   digits   ::= [0-9]+                        (no limit on the count)
//   infinity ::= 'inf' | 'infinity'            (any case)
//   nan      ::= 'nan'                         (any case)
//
// A decimal becomes the nearest binary64 value, ties to even, whatever the length of its
// digits or exponent: too large gives infinity, too small gives zero, both with the sign
// of the entry; subnormal results stay subnormal. "-nan" is a NaN with its sign bit set.
//
//   "7.5"            -> 7.5
//   " 1_000 "        -> 1000
//   "\u0663.\u0665"  -> 3.5     (Arabic-Indic digits)
//   "1e400"          -> +inf
//   "-1e-400"        -> -0.0
//   "1,5"            -> nullopt
std::optional<double> parse_number(std::string_view entry);

// Reads an entry that arrives in pieces, in the memory of a few short entries whatever its
// length, and gives exactly what parse_number gives on the whole text: feed the pieces in
// order to `read`, then call `finish` once. A character may be split between two pieces.
// `rejected` says when no later piece can make the entry a number, so that a reader may
// stop early. parse_number is this reader fed once, behind shortcuts that settle most
// short entries without it.
class entry_reader {
public:
    void read(std::string_view piece);
    bool rejected() const { return state_ == state::rejected; }
    std::optional<double> finish();

    // Any binary64 value has at most 767 significant decimal digits, and any halfway point
    // between two of them at most 768 ((2^54 - 1) x 2^-1075, just below 2^-1021, has that
    // many). Past 768 digits, the rest can change the rounding only by being nonzero, so a
    // sticky flag stands for them. 780 is that bound with a margin of twelve digits, which
    // costs a few bytes and nothing else, so that the rounding does not hang on that count
    // being right to the last digit.
    static constexpr std::size_t kept_digits = 780;

private:
    // Where the grammar has got to. The white space that the syntax trims is read as the
    // states before and after the number.
    enum class state : unsigned char {
        leading_space, after_sign, integer, lone_point, fraction,
        exponent_mark, exponent_sign, exponent, word, trailing_space, rejected
    };

    // The UTF-8 bytes of the digits of the script seen last, when its ten digits differ
    // only in their last byte: then its next digit is known by its bytes, without decoding.
    struct script_digits {
        unsigned char lead = 0;
        unsigned char second = 0;     // for three-byte digits
        unsigned char zero_last = 0;  // the last byte of the script's digit zero
        unsigned char length = 0;     // 0 while there is no such script
    };

    const unsigned char* take_split_character(const unsigned char* p, const unsigned char* end);
    const unsigned char* take_characters(const unsigned char* p, const unsigned char* end);
    const unsigned char* take_digit_run(const unsigned char* p, const unsigned char* end);
    const unsigned char* take_script_digit_run(const unsigned char* p, const unsigned char* end);
    const unsigned char* take_space_run(const unsigned char* p, const unsigned char* end);
    void count_digits(std::size_t count, bool any_nonzero);
    bool run_ahead(const unsigned char* p, const unsigned char* end) const;
    static char map_wide_character(char32_t c, script_digits& script);
    static std::size_t map_short_entry(std::string_view entry, char* ascii);
    static std::optional<double> read_with_steps(std::string_view entry);
    friend std::optional<double> parse_number(std::string_view entry);
    void take_mapped(char c);
    void match(char c);
    void start_number(char c);
    void take_word_letter(char c);
    void take_digit(char digit);
    void keep_digit(char digit);
    bool word_complete() const;
    double decimal_magnitude() const;

    state state_ = state::leading_space;

    // Step 1, the characters: a character split at the end of the last piece, the
    // script of the last digit, and the bytes of the last wide white-space character.
    unsigned char split_[4];
    unsigned char split_size_ = 0;
    script_digits last_script_;
    unsigned char wide_space_[3];
    unsigned char wide_space_length_ = 0;

    // Step 2, the underscores: whether the character before was an ASCII digit, and
    // whether an underscore waits for one.
    bool after_digit_ = false;
    bool underscore_waits_ = false;

    // Step 4, the grammar: the sign, and how much of "inf", "infinity" or "nan" was seen.
    bool negative_ = false;
    const char* word_ = nullptr;
    unsigned char word_matched_ = 0;

    // Step 5, the value, 0.d1d2... x 10^(point + exponent): the first significant digits,
    // whether a nonzero digit was dropped after them, and counters that saturate far
    // beyond any value's reach.
    char digits_[kept_digits];
    std::size_t digit_count_ = 0;
    bool dropped_nonzero_ = false;
    std::int64_t point_ = 0;
    bool exponent_negative_ = false;
    std::int64_t exponent_ = 0;
};

// The shortest text that reads back as exactly `number`, at most this many characters.
inline constexpr std::size_t max_number_text = 24;

// The text that format_number gives, held by value: showing a number allocates nothing.
struct formatted_number {
    char chars[max_number_text];
    unsigned char size;

    operator std::string_view() const { return {chars, size}; }
};

// Shows a number as the shortest decimal digits that read back to exactly the same value
// (the nearest such digits when several are equally short). Fixed notation from 0.0001
// up to below 1e16, always with a fractional part; exponent notation outside, with a
// signed exponent of at least two digits. NaN shows as "nan" whatever its sign.
//
//   5.0     -> "5.0"         -0.0    -> "-0.0"        0.1     -> "0.1"
//   1e16    -> "1e+16"       1.5e16  -> "1.5e+16"     1e-05   -> "1e-05"
//   0.0001  -> "0.0001"      -inf    -> "-inf"        nan     -> "nan"
formatted_number format_number(double number);

}  // namespace greatest
