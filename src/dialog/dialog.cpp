// The dialog loop, the decision, and how each ending is reported and ends the process.

#include "dialog.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>

#include "number_text.hpp"

// A loop of three run as three copies of its body, where GCC or clang can be told so.
#if defined(__GNUC__)
#define GREATEST_UNROLL_THREE _Pragma("GCC unroll 3")
#else
#define GREATEST_UNROLL_THREE
#endif

namespace greatest {
namespace {

// Scripts match these texts byte for byte, the odd wording of the answer prompt included.
constexpr std::string_view heading_line = "Please, Enter the Numbers you want to compare";
constexpr std::string_view separator_line = "------------------------------";
constexpr std::string_view result_suffix = "') is the greatest";
constexpr std::string_view answer_prompt = "-> do you want to perform another password? (y/n)";
constexpr std::string_view closing_line = "program exited";

struct position_texts {
    std::string_view prompt;
    std::string_view result_prefix;
};

constexpr std::array<position_texts, 3> texts_by_position{{
    {"Enter The First Number: ", "The First number ('"},
    {"Enter The Second Number: ", "The Second number ('"},
    {"Enter The Third Number: ", "The Third number ('"},
}};

// A text of a size known at compile time, in storage of a size known at compile time.
template <std::size_t Capacity>
constexpr fixed_text<Capacity> constant_text(std::string_view text) {
    fixed_text<Capacity> fixed;
    fixed += text;
    return fixed;
}

// The fixed texts that always come together, joined once per dialog with the port's line
// end, so that each goes to the output buffer in one copy, of a size known at compile time.
// The prompts hold no line end: they are the same for every port, and constants, so that
// writing one adds a constant to the output's end (about 4 instructions a cycle).
struct dialog_blocks {
    fixed_text<80> cycle_start;                  // the heading and the separator: 79 bytes with CR LF
    std::array<fixed_text<64>, 3> result_start;  // the separator and the result's prefix, by position
    // The result's suffix and the answer's prompt, which always follows it: copied as one,
    // the prompt counted only when read_answer writes it (placed_text), after its test of an
    // interrupt (about 3 instructions a cycle fewer than two copies, and 16 bytes less to
    // copy).
    fixed_text<80> result_end_and_answer;
    std::size_t result_end_size = 0;
    static constexpr std::array<fixed_text<32>, 3> prompts = {  // by position
        constant_text<32>(texts_by_position[0].prompt), constant_text<32>(texts_by_position[1].prompt),
        constant_text<32>(texts_by_position[2].prompt)};

    // The room of all of a cycle's texts, each copied as all of its storage: reserved once
    // at the start of the cycle (reserve_output).
    static constexpr std::size_t cycle_output_room = decltype(cycle_start)::capacity +
                                                     3 * decltype(prompts)::value_type::capacity +
                                                     decltype(result_start)::value_type::capacity +
                                                     sizeof(formatted_number) + decltype(result_end_and_answer)::capacity;

    // Each block's texts fit its storage with the longest line end, CR LF.
    static constexpr std::size_t longest_line_end = 2;
    static_assert(heading_line.size() + separator_line.size() + 2 * longest_line_end <= decltype(cycle_start)::capacity);
    static_assert(separator_line.size() + longest_line_end + texts_by_position[1].result_prefix.size() <=
                  decltype(result_start)::value_type::capacity);
    static_assert(result_suffix.size() + longest_line_end + answer_prompt.size() <=
                  decltype(result_end_and_answer)::capacity);

