// The dialog and the console layer beneath it, run in memory: scripted input chunks, every
// write kept. Output is compared byte for byte; where the console flushed, and how much had
// been written when it waited for input, are checked from the port's records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bytes.hpp"
#include "console.hpp"
#include "dialog.hpp"
#include "expected_texts.hpp"
#include "memory_console.hpp"
#include "unicode_text.hpp"

namespace greatest {
namespace {

// --- Fixture and helpers -------------------------------------------------------------

// A console over a memory port. Not movable: the console keeps a reference to the port.
struct session {
    memory_port port;
    console con{port};

    session() = default;
    explicit session(std::vector<std::string> chunks) : port(std::move(chunks)) {}
    session(const session&) = delete;
    session& operator=(const session&) = delete;

    int run() { return finish_dialog(con, run_dialog(con)); }
};

memory_port::step chunk(std::string bytes) { return {io_status::ok, std::move(bytes)}; }
const memory_port::step interrupt{io_status::interrupted, {}};
memory_port::step chunk_with_interrupt(std::string bytes) { return {io_status::ok, std::move(bytes), true}; }
// The input ends as an interrupt comes: the writer of a pipeline, ended by the same Ctrl+C.
const memory_port::step end_with_interrupt{io_status::end, {}, true};
const memory_port::step read_failure{io_status::failed, {}};

// Cuts `text` into chunks whose sizes go round `sizes`.
std::vector<std::string> cut(std::string_view text, const std::vector<std::size_t>& sizes) {
    std::vector<std::string> chunks;
    for (std::size_t i = 0; !text.empty(); ++i) {
        const std::size_t size = std::min(sizes[i % sizes.size()], text.size());
        chunks.emplace_back(text.substr(0, size));
        text.remove_prefix(size);
    }
    return chunks;
}

// Reads lines (with no prompt), each joined from its pieces, until read_line gives
// something other than ok.
struct lines_read {
    std::vector<std::string> lines;
    io_status last_status;
};
lines_read read_all_lines(console& con) {
    lines_read got{{}, io_status::ok};
    for (int guard = 0; guard < 10000; ++guard) {
        line_result line = read_line(con, "");
        if (line.status != io_status::ok) {
            got.last_status = line.status;
            return got;
        }
        std::string whole(line.entry);
        while (line.goes_on) {
            line = read_line_piece(con);
            if (line.status != io_status::ok) {
                ADD_FAILURE() << "a line's piece could not be read";
                got.last_status = line.status;
                return got;
            }
            whole += line.entry;
        }
        got.lines.push_back(std::move(whole));
    }
    ADD_FAILURE() << "read_line never reported the end";
    return got;
}

using namespace expected;

// One cycle of the entries 1, 2, 3 up to and including the answer prompt.
const std::string cycle_1_2_3 = cycle("Third", "3.0");

// --- exit_status -----------------------------------------------------------------------

// The tests below compare with the program's names for its statuses; these are the values
// that scripts see.
TEST(exit_status, each_ending_has_the_status_scripts_expect) {
    EXPECT_EQ(exit_status::closed, status::closed);
    EXPECT_EQ(exit_status::not_a_number, status::not_a_number);
    EXPECT_EQ(exit_status::end_of_input, status::end_of_input);
    EXPECT_EQ(exit_status::io_failed, status::io_failed);
    EXPECT_EQ(exit_status::out_of_memory, status::out_of_memory);
    EXPECT_EQ(exit_status::interrupted, status::interrupted);
}

// Cycles of 1, 2, 3 enough to fill the output buffer three times over, whatever its size.
const std::size_t cycles_past_the_output_buffer = 3 * largest_output_block / cycle_1_2_3.size() + 1;

// --- pick_greatest -------------------------------------------------------------------

TEST(pick_greatest, ties_nan_zeros_and_infinities) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct pick_case {
        const char* name;
        double num_1, num_2, num_3;
        position expected;
    };
    const pick_case cases[] = {
        {"distinct 3,2,1", 3, 2, 1, position::first},
        {"distinct 3,1,2", 3, 1, 2, position::first},
        {"distinct 2,3,1", 2, 3, 1, position::second},
        {"distinct 1,3,2", 1, 3, 2, position::second},
        {"distinct 1,2,3", 1, 2, 3, position::third},
        {"distinct 2,1,3", 2, 1, 3, position::third},
        {"all equal", 5, 5, 5, position::third},
        {"First=Second>Third", 2, 2, 1, position::second},
        {"First=Third>Second", 2, 1, 2, position::third},
        {"Second=Third>First", 1, 2, 2, position::third},
        {"First>Second=Third", 2, 1, 1, position::first},
        {"Second>First=Third", 1, 2, 1, position::second},
        {"Third>First=Second", 1, 1, 2, position::third},
        {"First NaN, Second>Third", nan, 2, 1, position::second},
        {"First NaN, Second<Third", nan, 1, 2, position::third},
        {"First NaN, Second=Third", nan, 2, 2, position::third},
        {"Second NaN, First>Third", 2, nan, 1, position::third},
        {"Second NaN, First<Third", 1, nan, 2, position::third},
        {"Third NaN, First>Second", 2, 1, nan, position::third},
        {"Third NaN, First<Second", 1, 2, nan, position::third},
        {"First and Second NaN", nan, nan, 1, position::third},
        {"all NaN", nan, nan, nan, position::third},
        {"0,-0,-0 equal", 0.0, -0.0, -0.0, position::third},
        {"-0,0,-0 equal", -0.0, 0.0, -0.0, position::third},
        {"0,-0 above -1", 0.0, -0.0, -1, position::second},
        {"inf,inf,3", inf, inf, 3, position::second},
        {"inf,1,2", inf, 1, 2, position::first},
        {"-inf everywhere", -inf, -inf, -inf, position::third},
        {"-inf,-1,-inf", -inf, -1, -inf, position::second},
        {"inf,-inf,NaN", inf, -inf, nan, position::third},
        {"largest finite below inf", 1.7976931348623157e308, inf, 0, position::second},
    };
    for (const pick_case& c : cases) {
        EXPECT_EQ(pick_greatest(c.num_1, c.num_2, c.num_3), c.expected) << c.name;
    }
}

// --- read_line -----------------------------------------------------------------------

std::string long_line_of(std::size_t size) {
    std::string line(size, ' ');
    for (std::size_t i = 0; i < size; ++i) line[i] = static_cast<char>('a' + (i * 7) % 26);
    return line;
}

TEST(read_line, chunkings_line_ends_and_encodings) {
    struct lines_case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
    };
    const std::string several_mb = long_line_of(3 * 1024 * 1024 + 17);
    const std::u16string long_utf16_line(1024 * 1024 + 3, u'\u0663');
    const std::string long_utf8_line = repeated("\xD9\xA3", long_utf16_line.size());
    const lines_case cases[] = {
        {"LF", {"a\nbb\n"}, {"a", "bb"}},
        {"CR LF", {"a\r\nbb\r\n"}, {"a", "bb"}},
        {"lone CR", {"a\rbb\r"}, {"a", "bb"}},
        {"mixed", {"a\r\nb\rc\nd\r\n"}, {"a", "b", "c", "d"}},
        {"CR CR LF: a lone CR, then an empty line", {"a\r\r\nb\n"}, {"a", "", "b"}},
        {"LF CR: an empty line after the LF", {"a\n\rb\n"}, {"a", "", "b"}},
        {"CR LF split across two reads", {"a\r", "\nb\n"}, {"a", "b"}},
        // The first line takes the long way; the lines after it, a shorter one of their own.
        {"CR LF split across two reads after the first line", {"a\nb\r", "\nc\n"}, {"a", "b", "c"}},
        {"CR at a chunk end, then a CR", {"a\r", "\rb\n"}, {"a", "", "b"}},
        {"CR at a chunk end, then text", {"a\r", "b\n"}, {"a", "b"}},
        {"CR at a chunk end, then only its LF", {"a\r", "\n"}, {"a"}},
        {"CR at a chunk end, then the end", {"a\r"}, {"a"}},
        {"a line split across reads", {"ab", "c", "d\nef", "\n"}, {"abcd", "ef"}},
        {"one byte per read", {"1", "\r", "\n", "2", "\r", "\r", "\n", "3"}, {"1", "2", "", "3"}},
        {"last line without a line end", {"a\nb"}, {"a", "b"}},
        {"last line alone in a later read", {"a\n", "b"}, {"a", "b"}},
        {"empty input", {}, {}},
        {"an empty line is an entry", {"\n"}, {""}},
        {"empty lines of every ending", {"\n\r\n\r"}, {"", "", ""}},
        {"NUL and invalid UTF-8 pass through", {std::string("a\0b\xff\xc3(\n", 7)}, {std::string("a\0b\xff\xc3(", 6)}},
        // Control characters other than a line end before it, which the inline search stops at
        {"a tab and other control characters before the line end", {"1\t2\n\x0B" "3\r\n4\x01\n\x0C\r5\n"},
         {"1\t2", "\x0B" "3", "4\x01", "\x0C", "5"}},
        // Lines about as long as the block that the inline path searches, with each ending.
        {"lines about one block long",
         {"123456789012345\n1234567890123456\n12345678901234\r\n123456789012345\r\n1234567890123456\r"
          "12345678901234567\n"},
         {"123456789012345", "1234567890123456", "12345678901234", "123456789012345", "1234567890123456",
          "12345678901234567"}},
        // Lines up to the end of the second block that the inline path searches, with each
        // ending: its last byte a line end, a CR there with its LF past it, a CR last in the
        // buffer, other control characters before the line end, and a last line of two
        // blocks' length without one.
        {"lines about two blocks long",
         {"1234567890123456789012345678901\n12345678901234567890123456789012\n123456789012345678901234567890\r\n"
          "1234567890123456789012345678901\r\n12345678901234567\t89\r1234567890123456\x0B\n12345678901234567890\r",
          "\n12345678901234567890123456789"},
         {"1234567890123456789012345678901", "12345678901234567890123456789012", "123456789012345678901234567890",
          "1234567890123456789012345678901", "12345678901234567\t89", "1234567890123456\x0B", "12345678901234567890",
          "12345678901234567890123456789"}},
        // Line ends of earlier reads stay in the buffer past the bytes of a later one; a line
        // taken inline must end at the new input's end, not at a stale line end after it.
        {"stale line ends past a later read", {"1\n22222222\r\n", "4\n5", "\n6"}, {"1", "22222222", "4", "5", "6"}},
        {"stale line ends in the second block past a later read", {"1\n" + std::string(20, '2') + "\n", "4\n5", "\n6"},
         {"1", std::string(20, '2'), "4", "5", "6"}},
        // Longer lines after the first, whole in the buffer or not, and a CR last.
        {"a longer line whole in the buffer, its CR last", {"1\n" + std::string(40, '2') + "\r", "\n3\n"},
         {"1", std::string(40, '2'), "3"}},
        {"a longer line whole in the buffer, then one not yet whole",
         {"1\n" + std::string(40, '2') + "\r\n" + std::string(30, '3'), "3\n4\n"},
         {"1", std::string(40, '2'), std::string(31, '3'), "4"}},
        {"a line of several MB in odd-sized reads",
         cut(several_mb + "\nnext\n", {1, 4093, 65537, 131071, 7}),
         {several_mb, "next"}},

        // The start of the stream decides its encoding, however the reads cut it.
        {"UTF-8 mark skipped", {"\xEF\xBB\xBF" "1\n2\n"}, {"1", "2"}},
        {"UTF-8 mark one byte per read", {"\xEF", "\xBB", "\xBF", "1\n"}, {"1"}},
        {"UTF-8 mark and nothing else", {"\xEF\xBB\xBF"}, {}},
        {"a mark's first bytes, then no mark", {"\xEF\xBB", "x\n"}, {"\xEF\xBBx"}},
        {"a mark's first byte, then the end", {"\xEF"}, {"\xEF"}},
        {"UTF-8 mark on the second line is text", {"1\n\xEF\xBB\xBF" "2\n"}, {"1", "\xEF\xBB\xBF" "2"}},
        {"UTF-16 LE", {utf16_le(u"1\r\n\u0663\r\nx")}, {"1", "\xD9\xA3", "x"}},
        {"UTF-16 BE", {"\xFE\xFF" + std::string("\0" "1\0\n\0" "2", 6)}, {"1", "2"}},
        {"UTF-16 LE one byte per read", cut(utf16_le(u"12\r\n\U0001D7CE\r\n"), {1}), {"12", "\xF0\x9D\x9F\x8E"}},
        {"UTF-16 LE mark split from the text", {"\xFF", "\xFE" "1", std::string("\0\n\0", 3)}, {"1"}},
        {"UTF-16 CR at a read's end, LF in the next", {utf16_le(u"1\r"), std::string("\n\0" "2\0", 4)}, {"1", "2"}},
        {"UTF-16 lone surrogate kept invalid", {utf16_le(u"1\r\n") + std::string("\x35\xD8\n\0", 4)},
         {"1", "\xED\xA0\xB5"}},
        {"UTF-16 odd byte at the end", {utf16_le(u"1\n") + "7"}, {"1", "\xFF"}},
        {"UTF-16 line of several MB in odd-sized reads", cut(utf16_le(long_utf16_line + u"\nnext\n"), {4093, 65537, 7}),
         {long_utf8_line, "next"}},
    };
    for (const lines_case& c : cases) {
        session s(c.chunks);
        const lines_read got = read_all_lines(s.con);
        EXPECT_EQ(got.last_status, io_status::end) << c.name;
        EXPECT_TRUE(got.lines == c.lines) << c.name;  // no dump of MB-long lines
    }
}

