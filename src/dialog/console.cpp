// The console layer: lines cut from buffered input, UTF-16 input recognised and decoded,
// output gathered into one buffer and handed over before each wait.

#include "console.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace greatest {
namespace {

// How much of the input buffer is in use, handed over or not.
std::size_t filled_input(const console& con) { return static_cast<std::size_t>(con.input_end - con.input.get()); }

// Moves the unread bytes to the front, so that a read has all the room behind them.
void make_room_for_input(console& con) {
    if (con.input_begin == con.input.get()) return;
    const auto unread = static_cast<std::size_t>(con.input_end - con.input_begin);
    std::memmove(con.input.get(), con.input_begin, unread);
    con.input_begin = con.input.get();
    con.input_end = con.input.get() + unread;
}

// Decodes as much of the raw UTF-16 bytes as the input buffer has room for.
void decode_raw_input(console& con) {
    const std::size_t room = console::input_capacity - filled_input(con);
    const std::size_t taken = std::min(utf16_byte_decoder::bytes_fitting(room), con.raw_end - con.raw_begin);
    con.input_end += con.utf16_input->decode(std::string_view(con.raw_input.get() + con.raw_begin, taken),
                                             con.input_end);
    con.raw_begin += taken;
}

// Reads what the platform has into the input buffer, decoded to UTF-8.
io_status read_more_input(console& con) {
    make_room_for_input(con);
    if (!con.utf16_input) {
        // Until the encoding is settled, no more than the UTF-16 reader could take over.
        const std::size_t size = con.input_encoding_settled ? console::input_capacity - filled_input(con)
                                                            : console::raw_input_capacity - filled_input(con);
        const auto got = con.port.read(con.input_end, size);
        if (got.status == io_status::ok) con.input_end += got.count;
        return got.status;
    }
    if (con.raw_begin == con.raw_end) {
        const auto got = con.port.read(con.raw_input.get(), console::raw_input_capacity);
        if (got.status == io_status::end) {
            con.input_end += con.utf16_input->finish(con.input_end);
        }
        if (got.status != io_status::ok) return got.status;
        con.raw_begin = 0;
        con.raw_end = got.count;
    }
    decode_raw_input(con);
    return io_status::ok;
}

bool is_proper_prefix(std::string_view start, std::string_view of) {
    return start.size() < of.size() && of.starts_with(start);
}

// Settles the encoding once the start of the stream shows it: at a whole byte-order mark,
// at a first byte that begins none, or at the end of input.
void settle_input_encoding(console& con) {
    constexpr std::string_view utf8_mark = "\xEF\xBB\xBF";
    constexpr std::string_view utf16_le_mark = "\xFF\xFE";
    constexpr std::string_view utf16_be_mark = "\xFE\xFF";
    const std::string_view start(con.input_begin, static_cast<std::size_t>(con.input_end - con.input_begin));
    if (!con.input_ended && (is_proper_prefix(start, utf8_mark) || is_proper_prefix(start, utf16_le_mark) ||
                             is_proper_prefix(start, utf16_be_mark))) {
        return;
    }
    con.input_encoding_settled = true;
    if (start.starts_with(utf8_mark)) {
        con.input_begin += utf8_mark.size();
        return;
    }
    const bool little_endian = start.starts_with(utf16_le_mark);
    if (!little_endian && !start.starts_with(utf16_be_mark)) return;

    // What was read so far is UTF-16: it becomes the first raw input.
    con.utf16_input.emplace(little_endian ? byte_order::little_endian : byte_order::big_endian);
    con.raw_input = std::make_unique_for_overwrite<char[]>(console::raw_input_capacity);
    const std::string_view already_read = start.substr(utf16_le_mark.size());
    std::memcpy(con.raw_input.get(), already_read.data(), already_read.size());
    con.raw_begin = 0;
    con.raw_end = already_read.size();
    con.input_begin = con.input_end = con.input.get();
    decode_raw_input(con);
    if (con.input_ended) con.input_end += con.utf16_input->finish(con.input_end);
}

// Skips the LF of a CR LF pair whose CR ended the previous line in an earlier read.
void drop_lf_after_cr(console& con) {
    if (!con.pending_cr || con.input_begin == con.input_end) return;
    if (*con.input_begin == '\n') ++con.input_begin;
    con.pending_cr = false;
}

// Hands over `length` bytes, and goes on at `next`: after them, or after the line end that
// follows them.
line_result take_piece(console& con, std::size_t length, char* next, bool goes_on) {
    const std::string_view piece(con.input_begin, length);
    con.input_begin = next;
    con.input_scanned = 0;
    con.inside_line = goes_on;
    return {io_status::ok, piece, goes_on};
}

// The next line, or piece of a long one, in the buffer, if there is one; the line end as
// console.hpp's past_line_end decides it. A CR as the last buffered byte ends its line at
// once: waiting to see whether an LF follows would stall a console.
std::optional<line_result> next_buffered_piece(console& con) {
    drop_lf_after_cr(con);
    const char* const found = console_detail::find_line_end(con.input_begin + con.input_scanned, con.input_end);
    const auto length = static_cast<std::size_t>(found - con.input_begin);
    if (length > console::line_piece_size) {
        return take_piece(con, console::line_piece_size, con.input_begin + console::line_piece_size, true);
    }
    if (found == con.input_end) {
        con.input_scanned = length;
        return std::nullopt;
    }
    if (console_detail::cr_last(found, con.input_end)) con.pending_cr = true;
    const char* const next = console_detail::past_line_end(found, con.input_end);  // never nullptr after an LF or CR
    return take_piece(con, length, const_cast<char*>(next), false);
}

// The next line or piece of one, reading as needed.
line_result next_piece(console& con) {
    for (;;) {
        if (con.input_encoding_settled) {
            if (auto piece = next_buffered_piece(con)) return *piece;
            if (con.input_ended) {
                if (con.input_begin == con.input_end && !con.inside_line) return {io_status::end, {}};
                return take_piece(con, static_cast<std::size_t>(con.input_end - con.input_begin), con.input_end, false);
            }
        }
        // About to wait: everything written so far must be visible first.
        if (const io_status status = flush(con); status != io_status::ok) return {status, {}};
        switch (const io_status status = read_more_input(con)) {
            case io_status::ok: break;
            case io_status::end:
                con.input_ended = true;
                // An interrupt that came as the input ended wins: the same Ctrl+C ends the
                // writer of a pipeline (`producer | greatest`), whose end would otherwise be
                // reported as a dialog left unfinished, status 2 for 130.
                if (console_detail::interrupt_came(con)) return {io_status::interrupted, {}};
                break;
            default: return {status, {}};
        }
        if (!con.input_encoding_settled) settle_input_encoding(con);
    }
}

// Whether read_line may take the next line inline (interrupt_flags::inline_line_ends), and the
// input padded for its search of a line's first 32 bytes and for the reading of a line
// past its end (console::input_padding), whether or not lines are taken inline: read_line
// searches before the line ends tell it whether it may take the line. An interrupt may
// come between the set and the test after it: its handler sets `interrupted` before it
// turns the line ends off, so either it turns them off after the set, or the test sees
// `interrupted` and turns them off here.
void note_line_state(console& con) {
    const bool lines_inline = inline_lines_enabled && con.input_encoding_settled && !con.pending_cr &&
                              !con.inside_line && con.input_scanned == 0 && con.output_status == io_status::ok;
    std::memset(con.input_end, 0, console::input_padding);
    constexpr std::uint16_t on = interrupt_flags::inline_line_ends_on, off = interrupt_flags::inline_line_ends_off;
    con.port.inline_line_ends.store(lines_inline ? on : off);
    if (lines_inline && con.port.interrupted.load()) con.port.inline_line_ends.store(off);
}

// The outcome of a write: a failure sticks (and the buffer is then a sink, console.hpp).
void note_output_status(console& con, io_status status) {
    con.output_status = status;
    note_line_state(con);
}

// The next line or piece, and then whether the one after may be taken inline.
line_result next_piece_noted(console& con) {
    const line_result piece = next_piece(con);
    note_line_state(con);
    return piece;
}

// The port's output block, kept within the bounds the console is built for.
std::size_t output_block_of(const console_port& port) {
    return std::clamp(port.output_block(), least_output_block, largest_output_block);
}

}  // namespace

