// Line-based console input and output over the platform's standard streams.
//
// Input is read in large blocks and split into lines here; output is buffered here and
// handed to the platform only when the program is about to wait for input, when the
// buffer is full, and at the end. So a person at a console sees every prompt before the
// program waits, while redirected input costs no system call per line.
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "utf16_decoder.hpp"

// Whether every processor of the target compares 16 bytes at once (x86-64's SSE2), for
// the line searches below, each of which keeps a portable form beside it.
#if defined(__SSE2__) || defined(_M_X64)
#define GREATEST_LINE_END_BLOCKS 1
#include <emmintrin.h>
#else
#define GREATEST_LINE_END_BLOCKS 0
#endif

namespace greatest {

enum class io_status { ok, end, interrupted, failed };

// What an interrupt changes, in a type of its own: an interrupt handler holds it by its
// address, taken once, and never touches the port's polymorphic type, whose lifetime may
// end before the last signal comes.
struct interrupt_flags {
    // Set when an interrupt (Ctrl+C) has come, from a signal handler or another thread, by
    // note_interrupt. The console then stops before its next line, and read and write give
    // `interrupted`.
    std::atomic<bool> interrupted{false};

    // The line ends at which read_line may take a line that is whole in the buffer inline:
    // LF in the low byte and CR in the high one (inline_line_ends_on) while the encoding is
    // settled, no CR is pending, no line goes on, no buffered bytes are known to be scanned,
    // output has not failed, and no interrupt has come; else bytes that no line end search
    // finds (inline_line_ends_off). The console keeps them after each line it hands over and
    // at each change of the output's status (console.cpp's note_line_state, which also pads
    // the input for the inline search: console::input_padding); note_interrupt turns them
    // off. So the one comparison that tells an LF at the end of a line read inline also
    // tells the six: a flag of the six, tested before the search, cost about 4
    // instructions a line more (ordinary corpus 408 -> 428 a cycle, wide 511 -> 528), and
    // a test of each would cost more again.
    static constexpr std::uint16_t inline_line_ends_on = '\n' | '\r' << 8;
    static constexpr std::uint16_t inline_line_ends_off = 0xFFFF;
    std::atomic<std::uint16_t> inline_line_ends{inline_line_ends_off};

    bool lines_inline() const { return inline_line_ends.load(std::memory_order_relaxed) == inline_line_ends_on; }

    // What an interrupt handler does, safe in one (both atomics are lock-free): true when an
    // interrupt had come already. `interrupted` is set before the inline line ends are
    // turned off, which note_line_state relies on.
    bool note_interrupt() {
        const bool again = interrupted.exchange(true);
        inline_line_ends.store(inline_line_ends_off);
        return again;
    }
    static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<std::uint16_t>::is_always_lock_free);
};

// Whether the console may take lines inline at all. Only the tests turn it off
// (use_inline_lines), for their second run with every shortcut off: every line then goes
// the long way, so that a fault of the inline path fails a test of the first run by name.
// Read by note_line_state alone, never per line. Defined in console.cpp, not inline, as
// shortcuts_enabled is (MinGW's linker).
extern bool inline_lines_enabled;
void use_inline_lines(bool on);

// How many bytes the console hands to standard output at a time, at least and at most. The
// port says how many (console_port::output_block), and the output buffer is as large. A
// write into a pipe returns at once only while the pipe has room for it; a block of half
// of what the pipe holds lets the reader take one while the next is made. Measured in
// cycles per second: 64 KiB, all that the default pipe holds, against 16 KiB, 1.13 x to
// /dev/null and 1.76 x into a pipe; 256 KiB into a pipe enlarged to 1 MiB against 64 KiB
// into the default one, 1.43 x (and 1.01 x to /dev/null).
inline constexpr std::size_t least_output_block = 64 * 1024;
inline constexpr std::size_t largest_output_block = 256 * 1024;

// The platform's side of the standard streams, and the interrupt flags.
struct console_port : interrupt_flags {
    virtual ~console_port() = default;

    // How many bytes to hand to standard output at a time, from least_output_block to
    // largest_output_block. Asked once, when the console is made.
    virtual std::size_t output_block() const { return least_output_block; }

    // Waits for input and reads at most `size` bytes into `into`: ok with `count` > 0, end,
    // failed, or interrupted when an interrupt came before or while waiting. `size` is at
    // least `console::minimum_read_size`.
    struct read_result {
        io_status status;
        std::size_t count;
    };
    virtual read_result read(char* into, std::size_t size) = 0;