// The 16-byte search and the word search it falls back on (the only one on other
// processors) at every offset of a block and of the tail after it: the first LF or CR only,
// past other control characters and high bytes, and never a line end just past `end`.
TEST(find_line_end, both_searches_find_the_first_line_end_in_range) {
    using finder = const char* (*)(const char*, const char*);
    const std::pair<const char*, finder> searches[] = {{"16-byte", console_detail::find_line_end},
                                                       {"by words", console_detail::find_line_end_by_words}};
    const std::string filler = "1\x0B\x0E\x0C\x80\xFF\t -9.e\x01\x0F";
    for (const auto& [name, find] : searches) {
        for (std::size_t size = 0; size <= 40; ++size) {
            std::string text;
            for (std::size_t i = 0; i < size; ++i) text += filler[i % filler.size()];
            const std::string beyond = text + "\n\r";  // a stale line end past the range
            EXPECT_EQ(find(beyond.data(), beyond.data() + size), beyond.data() + size) << name << " " << size;
            for (std::size_t at = 0; at < size; ++at) {
                for (const char line_end : {'\n', '\r'}) {
                    std::string with_end = beyond;
                    with_end[at] = line_end;
                    if (at + 1 < size) with_end[size - 1] = '\n';  // a later one must not win
                    EXPECT_EQ(find(with_end.data(), with_end.data() + size), with_end.data() + at)
                        << name << " size " << size << " at " << at;
                }
            }
        }
    }
}

