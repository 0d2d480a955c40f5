// Internal to number_text: the state of one entry as parse_number and entry_reader read it,
// and the steps over its bytes (parse_number.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace greatest {

// The UTF-8 bytes of the digits of a script whose ten digits differ only in their last
// byte: its next digit is then known by its bytes, without decoding.
struct script_digits {
    unsigned char lead = 0;
    unsigned char second = 0;     // for three-byte digits
    unsigned char zero_last = 0;  // the last byte of the script's digit zero
    unsigned char length = 0;     // 0 while there is no such script

    // The value of the digit of this script at `p`, or -1 when none is there.
    int digit_at(const unsigned char* p, const unsigned char* end) const {
        if (length == 0 || end - p < length || p[0] != lead || (length == 3 && p[1] != second)) return -1;
        const auto digit = static_cast<unsigned char>(p[length - 1] - zero_last);
        return digit < 10 ? digit : -1;
    }
};

// Steps 1 and 2 of the entry syntax: each character as the ASCII character it stands for,
// and an underscore only between two ASCII digits, then dropped. It carries what these
// steps need from one character to the next: a character split at the end of a piece, the
// script of the last digit, the last wide white-space character, and a waiting underscore.
// The reader calls it for each character of each piece; a short entry is mapped by it
// whole, for the shortcuts. The run readers, which take long runs of digits and of white
// space faster than a character at a time, find the runs for the grammar and leave what
// these steps make of them to the methods below and to `last_script`. No other code tests
// a character for these steps.
struct character_mapper {
    // What `next` gives besides an ASCII character (0 to 127).
    static constexpr int rejects = -1;     // no later character can make the entry a number
    static constexpr int dropped = -2;     // an underscore, dropped: a digit must follow
    static constexpr int incomplete = -3;  // the piece ended inside a character, which is kept

    // The character at `p` (p != end) after steps 1 and 2, `p` moved past it.
    int next(const unsigned char*& p, const unsigned char* end);
    // Completes the character that the last piece cut off (split_size != 0).
    int complete_split(const unsigned char*& p, const unsigned char* end);
    // Steps 1 and 2 over a whole entry into `ascii` (room for entry.size() characters):
    // the size of the ASCII text, or 0 when the entry is rejected or unfinished.
    static std::size_t map_whole(std::string_view entry, char* ascii);
    // Whether the entry may end here: no character cut off, no underscore waiting.
    bool may_end() const { return split_size == 0 && !underscore_waits; }

    // Step 2 for the character `c`.
    int underscore_rule(char c);

    // For the run readers. A run of plain ASCII digits, taken whole.
    void take_digits() {
        after_digit = true;
        underscore_waits = false;
    }
    // Step 2 on the words of eight bytes from `p`, as long as each holds only ASCII digits
    // and underscores that the rule accepts; what follows is left to `next`. Calls
    // `digits(word, mask)` for each word taken, `mask` a byte 0x80 where the word has a
    // digit, and gives where the words stop.
    template <typename digits_of_word>
    const unsigned char* take_digit_words(const unsigned char* p, const unsigned char* end, digits_of_word&& digits);
    // Whether the wide white-space character seen last may begin at `p` (p != end): its
    // first byte is enough to try a run, and the whole test there costs the run's loop
    // more than it saves. Then past a run of that character from `p`.
    bool wide_space_may_begin(const unsigned char* p) const { return wide_space_length != 0 && *p == wide_space[0]; }
    const unsigned char* past_wide_spaces(const unsigned char* p, const unsigned char* end) const {
        const std::size_t length = wide_space_length;
        if (length == 0) return p;
        while (static_cast<std::size_t>(end - p) >= length && p[0] == wide_space[0] && p[1] == wide_space[1] &&
               (length == 2 || p[2] == wide_space[2])) {
            p += length;
        }
        return p;
    }
    // A run of white space, taken whole where no underscore waits: it ends any digits.
    void take_spaces() { after_digit = false; }

    unsigned char split[4];
    unsigned char split_size = 0;
    script_digits last_script;
    unsigned char wide_space[3];
    unsigned char wide_space_length = 0;
    bool after_digit = false;
    bool underscore_waits = false;

private:
    char map_wide_character(char32_t c);
};

// What entry_reader holds in place, and what parse_number reads an entry with when no
// shortcut settles it.
class entry_state {
public:
    void read(std::string_view piece);
    bool rejected() const { return state_ == state::rejected; }
    std::optional<double> finish();
    // A whole entry, read and finished.
    static std::optional<double> read_whole(std::string_view entry);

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

    const unsigned char* take_characters(const unsigned char* p, const unsigned char* end);
    const unsigned char* take_digit_run(const unsigned char* p, const unsigned char* end);
    const unsigned char* take_script_digit_run(const unsigned char* p, const unsigned char* end);
    const unsigned char* take_space_run(const unsigned char* p, const unsigned char* end);
    void count_digits(std::size_t count, bool any_nonzero);
    bool run_ahead(const unsigned char* p, const unsigned char* end) const;
    void match(char c);
    void start_number(char c);
    void take_word_letter(char c);
    void take_digit(char digit);
    void keep_digit(char digit);
    bool word_complete() const;
    double decimal_magnitude() const;

    state state_ = state::leading_space;

    // Steps 1 and 2, the characters and the underscores.
    character_mapper mapper_;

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

// parse_number's second and third tries (plain_text.cpp), functions of their own so that
// the first try, which settles the commonest entries, needs only a small stack frame.
bool read_plain_text_with_from_chars(std::string_view entry, double& value);
bool read_mapped_text_with_from_chars(std::string_view entry, double& value);

}  // namespace greatest