    // Writes all of `bytes` to standard output, and gives
    //   ok           when all were handed over, even if an interrupt came meanwhile: the
    //                next read sees the interrupt, and a closing line handed over whole
    //                stays a closed dialog;
    //   failed       when the stream failed, interrupt or not (what went before stays);
    //   interrupted  when an interrupt came and the reader then took nothing for a second:
    //                the POSIX port gives the write up and drops the rest; the Windows
    //                port cannot give up a blocked write, so its interrupt handler writes
    //                the report and ends the process with the interrupt's status. Either
    //                way, what the reader took stays.
    virtual io_status write(std::string_view bytes) = 0;

    // Writes a failure report to standard error, as well as it can: a failure is ignored,
    // and after an interrupt the report is bounded as `write` is. On Windows, a report that
    // the interrupt handler wrote already is not written again.
    virtual void report(std::string_view message) = 0;

    // The line terminator of the platform's text files.
    virtual std::string_view line_end() const = 0;
};

// The standard streams of this process, set up on first use (signals included).
console_port& standard_console_port();

struct console {
    explicit console(console_port& port);

    console_port& port;

    // Input is held in one buffer of a fixed size, whatever the input: a line of up to
    // `line_piece_size` bytes is handed over whole, a longer one in pieces of that size.
    // The bytes from input_begin up to input_end, in `input`, are read but not yet handed
    // over; `input_scanned` of them are known to hold no line end. Pointers rather than
    // offsets: a line taken inline then costs no additions of the buffer's address, about 2
    // instructions a line.
    static constexpr std::size_t line_piece_size = 128 * 1024;
    static constexpr std::size_t minimum_read_size = 64;
    static constexpr std::size_t input_capacity = line_piece_size + 4096;  // a read always has room
    static_assert(input_capacity - line_piece_size >= minimum_read_size);
    // The 32 bytes after input_end are zeros from the console's making on and after each
    // line handed over (note_line_state puts them there), in room of their own after the
    // buffer's capacity. So the inline path reads a line's first 32 bytes, a block and two
    // words, with no test of how many are left and no line end found past input_end
    // (take_buffered_line), and any line or piece handed over may be read for 16 bytes
    // from its start, whatever its size (the dialog's entry_in_buffer).
    static constexpr std::size_t input_padding = 32;
    std::unique_ptr<char[]> input;
    char* input_begin;
    char* input_end;
    std::size_t input_scanned = 0;
    bool input_ended = false;
    bool pending_cr = false;  // the last line ended in CR: an LF next belongs to it
    bool inside_line = false;  // a piece of a line was handed over, and the line goes on

    // The encoding is settled by a byte-order mark at the start of the stream: none or
    // UTF-8's, and the input is UTF-8 (the mark skipped); UTF-16's, and the input is read
    // into `raw_input` and decoded to UTF-8 as the input buffer has room.
    bool input_encoding_settled = false;
    std::optional<utf16_byte_decoder> utf16_input;
    static constexpr std::size_t raw_input_capacity = 16 * 1024;
    std::unique_ptr<char[]> raw_input;
    std::size_t raw_begin = 0;
    std::size_t raw_end = 0;

    // The port's output block (console_port::output_block), handed over whole as it fills.
    std::unique_ptr<char[]> output;
    char* output_limit;  // the buffer's end

    // Where the next text goes: a pointer rather than a size, so that a text costs no
    // addition of the buffer's address (about 3 instructions a cycle). After a failure the
    // buffer is a sink: texts still go in, with no test of the status (which would cost
    // about 3 instructions per text), and are dropped when it is full or flushed; nothing in
    // it is handed over again.
    char* output_end;
    io_status output_status = io_status::ok;  // the first failure sticks

private:
    // With the port's output block asked for once, so that the buffer and its end are made
    // from the same size whatever a port's output_block would give a second time.
    console(console_port& port, std::size_t output_block);
};