// The inline path's search of one block (console::input_padding lets it read 16 bytes
// wherever a line starts), in both its forms: the first byte below 0x0E at each offset
// (an LF or a CR, or another control character, which the caller turns away), past high
// bytes and the bytes from 0x0E up, or where there is none the byte after the block.
TEST(find_line_end, the_block_search_finds_the_first_control_byte_of_its_16_bytes) {
    using finder = char* (*)(char*);
    const std::pair<const char*, finder> searches[] = {
        {"16 at once", console_detail::find_line_end_candidate_in_block_as<true>},
        {"a word at a time", console_detail::find_line_end_candidate_in_block_as<false>}};
    const std::string filler("1\x0E\x0F\x80\xFF\x7F -9.e\x1F_+0xy", 16);
    ASSERT_EQ(filler.size(), 16u);
    for (const auto& [name, find] : searches) {
        std::string none = filler;
        EXPECT_EQ(find(none.data()), none.data() + 16) << name;
        for (std::size_t at = 0; at < 16; ++at) {
            for (const char control : {'\n', '\r', '\t', '\0', '\x0B', '\x0D', '\x01'}) {
                std::string block = filler;
                block[at] = control;
                if (at < 15) block[15] = '\n';  // a later one must not win
                EXPECT_EQ(find(block.data()), block.data() + at) << name << " at " << at << " byte " << int{control};
            }
        }
    }
}

// A console delivers "a\r" and then nothing until the person types on: the line must come
// back at once, and the LF that may follow later must not make an empty line.
TEST(read_line, cr_at_the_end_of_a_read_ends_the_line_without_another_read) {
    session s({"a\r", "\nb\n"});
    const line_result first = read_line(s.con, "");
    EXPECT_EQ(first.status, io_status::ok);
    EXPECT_EQ(first.entry, "a");
    EXPECT_EQ(s.port.read_calls(), 1u);

    const line_result second = read_line(s.con, "");
    EXPECT_EQ(second.status, io_status::ok);
    EXPECT_EQ(second.entry, "b");
    EXPECT_EQ(s.port.read_calls(), 2u);
}