    explicit dialog_blocks(std::string_view line_end) {
        (((cycle_start += heading_line) += line_end) += separator_line) += line_end;
        for (std::size_t i = 0; i < result_start.size(); ++i) {
            ((result_start[i] += separator_line) += line_end) += texts_by_position[i].result_prefix;
        }
        (result_end_and_answer += result_suffix) += line_end;
        result_end_size = result_end_and_answer.size;
        result_end_and_answer += answer_prompt;
    }
};

void write_result_line(console_cursor& cursor, const dialog_blocks& blocks, position at, double number) {
    write_text(cursor, in_reserved_room(blocks.result_start[static_cast<std::size_t>(at)]));
    // The value's text is made in the reserved room itself rather than copied there (about
    // 5 instructions a cycle); formatted_number is trivial, and the room covers all of it.
    static_assert(std::is_trivially_copyable_v<formatted_number> && alignof(formatted_number) == 1);
    const formatted_number& text = *::new (next_reserved_byte(cursor)) formatted_number(format_number(number));
    add_reserved_text(cursor, text.size);
    write_text(cursor, in_reserved_room(blocks.result_end_and_answer.chars, blocks.result_end_size));
}

// "n" or "N": the one letter, in either case, by one test of the byte with its case bit set
// (3 instructions a cycle fewer than two comparisons).
bool answer_ends_dialog(std::string_view repeat) { return repeat.size() == 1 && (repeat[0] | 0x20) == 'n'; }

// How the dialog ends when a read gives no line. Output already lost wins: it is why the
// console stopped reading.
dialog_outcome outcome_of_failed_read(const console& con, io_status status) {
    if (con.output_status == io_status::failed) return dialog_outcome::output_failed;
    switch (status) {
        case io_status::end: return dialog_outcome::end_of_input;
        case io_status::interrupted: return dialog_outcome::interrupted;
        case io_status::failed: return dialog_outcome::input_failed;
        case io_status::ok: break;  // never a failed read
    }
    return dialog_outcome::input_failed;
}

dialog_end not_a_number(const entry_excerpt& entry) { return {dialog_outcome::not_a_number, entry}; }

// Every read below has one form: true with what was read in its reference, or false with
// how the dialog ends in `end`. A bool, so that a whole line that is a number, nearly every
// line, moves nothing as large as a dialog_end.

// A read that gave no line ends the dialog.
bool failed_read(const console& con, io_status status, dialog_end& end) {
    end = {outcome_of_failed_read(con, status), {}};
    return false;
}

bool rejected_entry(const entry_excerpt& entry, dialog_end& end) {
    end = not_a_number(entry);
    return false;
}

// The rest of an entry too long to hold, piece by piece after its first piece `line`.
bool read_long_entry(console& con, line_result line, double& num, dialog_end& end) {
    entry_excerpt entry;
    entry_reader reader;
    for (;;) {
        entry.add(line.entry);
        reader.read(line.entry);
        if (!line.goes_on) break;
        if (reader.rejected()) {
            entry.went_on = true;
            return rejected_entry(entry, end);
        }
        line = read_line_piece(con);
        if (line.status != io_status::ok) return failed_read(con, line.status, end);
    }
    const std::optional<double> number = reader.finish();
    if (!number) return rejected_entry(entry, end);
    num = *number;
    return true;
}

// Only "n" and "N" end the dialog, so an answer too long to be either is dropped piece by
// piece up to its line end.
bool read_answer(console_cursor& at, bool& another_cycle, dialog_end& end) {
    line_result line = read_line(at, placed_text{answer_prompt.size()});
    const bool ends = line.status == io_status::ok && !line.goes_on && answer_ends_dialog(line.entry);
    if (line.status == io_status::ok && line.goes_on) {
        at.hand_back();
        while (line.status == io_status::ok && line.goes_on) line = read_line_piece(at.con);
        at.take_back();
    }
    if (line.status != io_status::ok) return failed_read(at.con, line.status, end);
    another_cycle = !ends;
    return true;
}

}  // namespace

position pick_greatest(double num_1, double num_2, double num_3) {
    // The order's three tests (dialog.hpp), all of them made, as none has an effect the
    // program sees, and the answer looked up rather than branched to: the numbers of a
    // dialog come in no order a processor can predict, and as branches the tests were
    // mispredicted about once in two cycles. (This and the sign applied without a branch
    // in parse_number: about 5% of a cycle's time, for about 12 more instructions.)
    // By [num_1 > num_2][num_1 > num_3][num_2 > num_3]:
    static constexpr position by_tests[2][2][2] = {
        {{position::third, position::second}, {position::third, position::second}},  // num_2 > num_3 decides
        {{position::third, position::third}, {position::first, position::first}},    // num_1 > num_3 decides
    };
    return by_tests[num_1 > num_2][num_1 > num_3][num_2 > num_3];
}

namespace {

// How a read at a number's prompt goes on when it gave no whole line: a failed read, or a
// line too long to hold, read on in pieces (and only until it is certain to be no number;
// it may still be one).
bool read_rest_of_number(console& con, const line_result& line, double& num, dialog_end& end) {
    if (line.status != io_status::ok) return failed_read(con, line.status, end);
    return read_long_entry(con, line, num, end);
}

// A whole line that is no number. Its text by value: the line of a number read inline then
// never goes through memory (about 3 instructions a number).
bool rejected_line(std::string_view line, dialog_end& end) {
    entry_excerpt entry;
    entry.add(line);
    return rejected_entry(entry, end);
}

// Reads the number at the prompt of `at` into `num`. A whole line is settled here;
// anything else goes on in read_rest_of_number.
bool read_number(console_cursor& cursor, const dialog_blocks& blocks, position at, double& num, dialog_end& end) {
    std::string_view line;
    line_result other;
    if (!read_whole_line(cursor, in_reserved_room(blocks.prompts[static_cast<std::size_t>(at)]), line, other)) {
        cursor.hand_back();
        const bool read = read_rest_of_number(cursor.con, other, num, end);
        cursor.take_back();
        return read;
    }
    // A line is an entry in the console's input buffer, which has room after it.
    static_assert(console::input_padding >= entry_in_buffer::readable);
    if (parse_number(entry_in_buffer{line}, num)) return true;
    return rejected_line(line, end);
}

// The cycles, up to the answer that ends them or a read that ends the dialog: closed, or
// how it ended. The console's positions stay in a cursor of this function's own all the
// while, and go back to the console at the end.
dialog_end run_cycles(console& con) {
    console_cursor at(con);
    // The values of the current cycle; each cycle overwrites them. Held in an array so that
    // one loop reads them, and named as the dialog names them.
    std::array<double, 3> nums{};
    const double& num_1 = nums[0];
    const double& num_2 = nums[1];
    const double& num_3 = nums[2];
    const dialog_blocks blocks(at.con.port.line_end());
    dialog_end end{};
    for (;;) {
        reserve_output(at, dialog_blocks::cycle_output_room);
        write_text(at, in_reserved_room(blocks.cycle_start));
        // One call site, so that read_number is inline in the cycle: three calls of it cost
        // about 47 instructions per cycle more, and a loop over a list of the positions
        // about 14 more than this one over indices. Unrolled where the compiler takes the
        // hint, so that each value's place is a constant (about 5 instructions a cycle).
        GREATEST_UNROLL_THREE
        for (std::size_t i = 0; i < nums.size(); ++i) {
            if (!read_number(at, blocks, static_cast<position>(i), nums[i], end)) {
                at.hand_back();
                return end;
            }
        }
        const position greatest = pick_greatest(num_1, num_2, num_3);
        write_result_line(at, blocks, greatest, nums[static_cast<std::size_t>(greatest)]);

        bool another_cycle = false;
        const bool answered = read_answer(at, another_cycle, end);
        if (!answered || !another_cycle) {
            at.hand_back();
            return answered ? dialog_end{dialog_outcome::closed, {}} : end;
        }
    }
}

}  // namespace

dialog_end run_dialog(console& con) {
    const dialog_end end = run_cycles(con);
    // An interrupt that came after the answer was read still wins over the closing line.
    if (end.outcome != dialog_outcome::closed) return end;
    if (con.port.interrupted.load(std::memory_order_relaxed)) return {dialog_outcome::interrupted, {}};
    write_line(con, closing_line);
    return end;
}

void entry_excerpt::add(std::string_view piece) {
    const std::size_t taken = std::min(piece.size(), kept_bytes - first_size);
    std::memcpy(first + first_size, piece.data(), taken);
    first_size += taken;
    size += piece.size();
}

std::string quote_entry(std::string_view entry) {
    entry_excerpt excerpt;
    excerpt.add(entry);
    return quote_entry(excerpt);
}

std::string quote_entry(const entry_excerpt& entry) {
    std::string quoted = "\"";
    for (const char c : entry.start()) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte >= 0x20 && byte < 0x7F) {
            quoted += c;
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            quoted += escaped;
        }
    }
    quoted += '"';
    const std::string shown = std::to_string(entry.first_size);
    if (entry.went_on) {
        quoted += " (first " + shown + " of more than " + std::to_string(entry.size) + " bytes)";
    } else if (entry.size > entry.first_size) {
        quoted += " (first " + shown + " of " + std::to_string(entry.size) + " bytes)";
    }
    return quoted;
}