// The two positions that each line and each text move, the input's next line and the
// output's next byte, held apart from the console for the length of a caller's loop (the
// dialog's cycles), with the interrupt flags' address. In a local of the caller's, whose
// address no call takes, the compiler keeps them in registers; in the console they went
// through memory, loaded again after every text copied into the output buffer, which for
// the compiler may write anywhere: about 10 instructions a cycle (446 -> 436 on the
// ordinary corpus, 562 -> 554 on the wide one, with parse_number's exponent try kept out
// of the loop: exact_decimal.hpp). The console's own fields are stale while a cursor
// holds them: whatever goes the long way hands them back first (hand_back) and takes them
// again after (take_back).
struct console_cursor {
    explicit console_cursor(console& con_)
        : con(con_), flags(con_.port), input_begin(con_.input_begin), output_end(con_.output_end) {}
    void hand_back() const {
        con.input_begin = input_begin;
        con.output_end = output_end;
    }
    void take_back() {
        input_begin = con.input_begin;
        output_end = con.output_end;
    }

    console& con;
    interrupt_flags& flags;
    char* input_begin;
    char* output_end;
};

struct line_result {
    io_status status;
    std::string_view entry;  // the line, or a piece of it; valid until the next read
    bool goes_on = false;    // only a piece: read_line_piece gives the next
};

// Writes `text` with no line terminator.
void write_text(console& con, std::string_view text);

// A text built at run time (from the port's line end) in storage of a size known at
// compile time, so that it can be written as a reserved_text.
template <std::size_t Capacity>
struct fixed_text {
    static constexpr std::size_t capacity = Capacity;
    char chars[Capacity] = {};
    std::size_t size = 0;

    constexpr fixed_text& operator+=(std::string_view text) {
        std::copy(text.begin(), text.end(), chars + size);
        size += text.size();
        return *this;
    }
    constexpr operator std::string_view() const { return {chars, size}; }
};

// Makes room in the output buffer for `bytes` (at most least_output_block), handing
// the buffer over if need be. The dialog reserves the room of a whole cycle's texts at
// once, and writes them as reserved_text with no room test each: one test per cycle in
// place of eight, about 35 instructions a cycle. Reads in between only make more room.
inline void reserve_output(console_cursor& at, std::size_t bytes);

// A text in storage of a size known at compile time whose whole storage is part of the
// room reserve_output made last: write_text copies all of its storage with no test, a copy
// of a size known at compile time, a few moves inline rather than a call of memcpy (about
// 20 instructions fewer per text, 8 texts a cycle). That room must cover
// the storage of every reserved_text written after it (unchecked: the sanitizer builds of
// the dialog tests would catch an overrun); reads in between only make more room.
template <std::size_t Capacity>
struct reserved_text {
    const char (&storage)[Capacity];
    std::size_t size;
};

template <std::size_t Capacity>
reserved_text<Capacity> in_reserved_room(const char (&storage)[Capacity], std::size_t size) {
    return {storage, size};
}

template <std::size_t Capacity>
reserved_text<Capacity> in_reserved_room(const fixed_text<Capacity>& text) {
    return {text.chars, text.size};
}

template <std::size_t Capacity>
void write_text(console_cursor& at, reserved_text<Capacity> text) {
    static_assert(Capacity <= least_output_block);
    std::memcpy(at.output_end, text.storage, Capacity);
    at.output_end += text.size;
}

// A text that the reserved_text before it copied already, as the rest of its storage: the
// output's next bytes. Writing it only counts them, so that a text may be held back (a
// prompt, until read_line has seen no interrupt) at no cost of a copy of its own.
struct placed_text {
    std::size_t size;
};

inline void write_text(console_cursor& at, placed_text text) { at.output_end += text.size; }

// A text made in the reserved room in place: made at next_reserved_byte, which the room
// must cover as a reserved_text's storage would, then counted by add_reserved_text.
inline char* next_reserved_byte(const console_cursor& at) { return at.output_end; }
inline void add_reserved_text(console_cursor& at, std::size_t size) { at.output_end += size; }

// read_line for a caller that keeps a whole line in registers (the dialog's number reads):
// true with a whole line in `line`, or false with what read_line gives in `other` (a failed
// read, or a line that goes on). The inline path then never goes through a line_result in
// memory, which the long way returns (about 4 instructions a line).
template <class Prompt>
bool read_whole_line(console_cursor& at, const Prompt& prompt, std::string_view& line, line_result& other);

// Writes `prompt` with no line end, then reads one line: the characters up to LF, CR LF
// or a lone CR, without the line end. At the end of input, status `end` if nothing was
// read, else the unterminated rest is the entry. A line longer than
// `console::line_piece_size` comes as its first piece, with `goes_on` set. After an
// interrupt, status `interrupted` and no prompt, even when the line is already there.
template <class Prompt>
line_result read_line(console_cursor& at, const Prompt& prompt);
line_result read_line(console& con, std::string_view prompt);