TEST(read_line, end_of_input_stays_ended_without_more_reads) {
    session s({"a"});
    EXPECT_EQ(read_line(s.con, "").entry, "a");
    EXPECT_EQ(read_line(s.con, "").status, io_status::end);
    EXPECT_EQ(read_line(s.con, "").status, io_status::end);
    EXPECT_EQ(s.port.read_calls(), 2u);
}

// An interrupt that comes while the next lines are already buffered, as a signal does between
// two lines and not during a read: the next read must see it before its prompt, though the
// line is there to be taken inline.
TEST(read_line, an_interrupt_between_buffered_lines_stops_the_next_read_before_its_prompt) {
    session s({"1\n2\n3\n"});
    EXPECT_EQ(read_line(s.con, "").entry, "1");
    EXPECT_EQ(read_line(s.con, "").entry, "2");  // taken inline, unless the tests turned that off
    EXPECT_EQ(s.port.lines_inline(), inline_lines_enabled);

    s.port.note_interrupt();
    EXPECT_EQ(read_line(s.con, "prompt").status, io_status::interrupted);
    EXPECT_EQ(flush(s.con), io_status::ok);
    EXPECT_EQ(s.port.output.find("prompt"), std::string::npos);
    EXPECT_EQ(s.port.read_calls(), 1u);
}

// The same for a prompt in reserved room, as the dialog writes its numbers' prompts: its
// bytes go into the output buffer before the line is looked for, and count only once the
// line is taken, or no interrupt has come.
TEST(read_line, an_interrupt_between_buffered_lines_leaves_a_reserved_prompt_unwritten) {
    session s({"1\n2\n3\n"});
    static constexpr char prompt[16] = "prompt ";
    console_cursor at(s.con);
    const auto read = [&] {
        reserve_output(at, sizeof prompt);
        return read_line(at, in_reserved_room(prompt, 7));
    };
    EXPECT_EQ(read().entry, "1");
    EXPECT_EQ(read().entry, "2");  // taken inline, unless the tests turned that off
    s.port.note_interrupt();
    EXPECT_EQ(read().status, io_status::interrupted);
    at.hand_back();
    EXPECT_EQ(flush(s.con), io_status::ok);
    EXPECT_EQ(s.port.output, "prompt prompt ");
    EXPECT_EQ(s.port.read_calls(), 1u);
}

TEST(read_line, interruption_and_failure_of_a_read_are_passed_on) {
    for (const io_status status : {io_status::interrupted, io_status::failed}) {
        session s;
        s.port.script = {chunk("a\n"), {status, {}}};
        EXPECT_EQ(read_line(s.con, "").entry, "a");
        EXPECT_EQ(read_line(s.con, "").status, status);
    }
}

// --- Flushing --------------------------------------------------------------------------

// Where each prompt of `expected_output` ends, in order: what must have been written when
// the dialog waits for the answer to that prompt.
std::vector<std::size_t> prompt_ends(const std::string& expected_output, std::size_t cycles) {
    std::vector<std::size_t> ends;
    std::size_t from = 0;
    for (std::size_t i = 0; i < cycles; ++i) {
        for (const std::string* prompt : {&first_prompt, &second_prompt, &third_prompt, &answer_prompt}) {
            from = expected_output.find(*prompt, from) + prompt->size();
            ends.push_back(from);
        }
    }
    return ends;
}

TEST(flushing, every_prompt_and_earlier_line_is_written_before_each_wait) {
    session s({"3\n", "7.5\n", "-2\n", "y\n", "1\n", "2\n", "3\n", "n\n"});
    const std::string expected = cycle("Second", "7.5") + cycle_1_2_3 + closing;
    EXPECT_EQ(s.run(), exit_status::closed);
    EXPECT_EQ(s.port.output, expected);
    EXPECT_EQ(s.port.written_at_read, prompt_ends(expected, 2));
    EXPECT_EQ(s.port.writes.size(), 9u);  // one before each of the 8 waits, one at the end
}

TEST(flushing, lines_already_read_cost_no_write_until_the_end) {
    session s({repeated("1\n2\n3\ny\n", 4) + "1\n2\n3\nn\n"});
    EXPECT_EQ(s.run(), exit_status::closed);
    const std::string before_first_wait = heading + first_prompt;
    const std::string expected = repeated(cycle_1_2_3, 4) + cycle_1_2_3 + closing;
    ASSERT_EQ(s.port.writes.size(), 2u);
    EXPECT_EQ(s.port.writes[0], before_first_wait);
    EXPECT_EQ(s.port.writes[0] + s.port.writes[1], expected);
    EXPECT_EQ(s.port.written_at_read, std::vector<std::size_t>{before_first_wait.size()});
}

// Without a line end after the last answer, the console cannot know that the line is
// complete: it has to wait, so it shows what is pending first.
TEST(flushing, an_unterminated_last_line_needs_a_wait_and_so_a_flush) {
    session s({"1\n2\n3\nn"});
    EXPECT_EQ(s.run(), exit_status::closed);
    EXPECT_EQ(s.port.output, cycle_1_2_3 + closing);
    EXPECT_EQ(s.port.written_at_read,
              (std::vector<std::size_t>{(heading + first_prompt).size(), cycle_1_2_3.size()}));
    EXPECT_EQ(s.port.writes.size(), 3u);
}