namespace {

// Each way the dialog can end: the process's exit status, and the report line on standard
// error. Every report is fixed text, and so needs no memory; a rejected entry's report
// adds the entry when there is memory to quote it.
struct ending {
    int status;
    std::string_view report;
};

// One row per outcome, and no default: a new outcome is named here by the compiler.
ending ending_of(dialog_outcome outcome) {
    switch (outcome) {
        case dialog_outcome::closed: return {exit_status::closed, {}};
        case dialog_outcome::not_a_number: return {exit_status::not_a_number, "greatest: not a number"};
        case dialog_outcome::end_of_input:
            return {exit_status::end_of_input, "greatest: end of input before the dialog was finished"};
        case dialog_outcome::interrupted: return {exit_status::interrupted, "greatest: interrupted"};
        case dialog_outcome::input_failed: return {exit_status::io_failed, "greatest: reading standard input failed"};
        case dialog_outcome::output_failed: return {exit_status::io_failed, "greatest: writing standard output failed"};
        case dialog_outcome::out_of_memory: return {exit_status::out_of_memory, "greatest: out of memory"};
    }
    return {exit_status::io_failed, {}};  // no outcome gets here
}

}  // namespace

void report_failure(console_port& port, const dialog_end& end) {
    if (end.outcome == dialog_outcome::closed) return;
    if (end.outcome == dialog_outcome::not_a_number) {
        try {
            port.report(failure_report(end) + std::string(port.line_end()));
            return;
        } catch (const std::bad_alloc&) {
        }
    }
    const std::string_view text = ending_of(end.outcome).report;
    const std::string_view line_end = port.line_end();
    char line[96];
    if (text.size() + line_end.size() > sizeof line) return;
    std::memcpy(line, text.data(), text.size());
    std::memcpy(line + text.size(), line_end.data(), line_end.size());
    port.report(std::string_view(line, text.size() + line_end.size()));
}

std::string failure_report(const dialog_end& end) {
    std::string report(ending_of(end.outcome).report);
    if (end.outcome == dialog_outcome::not_a_number) report += ": " + quote_entry(end.rejected_entry);
    return report;
}

// The closing line is on standard output exactly when the status is 0: an interrupt during
// the last flush that still let everything through stopped nothing, and one that made the
// flush give up leaves the closing line unwritten (or cut) and ends as interrupted.
int finish_dialog(console& con, const dialog_end& end) {
    dialog_end final_end = end;
    const io_status written = flush(con);
    if (written == io_status::failed) final_end = {dialog_outcome::output_failed, {}};
    if (written == io_status::interrupted) final_end = {dialog_outcome::interrupted, {}};

    report_failure(con.port, final_end);
    return ending_of(final_end.outcome).status;
}

}  // namespace greatest
