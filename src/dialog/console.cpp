#include "console.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

namespace greatest {
namespace {

constexpr std::size_t initial_input_capacity = 64 * 1024;
constexpr std::size_t raw_input_capacity = 16 * 1024;

// Moves the unread bytes to the front, and doubles the buffer until `wanted` more bytes
// fit (a line longer than any before), so that a read always has room.
void make_room_for_input(console& con, std::size_t wanted) {
    const std::size_t unread = con.input_end - con.input_begin;
    if (con.input_begin > 0) {
        std::memmove(con.input.get(), con.input.get() + con.input_begin, unread);
        con.input_begin = 0;
        con.input_end = unread;
    }
    std::size_t capacity = con.input_capacity;
    while (capacity - unread < wanted) capacity *= 2;
    if (capacity != con.input_capacity) {
        auto larger = std::make_unique_for_overwrite<char[]>(capacity);
        std::memcpy(larger.get(), con.input.get(), unread);
        con.input = std::move(larger);
        con.input_capacity = capacity;
    }
}

void append_utf16_input(console& con, std::string_view raw) {
    make_room_for_input(con, utf16_byte_decoder::max_bytes(raw.size()));
    con.input_end += con.utf16_input->decode(raw, con.input.get() + con.input_end);
}

void finish_utf16_input(console& con) {
    make_room_for_input(con, utf16_byte_decoder::max_bytes(0));
    con.input_end += con.utf16_input->finish(con.input.get() + con.input_end);
}

// Reads what the platform has into the input buffer, decoded to UTF-8.
io_status read_more_input(console& con) {
    if (!con.utf16_input) {
        make_room_for_input(con, console::minimum_read_size);
        const auto got = con.port.read(con.input.get() + con.input_end, con.input_capacity - con.input_end);
        if (got.status == io_status::ok) con.input_end += got.count;
        return got.status;
    }
    const auto got = con.port.read(con.raw_input.get(), raw_input_capacity);
    if (got.status == io_status::ok) append_utf16_input(con, std::string_view(con.raw_input.get(), got.count));
    if (got.status == io_status::end) finish_utf16_input(con);
    return got.status;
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
    const std::string_view start(con.input.get() + con.input_begin, con.input_end - con.input_begin);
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

    con.utf16_input.emplace(little_endian ? byte_order::little_endian : byte_order::big_endian);
    con.raw_input = std::make_unique_for_overwrite<char[]>(raw_input_capacity);
    const std::string already_read(start.substr(utf16_le_mark.size()));
    con.input_end = con.input_begin;
    append_utf16_input(con, already_read);
    if (con.input_ended) finish_utf16_input(con);
}

// Skips the LF of a CR LF pair whose CR ended the previous line in an earlier read.
void drop_lf_after_cr(console& con) {
    if (!con.pending_cr || con.input_begin == con.input_end) return;
    if (con.input[con.input_begin] == '\n') ++con.input_begin;
    con.pending_cr = false;
}

line_result take_line(console& con, std::size_t length, std::size_t line_end_length) {
    const std::string_view entry(con.input.get() + con.input_begin, length);
    con.input_begin += length + line_end_length;
    con.input_scanned = 0;
    return {io_status::ok, entry};
}

// The next complete line in the buffer, if there is one. A CR as the last buffered byte
// ends its line at once: waiting to see whether an LF follows would stall a console.
std::optional<line_result> next_buffered_line(console& con) {
    drop_lf_after_cr(con);
    const char* const begin = con.input.get() + con.input_begin;
    const char* const end = con.input.get() + con.input_end;
    const char* const found =
        std::find_if(begin + con.input_scanned, end, [](char c) { return c == '\n' || c == '\r'; });
    const auto length = static_cast<std::size_t>(found - begin);
    if (found == end) {
        con.input_scanned = length;
        return std::nullopt;
    }
    if (*found == '\n') return take_line(con, length, 1);
    if (found + 1 == end) {
        con.pending_cr = true;
        return take_line(con, length, 1);
    }
    return take_line(con, length, found[1] == '\n' ? 2 : 1);
}

}  // namespace

console::console(console_port& port_)
    : port(port_),
      input(std::make_unique_for_overwrite<char[]>(initial_input_capacity)),
      input_capacity(initial_input_capacity),
      output(std::make_unique_for_overwrite<char[]>(output_capacity)) {}

line_result read_line(console& con, std::string_view prompt) {
    // Once per line, a load and a branch: input that is always ready (a file, a producer
    // that never stops) must not keep an interrupt waiting.
    if (con.port.interrupted.load(std::memory_order_relaxed)) return {io_status::interrupted, {}};
    write_text(con, prompt);
    // Output already lost: the dialog must stop here, not go on reading buffered lines.
    if (con.output_status != io_status::ok) return {con.output_status, {}};
    for (;;) {
        if (con.input_encoding_settled) {
            if (auto line = next_buffered_line(con)) return *line;
            if (con.input_ended) {
                if (con.input_begin == con.input_end) return {io_status::end, {}};
                return take_line(con, con.input_end - con.input_begin, 0);
            }
        }
        // About to wait: everything written so far must be visible first.
        if (const io_status status = flush(con); status != io_status::ok) return {status, {}};
        switch (const io_status status = read_more_input(con)) {
            case io_status::ok: break;
            case io_status::end: con.input_ended = true; break;
            default: return {status, {}};
        }
        if (!con.input_encoding_settled) settle_input_encoding(con);
    }
}

void write_text(console& con, std::string_view text) {
    if (con.output_status != io_status::ok) return;
    if (text.size() > console::output_capacity - con.output_size) {
        if (flush(con) != io_status::ok) return;
        if (text.size() > console::output_capacity) {
            con.output_status = con.port.write(text);
            return;
        }
    }
    std::memcpy(con.output.get() + con.output_size, text.data(), text.size());
    con.output_size += text.size();
}

void write_line(console& con, std::string_view text) {
    write_text(con, text);
    write_text(con, con.port.line_end());
}

io_status flush(console& con) {
    if (con.output_status == io_status::ok && con.output_size > 0) {
        con.output_status = con.port.write(std::string_view(con.output.get(), con.output_size));
        con.output_size = 0;
    }
    return con.output_status;
}

}  // namespace greatest