// The buffer is as large as the port's output block, within the console's bounds: no write
// is larger, and one fills it but for less than the room the dialog reserves for a cycle
// (under 1 KiB). The others are what was made before a read had to wait.
TEST(flushing, a_full_buffer_is_written_in_blocks_of_the_port_s_size) {
    const struct {
        std::size_t asked, taken;
    } rows[] = {
        {least_output_block, least_output_block},
        {100'000, 100'000},
        {largest_output_block, largest_output_block},
        {largest_output_block + 1, largest_output_block},
        {1, least_output_block},
    };
    const std::size_t cycles = cycles_past_the_output_buffer;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.asked);
        memory_port port({repeated("1\n2\n3\ny\n", cycles - 1) + "1\n2\n3\nn\n"});
        port.block = row.asked;
        console con(port);
        EXPECT_EQ(finish_dialog(con, run_dialog(con)), exit_status::closed);
        EXPECT_EQ(port.output, repeated(cycle_1_2_3, cycles - 1) + cycle_1_2_3 + closing);
        std::size_t largest = 0;
        for (const std::string& piece : port.writes) largest = std::max(largest, piece.size());
        EXPECT_LE(largest, row.taken);
        EXPECT_GT(largest, row.taken - 1024);
    }
}

// A port whose output block is another when asked again: the console asks once, so that
// its buffer and the buffer's end are of one size (else the address sanitizer of the test
// builds sees the writes run past the buffer).
TEST(flushing, the_port_s_output_block_is_asked_once) {
    const std::size_t cycles = cycles_past_the_output_buffer;
    memory_port port({repeated("1\n2\n3\ny\n", cycles - 1) + "1\n2\n3\nn\n"});
    port.later_block = largest_output_block;
    console con(port);
    EXPECT_EQ(port.output_block_calls, 1u);
    EXPECT_EQ(finish_dialog(con, run_dialog(con)), exit_status::closed);
    EXPECT_EQ(port.output, repeated(cycle_1_2_3, cycles) + closing);
    for (const std::string& piece : port.writes) EXPECT_LE(piece.size(), least_output_block);
}

// --- run_dialog and finish_dialog ------------------------------------------------------

TEST(run_dialog, redirected_transcript_byte_for_byte) {
    session s({"1\n2\n3\nn\n"});
    EXPECT_EQ(s.run(), exit_status::closed);
    EXPECT_EQ(s.port.output,
              "Please, Enter the Numbers you want to compare\n"
              "------------------------------\n"
              "Enter The First Number: Enter The Second Number: Enter The Third Number: "
              "------------------------------\n"
              "The Third number ('3.0') is the greatest\n"
              "-> do you want to perform another password? (y/n)program exited\n");
    EXPECT_EQ(s.port.reports, "");
}

// What a terminal shows: the output, with each typed line echoed where the program read it.
// Assumes one scripted chunk per read.
std::string terminal_screen(const memory_port& port) {
    std::string screen;
    std::size_t shown = 0;
    for (std::size_t i = 0; i < port.read_calls(); ++i) {
        screen += port.output.substr(shown, port.written_at_read[i] - shown);
        shown = port.written_at_read[i];
        if (i < port.script.size()) screen += port.script[i].bytes;
    }
    return screen + port.output.substr(shown);
}

TEST(run_dialog, console_transcript_as_the_terminal_shows_it) {
    session s({"3\n", "7.5\n", "-2\n", "n\n"});
    EXPECT_EQ(s.run(), exit_status::closed);
    EXPECT_EQ(terminal_screen(s.port),
              "Please, Enter the Numbers you want to compare\n"
              "------------------------------\n"
              "Enter The First Number: 3\n"
              "Enter The Second Number: 7.5\n"
              "Enter The Third Number: -2\n"
              "------------------------------\n"
              "The Second number ('7.5') is the greatest\n"
              "-> do you want to perform another password? (y/n)n\n"
              "program exited\n");
}

// The position named, and the value shown for it, must be the same entry's.
TEST(run_dialog, result_line_names_the_picked_position_with_its_value) {
    struct result_case {
        std::string entries;
        std::string result;
    };
    const result_case cases[] = {
        {"3\n7.5\n-2\n", result_line("Second", "7.5")},
        {"9\n1\n2\n", result_line("First", "9.0")},
        {"5\n5\n5\n", result_line("Third", "5.0")},
        {"nan\n2\n1\n", result_line("Second", "2.0")},
        {"2\nnan\n1\n", result_line("Third", "1.0")},
        {"2\n1\nnan\n", result_line("Third", "nan")},
        {"0\n-0\n-0\n", result_line("Third", "-0.0")},
        {"1e400\ninf\n3\n", result_line("Second", "inf")},
        {"-inf\n-1e400\n-5\n", result_line("Third", "-5.0")},
    };
    for (const result_case& c : cases) {
        session s({c.entries + "n\n"});
        EXPECT_EQ(s.run(), exit_status::closed) << c.entries;
        EXPECT_EQ(s.port.output, heading + first_prompt + second_prompt + third_prompt + separator + c.result +
                                     answer_prompt + closing)
            << c.entries;
    }
}

TEST(run_dialog, only_n_or_capital_n_ends_the_cycles) {
    const std::vector<std::string> going_on = {"y", "", "no", " n", "n ", "Y", "nn", "\xef\xbd\x8e", "\t"};
    std::string input;
    for (const std::string& answer : going_on) input += "1\n2\n3\n" + answer + "\n";
    input += "1\n2\n3\nN\n";

    session s({input});
    EXPECT_EQ(s.run(), exit_status::closed);
    EXPECT_EQ(s.port.output, repeated(cycle_1_2_3, going_on.size()) + cycle_1_2_3 + closing);
    EXPECT_EQ(s.port.reports, "");
}