bool inline_lines_enabled = true;

void use_inline_lines(bool on) { inline_lines_enabled = on; }

console::console(console_port& port_) : console(port_, output_block_of(port_)) {}

console::console(console_port& port_, std::size_t output_block)
    : port(port_),
      input(std::make_unique_for_overwrite<char[]>(input_capacity + input_padding)),
      input_begin(input.get()),
      input_end(input.get()),
      output(std::make_unique_for_overwrite<char[]>(output_block)),
      output_limit(output.get() + output_block),
      output_end(output.get()) {
    // read_line looks for a line before it knows whether lines are taken inline: the
    // padding is there before the first read too.
    std::memset(input_end, 0, input_padding);
}

namespace console_detail {

line_result read_line_slowly(console& con) {
    // Output already lost: the dialog must stop here, not go on reading buffered lines.
    if (con.output_status != io_status::ok) return {con.output_status, {}};
    // A line too long for the inline search, whole in the buffer, while lines are taken
    // inline: taken as the inline path takes one, and the console's state stays as it was
    // (about 90 instructions fewer for such a line than a piece and a new look at the
    // state). Else the long way goes on from where this search stopped, not from the
    // line's start again.
    if (con.port.lines_inline()) {
        char* const begin = con.input_begin;
        const auto length = static_cast<std::size_t>(console_detail::find_line_end(begin, con.input_end) - begin);
        std::string_view line;
        if (begin + length != con.input_end && length <= console::line_piece_size &&
            take_line_ending_at(con.input_begin, con.input_end, begin + length, interrupt_flags::inline_line_ends_on,
                                line)) {
            return {io_status::ok, line, false};
        }
        con.input_scanned = length;  // no line end before that
    }
    return next_piece_noted(con);
}

void make_output_room(console& con) {
    // A full sink is emptied; output handed over empties the buffer too, whatever came of it.
    if (flush(con) != io_status::ok) con.output_end = con.output.get();
}

void write_text_slowly(console& con, std::string_view text) {
    if (text.size() > output_room(con)) {
        make_output_room(con);
        if (con.output_status != io_status::ok) return;  // dropped: output is lost already
        if (text.size() > output_capacity(con)) {
            note_output_status(con, con.port.write(text));
            return;
        }
    }
    std::memcpy(con.output_end, text.data(), text.size());
    con.output_end += text.size();
}

}  // namespace console_detail

line_result read_line_piece(console& con) {
    if (console_detail::interrupt_came(con)) return {io_status::interrupted, {}};
    return next_piece_noted(con);
}

void write_line(console& con, std::string_view text) {
    write_text(con, text);
    write_text(con, con.port.line_end());
}

io_status flush(console& con) {
    if (con.output_status == io_status::ok && con.output_end != con.output.get()) {
        const io_status written =
            con.port.write(std::string_view(con.output.get(), console_detail::output_size(con)));
        con.output_end = con.output.get();
        note_output_status(con, written);
    }
    return con.output_status;
}

}  // namespace greatest