// The next piece of a line that goes on: more of it with `goes_on` set, or its last
// piece (possibly empty), or a failure to read.
line_result read_line_piece(console& con);

// Writes `text` and the platform's line terminator.
void write_line(console& con, std::string_view text);

// Hands all buffered output to the platform; the status of all output so far.
io_status flush(console& con);

// The common cases of read_line and write_text, inline in the caller's loop: a line that is
// whole in the buffer and a text that fits in it. Everything else goes the long way.
namespace console_detail {

line_result read_line_slowly(console& con);
void write_text_slowly(console& con, std::string_view text);
void make_output_room(console& con);

// What the output buffer holds, and the room left behind it.
inline std::size_t output_size(const console& con) {
    return static_cast<std::size_t>(con.output_end - con.output.get());
}
inline std::size_t output_capacity(const console& con) {
    return static_cast<std::size_t>(con.output_limit - con.output.get());
}
inline std::size_t output_room(const char* output_end, const char* output_limit) {
    return static_cast<std::size_t>(output_limit - output_end);
}
inline std::size_t output_room(const console& con) { return output_room(con.output_end, con.output_limit); }

// Looked at for each line not taken inline (an interrupt turns the inline line ends off,
// so a line taken inline needs no look of its own) and once per piece of a long one:
// input that is always ready (a file, a producer that never stops) must not keep an
// interrupt waiting.
inline bool interrupt_came(const console& con) { return con.port.interrupted.load(std::memory_order_relaxed); }

constexpr std::uint64_t each_byte(unsigned char byte) { return 0x0101010101010101u * byte; }

// Bytes of 0x80 where a word's bytes are below 0x0E, in three operations: exact for the
// lowest byte it marks, the only one the word searches below look at (where the lowest
// byte is the first).
constexpr std::uint64_t bytes_below_0x0e(std::uint64_t word) { return (word - each_byte(0x0E)) & ~word & each_byte(0x80); }

// The first LF or CR in [begin, end), or `end`, a word at a time: the portable search, and
// the tail of the 16-byte one below. A word's first byte below 0x0E is a line end nearly
// always (other control characters are rare in typed lines, and a long line of digits has
// none at all).
inline const char* find_line_end_by_words(const char* begin, const char* end) {
    const char* p = begin;
    if constexpr (std::endian::native == std::endian::little) {
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            const std::uint64_t below_0x0e = bytes_below_0x0e(word);
            if (below_0x0e == 0) {
                p += 8;
                continue;
            }
            const char* const at = p + std::countr_zero(below_0x0e) / 8;
            if (*at == '\n' || *at == '\r') return at;
            p = at + 1;
        }
    }
    while (p != end && *p != '\n' && *p != '\r') ++p;
    return p;
}

// The line ends among the 16 bytes at `p`, as a mask: bit i for byte i. 16 bytes at a time
// with two exact comparisons, where every x86-64 processor has them; else by words (the
// portable search, which the tests run as well).
#if GREATEST_LINE_END_BLOCKS
inline unsigned line_ends_in_block(const char* p) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(block, _mm_set1_epi8('\r')));
    return static_cast<unsigned>(_mm_movemask_epi8(ends));
}
inline constexpr bool line_end_blocks = true;
#else
inline unsigned line_ends_in_block(const char* p) {
    const char* const found = find_line_end_by_words(p, p + 16);
    return found == p + 16 ? 0u : 1u << static_cast<unsigned>(found - p);
}
inline constexpr bool line_end_blocks = false;
#endif

// The first LF or CR in [begin, end), or `end`: blocks of 16 bytes where the processor
// compares them at once (a typed line and its line end fit in one, about 10 instructions
// rather than the 22 of the word search), then the word search for the last 15 bytes.
inline const char* find_line_end(const char* begin, const char* end) {
    const char* p = begin;
    if constexpr (line_end_blocks) {
        for (; end - p >= 16; p += 16) {
            if (const unsigned found = line_ends_in_block(p); found != 0) {
                return p + static_cast<unsigned>(std::countr_zero(found));  // no sign extension
            }
        }
    }
    return find_line_end_by_words(p, end);
}

