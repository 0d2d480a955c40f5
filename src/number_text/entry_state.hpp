// Internal to number_text: the state of one entry as parse_number and entry_reader read it,
// and the steps over its bytes (parse_number.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace greatest {

// What entry_reader holds in place, and what parse_number reads an entry with when no
// shortcut settles it.
class entry_state {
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

}  // namespace greatest
