// The two number formats of the dialog: what a person may type as a number, and how a
// number is shown back. Both functions are pure: no state, no output, no exceptions; the
// reader of an entry in pieces keeps the state of one entry and nothing else.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace greatest {

// Reads one typed entry (UTF-8, line end already removed) as a binary64 value: true with
// the value in `number`, or false when the entry is not a number (`number` may then have
// changed). Bytes that are not valid UTF-8, and NUL, reject.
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
//   "1,5"            -> false
bool parse_number(std::string_view entry, double& number);

// An entry that lies in a buffer with room after it: the `readable` bytes from its start
// may be read whatever its size, and past its end they may hold anything (the dialog's
// lines, in the console's input buffer). parse_number gives for it what it gives for the
// text alone, and takes a short entry in one load rather than byte by byte: about 16
// instructions a cycle fewer (bench/dialog_input).
struct entry_in_buffer {
    static constexpr std::size_t readable = 8;
    std::string_view text;
};
bool parse_number(entry_in_buffer entry, double& number);

// The same as an optional, nullopt when the entry is not a number. The dialog's loop takes
// the form above: there GCC keeps an optional<double> in memory and copies it at each step,
// about 13 instructions a cycle.
inline std::optional<double> parse_number(std::string_view entry) {
    if (double number; parse_number(entry, number)) return number;
    return std::nullopt;
}

// Reads an entry that arrives in pieces, in the memory of a few short entries whatever its
// length, and gives exactly what parse_number gives on the whole text: feed the pieces in
// order to `read`, then call `finish` once. A character may be split between two pieces.
// `rejected` says when no later piece can make the entry a number, so that a reader may
// stop early.
class entry_reader {
public:
    entry_reader();
    void read(std::string_view piece);
    bool rejected() const;
    std::optional<double> finish();

private:
    // The state of one entry, defined inside number_text (entry_state.hpp) and held here in
    // place, so that reading an entry of any length needs no memory but this object.
    // parse_number.cpp checks that the size and alignment fit.
    static constexpr std::size_t state_size = 864;
    alignas(8) unsigned char state_[state_size];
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