// The first byte below 0x0E among the 16 bytes at `begin`, or the byte after them,
// `begin + 16`, where none is: the inline path's search, one block with no test of the
// bytes left, which console::input_padding allows. Such a byte is an LF or a CR nearly
// always, and the caller takes a line only at one of those (before input_end: the
// padding's zeros are no line end); any other goes the long way. One comparison rather
// than line_ends_in_block's two exact ones: about 2 instructions a line fewer. The byte
// after the block where none is in it, not nullptr: a bit above the mask's 16 gives it with
// no test of the mask (4 instructions a cycle), and it is what the caller looks at next,
// the end of a line of 16 bytes or the start of the rest of the search. 16 bytes at once
// where every x86-64 processor can, else (and in the tests too) a word at a time:
// find_line_end_candidate_in_block_as<false>.
template <bool in_block>
inline char* find_line_end_candidate_in_block_as(char* begin) {
#if GREATEST_LINE_END_BLOCKS
    if constexpr (in_block) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin));
        // 0x00 to 0x0D are the bytes whose maximum with 0x0D is 0x0D: both operations take
        // the constant from memory, so that the block needs one register and one load.
        const __m128i last_control = _mm_set1_epi8(0x0D);
        const __m128i below_0x0e = _mm_cmpeq_epi8(_mm_max_epu8(block, last_control), last_control);
        const auto found = static_cast<unsigned>(_mm_movemask_epi8(below_0x0e));
        return begin + static_cast<unsigned>(std::countr_zero(found | 1u << 16));
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        for (char* p = begin; p != begin + 16; p += 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            if (const std::uint64_t below_0x0e = bytes_below_0x0e(word); below_0x0e != 0) {
                return p + std::countr_zero(below_0x0e) / 8;
            }
        }
        return begin + 16;
    }
    for (char* p = begin; p != begin + 16; ++p) {
        if (static_cast<unsigned char>(*p) < 0x0E) return p;
    }
    return begin + 16;
}

inline char* find_line_end_candidate_in_block(char* begin) { return find_line_end_candidate_in_block_as<line_end_blocks>(begin); }

// Where the next line starts after the line end at `found`, a byte that a search found
// before `end`, or nullptr where that byte ends no line: the one place that decides a line
// end, for the whole-line path below and the piece path (console.cpp's
// next_buffered_piece) alike. A line ends at LF, CR LF or a lone CR, given as `line_ends`
// (LF in the low byte, CR in the high one): the whole-line path gives the console's
// inline_line_ends, which end no line while lines may not be taken inline; any other byte,
// which the inline path's search may find (find_line_end_candidate_in_block), is none. A
// CR that is the last buffered byte ends its line too, but an LF in the next read may
// belong to it (cr_last). `end` is looked at only after a CR, and by reference, so that
// an LF needs no load of it. The next line's start rather than the line end's length: an
// LF's is then one addition to `found`, where a length was a constant put in a register
// and added (3 instructions a cycle). Scalars rather than one struct: in the cycle's one
// large function GCC kept such a struct in memory, about 6 instructions a line.
inline const char* past_line_end(const char* found, const char* const& end,
                                 std::uint16_t line_ends = interrupt_flags::inline_line_ends_on) {
    if (*found == static_cast<char>(line_ends)) [[likely]] return found + 1;  // laid out straight on, 2 instructions a line
    if (*found != static_cast<char>(line_ends >> 8)) return nullptr;
    if (found + 1 == end) return found + 1;
    return found + (found[1] == '\n' ? 2 : 1);
}

inline bool cr_last(const char* found, const char* end) { return *found == '\r' && found + 1 == end; }

// Takes the line that ends at `found`, a line end before input_end, when its line end
// needs no look at the next read (else the long way remembers a CR last): the one place
// that hands over a line that is whole in the buffer while lines are taken inline, for
// take_buffered_line and for a longer line in read_line_slowly alike. It hands the line
// over itself rather than through console.cpp's take_piece: a shared call, inlined, still
// cost some 40 instructions per cycle. It gives only the line's text: read_line makes the
// line_result, so that the line stays in registers up to the caller (filled in here, a
// line_result went through memory, about 4 instructions a line).
inline bool take_line_ending_at(char*& input_begin, char* const& input_end, char* found, std::uint16_t line_ends,
                                std::string_view& line) {
    char* const begin = input_begin;
    const char* const next = past_line_end(found, input_end, line_ends);
    // Only a CR may be last: the test of an LF, which the compiler then sees through, spares
    // that of a CR (2 instructions a line).
    if (next == nullptr || (*found != static_cast<char>(line_ends) && cr_last(found, input_end))) return false;
    line = std::string_view(begin, static_cast<std::size_t>(found - begin));
    input_begin = const_cast<char*>(next);
    return true;
}

