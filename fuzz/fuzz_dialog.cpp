// Arbitrary bytes as the whole of standard input: the dialog runs over the console layer
// the program uses, on an in-memory port, and must end; write only ASCII; write a
// transcript of the dialog's own shape (a result line only after three prompts and a
// separator, "program exited" only last and only after an answer of exactly n or N); and
// write exactly what a model of the dialog, reading the same lines, writes. The input is
// run several times: in one piece, a byte per read, in uneven pieces (so that line ends
// split between reads), with the output failing part way, and with an interrupt part way.
// A failure must leave no closing line, a report, and the status of its kind. Input that
// starts with a byte-order mark is read as the dialog reads it: UTF-8's dropped, UTF-16's
// making the rest UTF-16.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console.hpp"
#include "dialog.hpp"
#include "expected_texts.hpp"
#include "fuzz_support.hpp"
#include "memory_console.hpp"
#include "number_text.hpp"
#include "unicode_text.hpp"

namespace greatest::fuzz {
namespace {

using namespace expected;

const std::array<std::string, 3> prompts = {first_prompt, second_prompt, third_prompt};
const std::array<std::string, 3> result_prefixes = {result_start + "First" + result_middle,
                                                    result_start + "Second" + result_middle,
                                                    result_start + "Third" + result_middle};

// ---------------------------------------------------------------------------------------
// The model: the text the input stands for, its lines, and what the dialog writes for them.

// The text the dialog reads from `input`: a UTF-8 byte-order mark at the start dropped;
// after a UTF-16 one, the rest as UTF-16, an unpaired surrogate in its own three-byte
// form and an odd last byte as \xFF. When the input is not `complete`, what may still
// change with the bytes to come (half a code unit, a high surrogate) is left out.
std::string text_read(std::string_view input, bool complete) {
    if (input.starts_with("\xEF\xBB\xBF")) return std::string(input.substr(3));
    const bool little_endian = input.starts_with("\xFF\xFE");
    if (!little_endian && !input.starts_with("\xFE\xFF")) return std::string(input);

    std::vector<std::uint32_t> units;
    for (std::size_t i = 2; i + 1 < input.size(); i += 2) {
        const std::uint32_t first = static_cast<unsigned char>(input[i]);
        const std::uint32_t second = static_cast<unsigned char>(input[i + 1]);
        units.push_back(little_endian ? (first | second << 8) : (first << 8 | second));
    }
    const auto is_high = [](std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; };
    const auto is_low = [](std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; };
    std::string text;
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (is_high(units[i]) && i + 1 < units.size() && is_low(units[i + 1])) {
            append_utf8(text, static_cast<char32_t>(0x10000 + ((units[i] - 0xD800) << 10) + (units[i + 1] - 0xDC00)));
            ++i;
        } else if (is_high(units[i]) && i + 1 == units.size() && !complete) {
            break;
        } else {
            append_utf8(text, static_cast<char32_t>(units[i]));
        }
    }
    if (complete && input.size() % 2 == 1) text += '\xFF';
    return text;
}

struct input_lines {
    std::vector<std::string_view> complete;  // each ended by LF, CR LF or a lone CR
    std::string_view unterminated;           // what follows the last line end
};

input_lines split_lines(std::string_view input) {
    input_lines lines;
    for (;;) {
        const auto end = input.find_first_of("\r\n");
        if (end == std::string_view::npos) break;
        lines.complete.push_back(input.substr(0, end));
        const bool crlf = input[end] == '\r' && end + 1 < input.size() && input[end + 1] == '\n';
        input.remove_prefix(end + (crlf ? 2 : 1));
    }
    lines.unterminated = input;
    return lines;
}

struct dialog_run {
    std::string output;
    int status;
};

std::size_t greatest_of(const std::array<double, 3>& num) {
    if (num[0] > num[1]) return num[0] > num[2] ? 0 : 2;
    return num[1] > num[2] ? 1 : 2;
}

// What the dialog writes reading `lines`, then the end of input.
dialog_run model_dialog(const std::vector<std::string_view>& lines) {
    dialog_run run{"", status::closed};
    std::size_t next = 0;
    for (;;) {
        run.output += heading;
        std::array<double, 3> num{};
        for (std::size_t at = 0; at < 3; ++at) {
            run.output += prompts[at];
            if (next == lines.size()) return run.status = status::end_of_input, run;
            const auto number = parse_number(lines[next++]);
            if (!number) return run.status = status::not_a_number, run;
            num[at] = *number;
        }
        run.output += separator;
        const std::size_t named = greatest_of(num);
        run.output += result_prefixes[named] + std::string(std::string_view(format_number(num[named]))) + result_end;
        run.output += answer_prompt;
        if (next == lines.size()) return run.status = status::end_of_input, run;
        const std::string_view repeat = lines[next++];
        if (repeat == "n" || repeat == "N") break;
    }
    run.output += closing;
    return run;
}

dialog_run model_dialog(std::string_view input) {
    const std::string text = text_read(input, true);
    input_lines lines = split_lines(text);
    if (!lines.unterminated.empty()) lines.complete.push_back(lines.unterminated);
    return model_dialog(lines.complete);
}

// ---------------------------------------------------------------------------------------
// The shape of a transcript, whatever the input: cycles of heading, three prompts,
// separator, result line and answer prompt, cut off anywhere, then at most the closing
// line at the very end.

bool take(std::string_view& text, std::string_view expected_text) {
    if (text.substr(0, expected_text.size()) != expected_text.substr(0, text.size())) return false;
    text.remove_prefix(std::min(text.size(), expected_text.size()));
    return true;
}

// A result line: a prefix, a number's text (never a quote or a line end in it), the suffix.
bool take_result_line(std::string_view& text) {
    bool prefixed = false;
    for (const std::string& prefix : result_prefixes) {
        if (take(text, prefix)) {
            prefixed = true;
            break;
        }
    }
    if (!prefixed) return false;
    const auto quote = text.find('\'');
    const std::string_view number = text.substr(0, quote);
    if (number.size() > max_number_text || number.find_first_not_of("0123456789-+.einaf") != std::string_view::npos) {
        return false;
    }
    if (quote == std::string_view::npos) {  // the output ends inside the number
        text = {};
        return true;
    }
    if (quote == 0) return false;
    text.remove_prefix(quote);
    return take(text, result_end);
}

std::optional<std::string> shape_fault(std::string_view output, int ended_with) {
    for (const char c : output) {
        if (static_cast<unsigned char>(c) >= 0x80) return "output is not ASCII";
    }
    std::string_view text = output;
    while (!text.empty()) {
        if (text == closing) {
            if (ended_with != status::closed) return "closing line after a failure";
            return std::nullopt;
        }
        for (const std::string& part : {heading, first_prompt, second_prompt, third_prompt, separator}) {
            if (!take(text, part)) return "cycle out of order near byte " + std::to_string(output.size() - text.size());
        }
        if (!take_result_line(text)) return "bad result line near byte " + std::to_string(output.size() - text.size());
        if (!take(text, answer_prompt)) return "no answer prompt after the result line";
    }
    if (ended_with == status::closed) return "status 0 without the closing line";
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------
// Runs of the real dialog.

void run_over(memory_port& port, dialog_run& result) {
    console con(port);
    const dialog_end end = run_dialog(con);
    result.status = finish_dialog(con, end);
    result.output = port.output;
}

std::vector<std::string> pieces_of(std::string_view input, std::size_t (*piece_size)(std::size_t)) {
    std::vector<std::string> pieces;
    for (std::size_t i = 0; !input.empty(); ++i) {
        const std::size_t size = std::min(input.size(), piece_size(i));
        pieces.emplace_back(input.substr(0, size));
        input.remove_prefix(size);
    }
    return pieces;
}

std::string report_of(int ended_with) {
    switch (ended_with) {
        case status::closed: return "";
        case status::end_of_input: return end_of_input_report;
        case status::interrupted: return interrupted_report;
        case status::io_failed: return write_failed_report;
        default: return not_a_number_report_start;  // followed by the entry
    }
}

void check_run(std::string_view what, const memory_port& port, const dialog_run& got, const dialog_run& expected_run,
               std::string_view input) {
    const std::string detail = std::string(what) + "\n  status " + std::to_string(got.status) + ", expected " +
                               std::to_string(expected_run.status) + "\n  output:   " + escaped(got.output) +
                               "\n  expected: " + escaped(expected_run.output);
    if (const auto fault = shape_fault(got.output, got.status)) fail("the transcript is malformed: " + *fault, input, detail);
    if (got.status != expected_run.status || got.output != expected_run.output) {
        fail("the dialog wrote other than the model", input, detail);
    }
    const std::string report = report_of(got.status);
    if (port.reports.substr(0, report.size()) != report || (report.empty() != port.reports.empty())) {
        fail("the report on standard error is wrong", input, detail + "\n  report: " + escaped(port.reports));
    }
}

std::size_t whole(std::size_t) { return static_cast<std::size_t>(-1); }
std::size_t one_byte(std::size_t) { return 1; }
std::size_t uneven(std::size_t i) { return 1 + (i * 7) % 13; }

void check_piecewise_runs(std::string_view input, const dialog_run& expected_run) {
    const std::pair<const char*, std::size_t (*)(std::size_t)> ways[] = {
        {"read in one piece", whole}, {"read a byte at a time", one_byte}, {"read in uneven pieces", uneven}};
    for (const auto& [what, piece_size] : ways) {
        memory_port port(pieces_of(input, piece_size));
        dialog_run got;
        run_over(port, got);
        check_run(what, port, got, expected_run, input);
    }
}

// Standard output fails from its k-th write on: status 3 and the right report, and what
// was written before is a prefix of the dialog's output.
void check_output_failure(std::string_view input, const dialog_run& expected_run) {
    for (const std::size_t failing_write : {std::size_t{0}, std::size_t{1}, input.size() % 5}) {
        memory_port port(pieces_of(input, uneven));
        port.fail_writes_from = failing_write;
        dialog_run got;
        run_over(port, got);
        if (port.write_calls <= failing_write) {
            check_run("no write failed", port, got, expected_run, input);
            continue;
        }
        const std::string detail = "writes failing from the " + std::to_string(failing_write) + "th\n  output: " + escaped(got.output);
        if (got.status != status::io_failed || port.reports != write_failed_report) {
            fail("a failed write did not end with status 3 and its report", input, detail + "\n  status " + std::to_string(got.status));
        }
        if (expected_run.output.compare(0, got.output.size(), got.output) != 0) fail("output after a failed write", input, detail);
        if (const auto fault = shape_fault(got.output, got.status)) fail("the transcript is malformed: " + *fault, input, detail);
    }
}

// An interrupt after the first `cut` bytes: the dialog goes as it would on the lines
// complete by then, and where it would want more it stops with status 130.
void check_interrupt(std::string_view input) {
    const std::size_t cut = input.empty() ? 0 : (static_cast<unsigned char>(input.back()) * 31u) % (input.size() + 1);
    const std::string_view before = input.substr(0, cut);
    memory_port port(pieces_of(before, uneven));
    port.script.push_back({io_status::interrupted, ""});
    for (std::string& piece : pieces_of(input.substr(cut), uneven)) port.script.push_back({io_status::ok, std::move(piece)});

    const std::string text_before = text_read(before, false);
    dialog_run expected_run = model_dialog(split_lines(text_before).complete);
    if (expected_run.status == status::end_of_input) expected_run.status = status::interrupted;
    dialog_run got;
    run_over(port, got);
    check_run("interrupted after byte " + std::to_string(cut), port, got, expected_run, input);
}

}  // namespace
}  // namespace greatest::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace greatest::fuzz;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const dialog_run expected_run = model_dialog(input);
    check_piecewise_runs(input, expected_run);
    check_output_failure(input, expected_run);
    check_interrupt(input);
    return 0;
}