// Every line the program writes ends in the port's terminator; nothing else changes, input
// line ends included.
TEST(run_dialog, crlf_line_end_mode_changes_only_the_line_ends) {
    for (const char* input : {"1\n2\n3\ny\n1\n2\n3\nn\n", "1\r\n2\r\n3\r\ny\r\n1\r\n2\r\n3\r\nn\r\n"}) {
        session lf({input});
        session crlf({input});
        crlf.port.line_terminator = "\r\n";
        EXPECT_EQ(lf.run(), exit_status::closed);
        EXPECT_EQ(crlf.run(), exit_status::closed);
        EXPECT_EQ(crlf.port.output, with_line_end(cycle_1_2_3 + cycle_1_2_3 + closing, "\r\n"));
        EXPECT_EQ(crlf.port.output, with_line_end(lf.port.output, "\r\n"));
        EXPECT_EQ(crlf.port.writes.size(), lf.port.writes.size());
        EXPECT_EQ(crlf.port.read_calls(), lf.port.read_calls());
    }
}

// Each way the dialog can end early: the status, the one report line, and exactly the
// output written up to that point (never "program exited").
TEST(run_dialog, early_ends_give_status_report_and_the_output_so_far) {
    constexpr std::size_t never = std::numeric_limits<std::size_t>::max();
    const std::string& ended = end_of_input_report;
    const std::string& interrupted = interrupted_report;
    const std::string& read_failed = read_failed_report;
    const std::string& write_failed = write_failed_report;
    const std::string at_first = heading + first_prompt;
    const std::string at_second = at_first + second_prompt;
    const std::string at_third = at_second + third_prompt;
    const std::string at_answer = cycle_1_2_3;
    const std::string many_cycles = repeated("1\n2\n3\ny\n", cycles_past_the_output_buffer) + "1\n2\n3\nn\n";

    struct early_end_case {
        const char* name;
        std::vector<memory_port::step> script;
        std::size_t fail_writes_from;
        int status;
        std::string report;
        std::string output;
    };
    const early_end_case cases[] = {
        {"rejected at First", {chunk("x\n")}, never, exit_status::not_a_number, not_a_number_report("\"x\""), at_first},
        {"rejected at Second", {chunk("1\n1,5\n")}, never, exit_status::not_a_number, not_a_number_report("\"1,5\""),
         at_second},
        {"empty entry rejected at Third", {chunk("1\n2\n\n")}, never, exit_status::not_a_number,
         not_a_number_report("\"\""), at_third},
        {"NUL rejected", {chunk(std::string("1\0\n", 3))}, never, exit_status::not_a_number,
         not_a_number_report("\"1\\x00\""), at_first},
        {"invalid UTF-8 rejected", {chunk("1\n2\n\xff\n")}, never, exit_status::not_a_number,
         not_a_number_report("\"\\xFF\""), at_third},
        {"rejected in the second cycle", {chunk("1\n2\n3\ny\n1\nabc\n")}, never, exit_status::not_a_number,
         not_a_number_report("\"abc\""), at_answer + at_second},

        {"end at First", {}, never, exit_status::end_of_input, ended, at_first},
        {"end at Second", {chunk("1\n")}, never, exit_status::end_of_input, ended, at_second},
        {"end at Third", {chunk("1\n"), chunk("2\n")}, never, exit_status::end_of_input, ended, at_third},
        {"end at the answer", {chunk("1\n2\n3\n")}, never, exit_status::end_of_input, ended, at_answer},
        {"end at First of the second cycle", {chunk("1\n2\n3\ny\n")}, never, exit_status::end_of_input, ended,
         at_answer + at_first},

        {"interrupted at First", {interrupt}, never, exit_status::interrupted, interrupted, at_first},
        {"interrupted at Second", {chunk("1\n"), interrupt}, never, exit_status::interrupted, interrupted,
         at_second},
        {"interrupted at Third", {chunk("1\n2\n"), interrupt}, never, exit_status::interrupted, interrupted,
         at_third},
        {"interrupted at the answer", {chunk("1\n2\n3\n"), interrupt}, never, exit_status::interrupted,
         interrupted, at_answer},
        {"interrupted though input follows", {chunk("1\n"), interrupt, chunk("2\n3\nn\n")}, never,
         exit_status::interrupted, interrupted, at_second},
        // Input always ready (a file, a producer that never stops): the interrupt still ends
        // the dialog at the next line, not at the end of the input.
        {"interrupted while lines wait in the buffer", {chunk_with_interrupt(many_cycles)}, never,
         exit_status::interrupted, interrupted, at_first},
        {"interrupted after the last answer was read", {chunk("1\n2\n3\n"), chunk_with_interrupt("n\n")}, never,
         exit_status::interrupted, interrupted, at_answer},
        // The end of the input that an interrupt came with is the interrupt's, not an
        // unfinished dialog's.
        {"interrupted as the input ended at First", {end_with_interrupt}, never, exit_status::interrupted,
         interrupted, at_first},
        {"interrupted as the input ended at the answer", {chunk("1\n2\n3\n"), end_with_interrupt}, never,
         exit_status::interrupted, interrupted, at_answer},
        // The answer's prompt is copied with the result line's end and written only after the
        // test of an interrupt: one that came with the third number leaves it unwritten.
        {"interrupted as the third number came", {chunk("1\n2\n"), chunk_with_interrupt("3\n")}, never,
         exit_status::interrupted, interrupted, at_answer.substr(0, at_answer.size() - answer_prompt.size())},

        {"reading fails at First", {read_failure}, never, exit_status::io_failed, read_failed, at_first},
        {"reading fails at the answer", {chunk("1\n2\n3\n"), read_failure}, never, exit_status::io_failed,
         read_failed, at_answer},

        {"writing fails before the first wait", {chunk("1\n2\n3\nn\n")}, 0, exit_status::io_failed, write_failed,
         ""},
        {"writing fails before the second wait", {chunk("1\n"), chunk("2\n"), chunk("3\n"), chunk("n\n")}, 1,
         exit_status::io_failed, write_failed, at_first},
        {"writing fails before the answer's wait", {chunk("1\n"), chunk("2\n"), chunk("3\n"), chunk("n\n")}, 3,
         exit_status::io_failed, write_failed, at_third},
        {"writing a full buffer fails", {chunk(many_cycles)}, 1, exit_status::io_failed, write_failed, at_first},
        {"the final write after \"program exited\" fails", {chunk("1\n2\n3\nn\n")}, 1, exit_status::io_failed,
         write_failed, at_first},
        {"the final write after the last answer fails", {chunk("1\n"), chunk("2\n"), chunk("3\n"), chunk("n\n")},
         4, exit_status::io_failed, write_failed, at_answer},
    };
    for (const early_end_case& c : cases) {
        session s;
        s.port.script = c.script;
        s.port.fail_writes_from = c.fail_writes_from;
        EXPECT_EQ(s.run(), c.status) << c.name;
        EXPECT_EQ(s.port.reports, c.report) << c.name;
        EXPECT_EQ(s.port.output, c.output) << c.name;
    }
}