// A line of 16 to 31 bytes, as take_buffered_line takes one: its line end among the 16
// bytes after the first block, found by words. Typed decimals of 15 digits and more are
// such lines, which the long way took in about 60 instructions, this in about 20. By words
// rather than by a second block: a second use of the block's two constants made GCC keep
// them in registers through the whole cycle, 7 instructions a cycle more on the ordinary
// corpus (and a call of its own, out of the loop, 24).
inline bool take_line_in_second_block(char*& input_begin, char* const& input_end, std::uint16_t line_ends,
                                      std::string_view& line) {
    char* const second = input_begin + 16;
    char* const found = const_cast<char*>(find_line_end_by_words(second, second + 16));
    return found != second + 16 && take_line_ending_at(input_begin, input_end, found, line_ends, line);
}

// A line of at most 31 bytes that is whole in the buffer, with a line end that needs no
// look at the next read; anything else goes the long way. Only at `line_ends`, the
// console's inline_line_ends, which end a line only while no bytes are scanned; the input
// is always padded (note_line_state): so the search is one block at the line's start,
// then the 16 bytes after it, with neither a test of the bytes left nor one of the line's
// length.
inline bool take_buffered_line(char*& input_begin, char* const& input_end, std::uint16_t line_ends,
                               std::string_view& line) {
    char* const found = find_line_end_candidate_in_block(input_begin);
    if (take_line_ending_at(input_begin, input_end, found, line_ends, line)) [[likely]] return true;
    // No line end in the first block, and none right after it: the 16 bytes after it.
    return found == input_begin + 16 && take_line_in_second_block(input_begin, input_end, line_ends, line);
}

}  // namespace console_detail

inline void write_text(console& con, std::string_view text) {
    if (text.size() <= console_detail::output_room(con)) {
        std::memcpy(con.output_end, text.data(), text.size());
        con.output_end += text.size();
        return;
    }
    console_detail::write_text_slowly(con, text);
}

inline void write_text(console_cursor& at, std::string_view text) {
    at.hand_back();
    write_text(at.con, text);
    at.take_back();
}

inline void reserve_output(console_cursor& at, std::size_t bytes) {
    if (bytes > console_detail::output_room(at.output_end, at.con.output_limit)) {
        at.hand_back();
        console_detail::make_output_room(at.con);
        at.take_back();
    }
}

// The prompt's bytes go into the reserved room first, and count only once the line is
// taken inline or no interrupt has come: the line is looked for before anything tells
// whether lines may be taken inline, which the line end's own comparison then tells
// (interrupt_flags::inline_line_ends).
template <std::size_t Capacity>
placed_text place_text(console_cursor& at, reserved_text<Capacity> text) {
    static_assert(Capacity <= least_output_block);
    std::memcpy(at.output_end, text.storage, Capacity);
    return {text.size};
}

inline placed_text place_text(console_cursor&, placed_text text) { return text; }

// `prompt`: a reserved_text or a placed_text.
template <class Prompt>
bool read_whole_line(console_cursor& at, const Prompt& prompt, std::string_view& line, line_result& other) {
    const placed_text placed = place_text(at, prompt);
    if (console_detail::take_buffered_line(at.input_begin, at.con.input_end,
                                           at.flags.inline_line_ends.load(std::memory_order_relaxed), line)) {
        write_text(at, placed);
        return true;
    }
    if (console_detail::interrupt_came(at.con)) {
        other = {io_status::interrupted, {}};
        return false;
    }
    write_text(at, placed);
    at.hand_back();
    other = console_detail::read_line_slowly(at.con);
    at.take_back();
    line = other.entry;
    return other.status == io_status::ok && !other.goes_on;
}

template <class Prompt>
line_result read_line(console_cursor& at, const Prompt& prompt) {
    std::string_view line;
    line_result other;
    if (read_whole_line(at, prompt, line, other)) return {io_status::ok, line, false};
    return other;
}

// A prompt of any size: written on its own (with a test of its room) after the test of an
// interrupt, then the line read with nothing more to place.
inline line_result read_line(console& con, std::string_view prompt) {
    if (console_detail::interrupt_came(con)) return {io_status::interrupted, {}};
    write_text(con, prompt);
    console_cursor at(con);
    const line_result line = read_line(at, placed_text{0});
    at.hand_back();
    return line;
}

}  // namespace greatest