// After a failed write the dialog must not go on reading input it cannot answer.
TEST(run_dialog, no_input_is_read_after_a_failed_write) {
    session s({"1\n", "2\n", "3\n", "n\n"});
    s.port.fail_writes_from = 1;
    EXPECT_EQ(s.run(), exit_status::io_failed);
    EXPECT_EQ(s.port.read_calls(), 1u);
}

// Lines already buffered are not worked through once output is lost, and the dialog itself
// (not only the final flush) says that writing failed.
TEST(run_dialog, a_failed_write_ends_the_dialog_at_the_next_read) {
    session s;
    s.port.script.push_back(chunk(repeated("1\n2\n3\ny\n", 2000) + "1\n2\n3\nn\n"));
    s.port.fail_writes_from = 1;  // the heading goes out before the first wait; the next write fails
    const dialog_end end = run_dialog(s.con);
    // Working through the buffered cycles to the final "n" would end as `closed`.
    EXPECT_EQ(end.outcome, dialog_outcome::output_failed);
    EXPECT_EQ(failure_report(end) + "\n", write_failed_report);
}

// --- quote_entry -----------------------------------------------------------------------

TEST(quote_entry, escapes_and_shortening) {
    struct quote_case {
        std::string entry;
        std::string quoted;
    };
    const quote_case cases[] = {
        {"", R"("")"},
        {"1,5", R"("1,5")"},
        {" ~ printable ASCII as is ", R"(" ~ printable ASCII as is ")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        {std::string("\0\t\n\r\x01\x1f\x7f", 7), R"("\x00\x09\x0A\x0D\x01\x1F\x7F")"},
        {"\xc3\xa9\xff\x80", R"("\xC3\xA9\xFF\x80")"},
        {"\x1b[2J\x1b]0;title\x07", R"("\x1B[2J\x1B]0;title\x07")"},
        {std::string(64, 'x'), "\"" + std::string(64, 'x') + "\""},
        {std::string(65, 'x'), "\"" + std::string(64, 'x') + "\" (first 64 of 65 bytes)"},
        {std::string(63, 'x') + "\xc3\xa9", "\"" + std::string(63, 'x') + "\\xC3\" (first 64 of 65 bytes)"},
        {std::string(100, '\xff'), "\"" + repeated("\\xFF", 64) + "\" (first 64 of 100 bytes)"},
        {std::string(5'000'000, '"'), "\"" + repeated("\\\"", 64) + "\" (first 64 of 5000000 bytes)"},
    };
    for (const quote_case& c : cases) EXPECT_EQ(quote_entry(c.entry), c.quoted);
}

// Whatever was typed, the report holds only printable ASCII: nothing can drive the terminal.
TEST(quote_entry, every_byte_value_comes_out_printable) {
    for (int value = 0; value < 256; ++value) {
        const std::string quoted = quote_entry(std::string(1, static_cast<char>(value)));
        for (const char c : quoted) {
            EXPECT_TRUE(c >= 0x20 && c < 0x7f) << "byte " << value << " gave " << static_cast<int>(c);
        }
    }
}

TEST(quote_entry, a_long_rejected_entry_is_reported_shortened) {
    session s({"1\n" + std::string(70'000, 'x') + "\x1b[31m\n"});
    EXPECT_EQ(s.run(), exit_status::not_a_number);
    EXPECT_EQ(s.port.reports, not_a_number_report("\"" + std::string(64, 'x') + "\" (first 64 of 70005 bytes)"));
}

// --- Memory ----------------------------------------------------------------------------

TEST(console_memory, many_cycles_through_the_buffer_in_small_and_whole_reads) {
    constexpr std::size_t cycles = 100'000;
    // Lines of several lengths, 13 bytes a cycle, so that reads seldom end at a line end.
    const std::string input = repeated("1\n2.5\n-3\nyes\n", cycles - 1) + "1\n2.5\n-3\nn\n";
    const std::string cycle_of_1_2_5_3 = cycle("Second", "2.5");
    // Small reads, and reads that fill the whole buffer and leave a partial line behind.
    for (const std::size_t chunk_size : {std::size_t{997}, input.size()}) {
        session s(cut(input, {chunk_size}));
        EXPECT_EQ(s.run(), exit_status::closed) << chunk_size;
        EXPECT_EQ(s.port.output.size(), cycles * cycle_of_1_2_5_3.size() + closing.size()) << chunk_size;
    }
}

// --- Lines longer than the buffer ------------------------------------------------------

constexpr std::size_t piece_size = console::line_piece_size;

// The pieces of the next line, as read_line and read_line_piece hand them over.
std::vector<std::string> pieces_of_next_line(console& con) {
    std::vector<std::string> pieces;
    line_result line = read_line(con, "");
    if (line.status != io_status::ok) return pieces;
    pieces.emplace_back(line.entry);
    while (line.goes_on) {
        line = read_line_piece(con);
        if (line.status != io_status::ok) break;
        pieces.emplace_back(line.entry);
    }
    return pieces;
}

// A line of up to line_piece_size bytes comes whole, a longer one in pieces of exactly
// that size and a last piece with the rest, however the reads cut it and wherever its line
// end falls (a CR LF split between two reads at the piece boundary included).
TEST(console_pieces, a_long_line_comes_in_pieces_of_the_same_size_whatever_the_reads) {
    struct piece_case {
        const char* name;
        std::size_t length;
        std::string line_end;
        std::vector<std::size_t> read_sizes;
    };
    const piece_case cases[] = {
        {"one byte short of a piece", piece_size - 1, "\n", {65'536}},
        {"exactly a piece", piece_size, "\n", {65'536}},
        {"exactly a piece, CR LF split between reads", piece_size, "\r\n", {piece_size + 1}},
        {"exactly a piece, then a lone CR", piece_size, "\r", {4'093}},
        {"a byte over a piece", piece_size + 1, "\r\n", {7, 131'071}},
        {"two pieces, CR LF split between reads", 2 * piece_size, "\r\n", {2 * piece_size + 1}},
        {"two pieces and some", 2 * piece_size + 12'345, "\n", {100'000, 3}},
        {"ten pieces", 10 * piece_size + 1, "\n", {1'000'003}},
        {"ten pieces, the last line of the input", 10 * piece_size + 1, "", {65'536}},
    };
    for (const piece_case& c : cases) {
        const std::string line = long_line_of(c.length);
        session s(cut(line + c.line_end + (c.line_end.empty() ? "" : "next\n"), c.read_sizes));
        const std::vector<std::string> pieces = pieces_of_next_line(s.con);
        ASSERT_FALSE(pieces.empty()) << c.name;
        std::string joined;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (i + 1 < pieces.size()) {
                EXPECT_EQ(pieces[i].size(), piece_size) << c.name << ", piece " << i;
            }
            joined += pieces[i];
        }
        EXPECT_EQ(pieces.size(), c.length / piece_size + (c.length % piece_size != 0 || c.length == 0 ? 1 : 0))
            << c.name;
        EXPECT_TRUE(joined == line) << c.name;
        const line_result next = read_line(s.con, "");
        if (c.line_end.empty()) {
            EXPECT_EQ(next.status, io_status::end) << c.name;
        } else {
            EXPECT_EQ(next.entry, "next") << c.name;
        }
    }
}

TEST(console_pieces, the_end_of_input_after_a_piece_gives_an_empty_last_piece) {
    const std::string line = long_line_of(piece_size + 1);
    session s({line});
    const line_result first = read_line(s.con, "");
    EXPECT_TRUE(first.goes_on);
    const line_result last = read_line_piece(s.con);
    EXPECT_EQ(last.status, io_status::ok);
    EXPECT_FALSE(last.goes_on);
    EXPECT_EQ(last.entry, line.substr(piece_size));

    session exact({long_line_of(piece_size + 1).substr(0, piece_size) + "x"});
    EXPECT_TRUE(read_line(exact.con, "").goes_on);
    EXPECT_EQ(read_line_piece(exact.con).entry, "x");
    EXPECT_EQ(read_line(exact.con, "").status, io_status::end);
}

TEST(console_pieces, an_interrupt_between_pieces_is_passed_on) {
    session s;
    s.port.script = {chunk(long_line_of(piece_size + 10)), interrupt, chunk("1\n")};
    EXPECT_TRUE(read_line(s.con, "").goes_on);
    EXPECT_EQ(read_line_piece(s.con).status, io_status::interrupted);
}

// UTF-16 input is decoded into the same bounded buffer: a long line of digits beyond the
// Basic Multilingual Plane, whose surrogate pairs fall across reads and whose four-byte
// characters fall across pieces, is read as the number it is.
TEST(console_pieces, a_long_utf16_entry_is_read_in_pieces_and_valued_exactly) {
    std::u16string digits;
    for (std::size_t i = 0; digits.size() < 3 * piece_size / 2; ++i) digits += u"\U0001D7CE";  // mathematical bold zero
    const std::u16string entry = u"1." + digits + u"\U0001D7CF";                                 // ... then one
    session s(cut(utf16_le(entry + u"\r\n-1\r\n-2\r\nn\r\n"), {4'097, 65'535, 1}));
    EXPECT_EQ(s.run(), exit_status::closed);
    EXPECT_EQ(s.port.output, cycle("First", "1.0") + closing);
}

// The numbers read in pieces as the dialog reads them: only the value, not the bytes, is
// kept, and a rejection is reported as soon as it is certain.
TEST(console_pieces, the_dialog_reads_long_entries_and_answers_in_pieces) {
    const std::string zeros(3 * piece_size, '0');
    const std::string long_answer = std::string(2 * piece_size, 'n');
    session s(cut("9007199254740993." + zeros + "1\n" + zeros + "7\n" + zeros + "\n" + long_answer + "\n1\n2\n3\nn\n",
                  {65'536}));
    EXPECT_EQ(s.run(), exit_status::closed);
    EXPECT_EQ(s.port.output, cycle("First", "9007199254740994.0") + cycle_1_2_3 + closing);
}

TEST(console_pieces, a_long_rejected_entry_is_reported_at_once_by_its_first_bytes) {
    session s;
    s.port.script = {chunk("1\n" + std::string(3 * piece_size, 'x')), interrupt};
    EXPECT_EQ(s.run(), exit_status::not_a_number);  // not interrupted: it read no further
    EXPECT_EQ(s.port.reports, not_a_number_report("\"" + std::string(64, 'x') + "\" (first 64 of more than " +
                                                  std::to_string(piece_size) + " bytes)"));
}

}  // namespace
}  // namespace greatest
