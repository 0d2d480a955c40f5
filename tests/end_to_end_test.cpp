// The built program from the outside, as scripts use it: input redirected, standard
// output compared byte for byte, the report on standard error and the exit status checked.
// Every dialog runs twice: once reading a file (whole blocks) and once reading a pipe
// (pieces as they come, so line ends may be split between reads); the output must not
// depend on that.
#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "bytes.hpp"
#include "case_names.hpp"
#include "console.hpp"
#include "expected_texts.hpp"
#include "process_runner.hpp"
#include "unicode_text.hpp"

namespace greatest {
namespace {

using harness::pipe_signal;
using harness::run_options;
using harness::run_result;
using harness::stdin_source;
using harness::stdout_target;

constexpr const char* program = GREATEST_PROGRAM;

using greatest::PrintTo;

using namespace expected;

std::string stdin_name(stdin_source source) { return source == stdin_source::file ? "_from_file" : "_from_pipe"; }

run_result run(std::string input, stdin_source source = stdin_source::file, std::vector<std::string> arguments = {}) {
    run_options options;
    options.input = std::move(input);
    options.source = source;
    options.arguments = std::move(arguments);
    return harness::run_program(program, options);
}

// ---------------------------------------------------------------------------------------
// Dialogs that close normally: exit status 0, nothing on standard error.

struct closed_dialog_case {
    std::string name;
    std::string input;
    std::string expected_out;
};

// Cycles enough to fill the program's output buffer three times over, whatever its size.
const int many_cycles = static_cast<int>(3 * largest_output_block / cycle("", "").size()) + 1;

std::string many_cycles_input() {
    std::string input;
    for (int i = 0; i < many_cycles; ++i) {
        input += std::to_string(i) + "\n" + std::to_string(i) + ".5\n-" + std::to_string(i) + "\ny\n";
    }
    return input + "1\n2\n3\nn\n";
}

std::string many_cycles_output() {
    std::string output;
    for (int i = 0; i < many_cycles; ++i) output += cycle("Second", std::to_string(i) + ".5");
    return output + cycle("Third", "3.0") + closing;
}

std::u16string ascii_as_utf16(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

// Text with no surrogates, from UTF-16 code units to UTF-8.
std::string as_utf8(std::u16string_view text) {
    std::string bytes;
    for (const char16_t unit : text) append_utf8(bytes, unit);
    return bytes;
}

constexpr char16_t lone_high_surrogate = 0xD835;

const std::string cycle_1_2_3 = cycle("Third", "3.0");
const std::string cycle_3_7_5_2 = cycle("Second", "7.5");

const std::vector<closed_dialog_case> closed_dialogs = {
    // The redirected transcript, written out in full so that the builders above are checked too.
    {"transcript", "1\n2\n3\nn\n",
     "Please, Enter the Numbers you want to compare\n"
     "------------------------------\n"
     "Enter The First Number: Enter The Second Number: Enter The Third Number: ------------------------------\n"
     "The Third number ('3.0') is the greatest\n"
     "-> do you want to perform another password? (y/n)program exited\n"},
    {"one_cycle", "3\n7.5\n-2\nn\n", cycle_3_7_5_2 + closing},
    {"three_cycles", "1\n2\n3\ny\n9\n8\n7\n\n-5\n-1\n-3\nN\n",
     cycle_1_2_3 + cycle("First", "9.0") + cycle("Second", "-1.0") + closing},
    {"many_cycles", many_cycles_input(), many_cycles_output()},

    // Ties and NaNs: the order of the comparisons decides.
    {"all_equal", "5\n5\n5\nn\n", cycle("Third", "5.0") + closing},
    {"zero_and_negative_zeros", "0\n-0\n-0\nn\n", cycle("Third", "-0.0") + closing},
    {"first_two_tie", "2\n2\n1\nn\n", cycle("Second", "2.0") + closing},
    {"first_and_third_tie", "2\n1\n2\nn\n", cycle("Third", "2.0") + closing},
    {"nan_first", "nan\n2\n1\nn\n", cycle("Second", "2.0") + closing},
    {"nan_second", "2\nnan\n1\nn\n", cycle("Third", "1.0") + closing},
    {"nan_third", "2\n1\nnan\nn\n", cycle("Third", "nan") + closing},
    {"overflow_and_infinity", "1e400\ninf\n3\nn\n", cycle("Second", "inf") + closing},
    {"first_strictly_greatest", "1e-5\n-1\n-2\nn\n", cycle("First", "1e-05") + closing},

    // Line ends: LF, CR LF, lone CR, mixed, and none on the last line.
    {"line_ends_lf", "3\n7.5\n-2\nn\n", cycle_3_7_5_2 + closing},
    {"line_ends_cr_lf", "3\r\n7.5\r\n-2\r\nn\r\n", cycle_3_7_5_2 + closing},
    {"line_ends_cr", "3\r7.5\r-2\rn\r", cycle_3_7_5_2 + closing},
    {"line_ends_mixed", "3\r7.5\r\n-2\nn\r", cycle_3_7_5_2 + closing},
    {"no_line_end_at_the_end", "3\r\n7.5\r\n-2\r\nn", cycle_3_7_5_2 + closing},
    // An empty answer between CR LF pairs: each CR LF is one line end, not two.
    {"empty_answer_with_cr_lf", "1\r\n2\r\n3\r\n\r\n4\r\n5\r\n6\r\nn\r\n",
     cycle_1_2_3 + cycle("Third", "6.0") + closing},
    // An empty answer after a lone CR: CR CR is two line ends.
    {"empty_answer_with_cr", "1\r2\r3\r\r4\r5\r6\rn\r",
     cycle_1_2_3 + cycle("Third", "6.0") + closing},

    // Digits of other scripts, and wide white space around an entry.
    {"arabic_indic_digits", "\xD9\xA3\n\xD9\xA7.\xD9\xA5\n-\xD9\xA2\nn\n", cycle_3_7_5_2 + closing},
    {"fullwidth_and_mathematical_digits",
     "\xEF\xBC\x91\xEF\xBC\x92\n"  // fullwidth 1 2
     "1\xF0\x9D\x9F\x8E\n"         // 1 and U+1D7CE, mathematical bold zero
     "3\nn\n",
     cycle("First", "12.0") + closing},
    {"wide_spaces",
     "\xE3\x80\x80"  // ideographic space
     "4\xC2\xA0\n"   // no-break space
     "\xE2\x80\x83-1\n"  // em space
     "2\xE2\x80\xA8\nn\n",  // line separator
     cycle("First", "4.0") + closing},

    // Byte-order marks at the start of the stream: UTF-8's is skipped, UTF-16's switches
    // the whole stream to UTF-16 (surrogate pairs joined).
    {"utf8_byte_order_mark", "\xEF\xBB\xBF" "3\n7.5\n-2\nn\n", cycle_3_7_5_2 + closing},
    {"utf16_little_endian", utf16_le(u"3\r\n7.5\r\n-2\r\nn\r\n"), cycle_3_7_5_2 + closing},
    {"utf16_big_endian", utf16_be(u"3\n7.5\n-2\nn"), cycle_3_7_5_2 + closing},
    // More than the first read takes while the encoding is not yet known.
    {"utf16_many_cycles", utf16_le(ascii_as_utf16(many_cycles_input())),
     many_cycles_output()},
    {"utf16_digits_beyond_the_basic_plane", utf16_le(u"1\U0001D7CE\r\n\u0663\r\n\u3000-2\r\ny\r\n1\r\n2\r\n3\r\nN\r\n"),
     cycle("First", "10.0") + cycle_1_2_3 + closing},
};

class closed_dialog : public ::testing::TestWithParam<std::tuple<closed_dialog_case, stdin_source>> {};

TEST_P(closed_dialog, writes_the_dialog_and_exits_with_status_0) {
    const auto& [dialog, source] = GetParam();
    const run_result result = run(dialog.input, source);
    ASSERT_TRUE(result.exited) << harness::describe(result);
    EXPECT_EQ(result.exit_status, status::closed) << harness::describe(result);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, in_platform_lines(dialog.expected_out)) << "got:\n" << escaped_lines(result.out);
}

INSTANTIATE_TEST_SUITE_P(dialogs, closed_dialog,
                         ::testing::Combine(::testing::ValuesIn(closed_dialogs),
                                            ::testing::Values(stdin_source::file, stdin_source::pipe)),
                         [](const auto& test) {
                             return std::get<0>(test.param).name + stdin_name(std::get<1>(test.param));
                         });

// Any answer but exactly "n" or "N" starts another cycle: nothing is trimmed or folded.
class answer : public ::testing::TestWithParam<std::string> {};

TEST_P(answer, other_than_n_starts_another_cycle) {
    const run_result result = run("1\n2\n3\n" + GetParam() + "\n4\n5\n6\nn\n");
    ASSERT_TRUE(result.exited) << harness::describe(result);
    EXPECT_EQ(result.exit_status, status::closed) << harness::describe(result);
    EXPECT_EQ(result.out,
              in_platform_lines(cycle_1_2_3 + cycle("Third", "6.0") + closing));
}

INSTANTIATE_TEST_SUITE_P(answers, answer, ::testing::Values("y", "Y", "", "no", " n", "n ", "\tn", "nn"));

TEST(answer, capital_n_ends_the_dialog) {
    const run_result result = run("1\n2\n3\nN\n4\n5\n6\nn\n");
    ASSERT_TRUE(result.exited) << harness::describe(result);
    EXPECT_EQ(result.exit_status, status::closed);
    EXPECT_EQ(result.out, in_platform_lines(cycle_1_2_3 + closing));
}

TEST(arguments, are_ignored) {
    const run_result plain = run("3\n7.5\n-2\nn\n");
    const run_result with_arguments = run("3\n7.5\n-2\nn\n", stdin_source::file, {"--help", "n", "-"});
    ASSERT_TRUE(with_arguments.exited) << harness::describe(with_arguments);
    EXPECT_EQ(with_arguments.exit_status, status::closed);
    EXPECT_EQ(with_arguments.err, "");
    EXPECT_EQ(with_arguments.out, plain.out);
    EXPECT_EQ(with_arguments.out, in_platform_lines(cycle_3_7_5_2 + closing));
}

// ---------------------------------------------------------------------------------------
// Dialogs that end early: nothing after the point of failure, one report line, and the
// status that says why.

struct failed_dialog_case {
    std::string name;
    std::string input;
    std::string expected_out;
    int expected_status;
    std::string expected_err;
};

const std::string long_rejected_entry(100, 'x');

const std::vector<failed_dialog_case> failed_dialogs = {
    // Not a number at each read; the rest of the input is never looked at.
    {"letter_at_first", "abc\n2\n3\nn\n", heading + first_prompt, status::not_a_number,
     not_a_number_report("\"abc\"")},
    {"letter_at_second", "1\nx\n3\nn\n", heading + first_prompt + second_prompt, status::not_a_number,
     not_a_number_report("\"x\"")},
    {"trailing_letter_at_third", "1\n2\n3x\nn\n", heading + first_prompt + second_prompt + third_prompt,
     status::not_a_number, not_a_number_report("\"3x\"")},
    {"empty_at_first_of_second_cycle", "1\n2\n3\ny\n\n", cycle_1_2_3 + heading + first_prompt,
     status::not_a_number, not_a_number_report("\"\"")},
    {"quote_and_backslash", "1\"2\\3\n", heading + first_prompt, status::not_a_number,
     not_a_number_report("\"1\\\"2\\\\3\"")},
    // Terminal control sequences in an entry are shown, never passed on.
    {"escape_sequence", "\x1B[2J1\n", heading + first_prompt, status::not_a_number,
     not_a_number_report("\"\\x1B[2J1\"")},
    {"long_entry_shortened", long_rejected_entry + "\n", heading + first_prompt, status::not_a_number,
     not_a_number_report("\"" + std::string(64, 'x') + "\" (first 64 of 100 bytes)")},

    // Invalid UTF-8, a NUL, and characters that look like digits but are none.
    {"overlong_encoding", "\xC0\xB5\n", heading + first_prompt, status::not_a_number,
     not_a_number_report("\"\\xC0\\xB5\"")},
    {"stray_continuation_byte", "1\x80\n", heading + first_prompt, status::not_a_number,
     not_a_number_report("\"1\\x80\"")},
    {"encoded_surrogate", "1\n\xED\xA0\x80\n", heading + first_prompt + second_prompt, status::not_a_number,
     not_a_number_report("\"\\xED\\xA0\\x80\"")},
    {"truncated_sequence", "1\n2\n3\xE3\x80\n", heading + first_prompt + second_prompt + third_prompt,
     status::not_a_number, not_a_number_report("\"3\\xE3\\x80\"")},
    {"nul", std::string("1\0" "2\n", 4), heading + first_prompt, status::not_a_number,
     not_a_number_report("\"1\\x002\"")},
    {"superscript_two", "\xC2\xB2\n", heading + first_prompt, status::not_a_number,
     not_a_number_report("\"\\xC2\\xB2\"")},

    // A Ctrl+Z byte is a character like any other in redirected input, never its end.
    {"ctrl_z_at_first", "\x1A\n2\n3\nn\n", heading + first_prompt, status::not_a_number,
     not_a_number_report("\"\\x1A\"")},
    {"ctrl_z_after_digits", "1\n2\x1A\n", heading + first_prompt + second_prompt, status::not_a_number,
     not_a_number_report("\"2\\x1A\"")},

    // A byte-order mark counts only at the very start; a broken UTF-16 stream is rejected.
    {"byte_order_mark_later", "1\n\xEF\xBB\xBF" "2\n3\nn\n", heading + first_prompt + second_prompt, status::not_a_number,
     not_a_number_report("\"\\xEF\\xBB\\xBF2\"")},
    {"utf16_lone_surrogate", utf16_le(std::u16string(u"1\r\n") + lone_high_surrogate + u"\r\n3\r\nn\r\n"),
     heading + first_prompt + second_prompt, status::not_a_number, not_a_number_report("\"\\xED\\xA0\\xB5\"")},
    {"utf16_odd_byte_at_the_end", utf16_le(u"1\r\n2\r\n") + "3", heading + first_prompt + second_prompt + third_prompt,
     status::not_a_number, not_a_number_report("\"\\xFF\"")},
    {"utf16_mark_alone", utf16_be(u""), heading + first_prompt, status::end_of_input, end_of_input_report},
    {"utf8_mark_alone", "\xEF\xBB\xBF", heading + first_prompt, status::end_of_input, end_of_input_report},

    // End of input at each of the four reads.
    {"end_at_first", "", heading + first_prompt, status::end_of_input, end_of_input_report},
    {"end_at_second", "1\n", heading + first_prompt + second_prompt, status::end_of_input, end_of_input_report},
    {"end_at_third", "1\n2\n", heading + first_prompt + second_prompt + third_prompt, status::end_of_input,
     end_of_input_report},
    {"end_at_answer", "1\n2\n3\n", cycle_1_2_3, status::end_of_input, end_of_input_report},
    {"end_at_answer_after_unterminated_line", "1\n2\n3", cycle_1_2_3, status::end_of_input, end_of_input_report},
    {"end_at_first_of_second_cycle", "1\n2\n3\ny\n", cycle_1_2_3 + heading + first_prompt,
     status::end_of_input, end_of_input_report},
};

class failed_dialog : public ::testing::TestWithParam<std::tuple<failed_dialog_case, stdin_source>> {};

TEST_P(failed_dialog, stops_at_once_with_a_report) {
    const auto& [dialog, source] = GetParam();
    const run_result result = run(dialog.input, source);
    ASSERT_TRUE(result.exited) << harness::describe(result);
    EXPECT_EQ(result.exit_status, dialog.expected_status) << harness::describe(result);
    EXPECT_EQ(result.err, in_platform_lines(dialog.expected_err)) << "got: " << escaped_lines(result.err);
    EXPECT_EQ(result.out, in_platform_lines(dialog.expected_out)) << "got:\n" << escaped_lines(result.out);
}

INSTANTIATE_TEST_SUITE_P(dialogs, failed_dialog,
                         ::testing::Combine(::testing::ValuesIn(failed_dialogs),
                                            ::testing::Values(stdin_source::file, stdin_source::pipe)),
                         [](const auto& test) {
                             return std::get<0>(test.param).name + stdin_name(std::get<1>(test.param));
                         });

// The null device gives no input, and it is no console: `isatty` on Windows says it is one,
// and a program that then read it as a console would fail instead of ending the input.
TEST(null_device_input, is_the_end_of_input_at_the_first_prompt) {
    const run_result result = run("", stdin_source::null_device);
    ASSERT_TRUE(result.exited) << harness::describe(result);
    EXPECT_EQ(result.exit_status, status::end_of_input) << harness::describe(result);
    EXPECT_EQ(result.err, in_platform_lines(end_of_input_report));
    EXPECT_EQ(result.out, in_platform_lines(heading + first_prompt));
}

// Standard input that is there but cannot be read, or is not there at all: a failed read,
// status 3, never taken for the end of the input.
class unreadable_input : public ::testing::TestWithParam<stdin_source> {};

TEST_P(unreadable_input, ends_with_status_3_at_the_first_prompt) {
    const run_result result = run("1\n2\n3\nn\n", GetParam());
    ASSERT_TRUE(result.exited) << harness::describe(result);
    EXPECT_EQ(result.exit_status, status::io_failed) << harness::describe(result);
    EXPECT_EQ(result.err, in_platform_lines(read_failed_report)) << "got: " << escaped_lines(result.err);
    EXPECT_EQ(result.out, in_platform_lines(heading + first_prompt));
}

INSTANTIATE_TEST_SUITE_P(inputs, unreadable_input, ::testing::Values(stdin_source::directory, stdin_source::closed),
                         [](const auto& test) {
                             return std::string(test.param == stdin_source::directory ? "directory" : "closed");
                         });

// ---------------------------------------------------------------------------------------
// Entries of a few megabytes on one line: the input buffer grows to hold them, and every
// digit counts towards the value.

constexpr std::size_t megabytes = 3 * 1024 * 1024;

struct long_entry_case {
    std::string name;
    std::string entry;
    std::string shown_value;  // of the First number, the greatest
};

const std::vector<long_entry_case> long_entries = {
    {"leading_zeros", std::string(megabytes, '0') + "42", "42.0"},
    // 2^53 + 1 is halfway between two doubles; only the 1 at the far end breaks the tie upwards.
    {"tie_broken_by_the_last_digit", "9007199254740993." + std::string(megabytes, '0') + "1",
     "9007199254740994.0"},
    {"digits_cancelled_by_the_exponent", "1" + std::string(megabytes, '0') + "e-" + std::to_string(megabytes),
     "1.0"},
};

class long_entry : public ::testing::TestWithParam<std::tuple<long_entry_case, stdin_source>> {};

TEST_P(long_entry, is_read_in_full_and_valued_exactly) {
    const auto& [entry, source] = GetParam();
    const run_result result = run(entry.entry + "\n-1\n-2\nn\n", source);
    ASSERT_TRUE(result.exited) << harness::describe(result);
    EXPECT_EQ(result.exit_status, status::closed) << harness::describe(result);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, in_platform_lines(cycle("First", entry.shown_value) + closing)) << "got:\n" << escaped_lines(result.out);
}

INSTANTIATE_TEST_SUITE_P(entries, long_entry,
                         ::testing::Combine(::testing::ValuesIn(long_entries),
                                            ::testing::Values(stdin_source::file, stdin_source::pipe)),
                         [](const auto& test) {
                             return std::get<0>(test.param).name + stdin_name(std::get<1>(test.param));
                         });

TEST(long_entry, rejected_is_reported_with_its_full_length) {
    const std::string entry = std::string(megabytes, '7') + "x";
    const run_result result = run("1\n" + entry + "\n3\nn\n", stdin_source::pipe);
    ASSERT_TRUE(result.exited) << harness::describe(result);
    EXPECT_EQ(result.exit_status, status::not_a_number);
    EXPECT_EQ(result.err, in_platform_lines(not_a_number_report("\"" + std::string(64, '7') + "\" (first 64 of " +
                                                                std::to_string(megabytes + 1) + " bytes)")));
    EXPECT_EQ(result.out, in_platform_lines(heading + first_prompt + second_prompt));
}

// ---------------------------------------------------------------------------------------
// Standard output that cannot be written: exit status 3 and a report, never 0, and never
// a silent death by SIGPIPE.

struct unwritable_output_case {
    std::string name;
    stdout_target target;
    pipe_signal sigpipe;
};

const std::vector<unwritable_output_case> unwritable_outputs = {
    {"full_device", stdout_target::full_device, pipe_signal::default_action},
    {"closed", stdout_target::closed, pipe_signal::default_action},
    {"pipe_without_reader", stdout_target::pipe_without_reader, pipe_signal::default_action},
    {"pipe_without_reader_sigpipe_ignored", stdout_target::pipe_without_reader, pipe_signal::ignored},
};

struct unwritable_dialog_case {
    std::string name;
    std::string input;
};

// A dialog that would close normally, one that fills the output buffer many times over
// (so writes fail in the middle), and one that ends by end of input (whose flush before
// waiting fails first).
const std::vector<unwritable_dialog_case> unwritable_dialogs = {
    {"closing", "1\n2\n3\nn\n"},
    {"many_cycles", many_cycles_input()},
    {"end_of_input", "1\n"},
};

class unwritable_output
    : public ::testing::TestWithParam<std::tuple<unwritable_output_case, unwritable_dialog_case, stdin_source>> {};

TEST_P(unwritable_output, ends_with_status_3) {
    const auto& [output, dialog, source] = GetParam();
    if (!harness::can_target(output.target)) GTEST_SKIP() << "this system has no such output";
    run_options options;
    options.input = dialog.input;
    options.source = source;
    options.output = output.target;
    options.sigpipe = output.sigpipe;
    const run_result result = harness::run_program(program, options);
    ASSERT_TRUE(result.exited) << harness::describe(result);
    EXPECT_EQ(result.exit_status, status::io_failed) << harness::describe(result);
    EXPECT_EQ(result.err, in_platform_lines(write_failed_report)) << "got: " << escaped_lines(result.err);
}

INSTANTIATE_TEST_SUITE_P(outputs, unwritable_output,
                         ::testing::Combine(::testing::ValuesIn(unwritable_outputs),
                                            ::testing::ValuesIn(unwritable_dialogs),
                                            ::testing::Values(stdin_source::file, stdin_source::pipe)),
                         [](const auto& test) {
                             return std::get<0>(test.param).name + "_" + std::get<1>(test.param).name +
                                    stdin_name(std::get<2>(test.param));
                         });

// ---------------------------------------------------------------------------------------
// Memory that runs out: a build of the program whose operator new fails from the n-th
// allocation on, for each n until a run needs fewer. Every run ends in order: status 4, the
// report, and the dialog written exactly up to the prompt it had reached (nothing lost from
// the output buffer); or, when no allocation failed, the whole dialog and status 0.

void set_environment(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    ::setenv(name, value.c_str(), 1);
#endif
}

bool ends_at_a_prompt(std::string_view out) {
    return out.empty() || out.ends_with(first_prompt) || out.ends_with(second_prompt) ||
           out.ends_with(third_prompt) || out.ends_with(answer_prompt);
}

TEST(out_of_memory, each_failing_allocation_ends_the_dialog_in_order) {
    // Output beyond the output buffer, a line longer than the input buffer, and digits of
    // another script; as UTF-8, where nothing is allocated once the dialog has begun, and as
    // UTF-16, whose buffer for the undecoded bytes is allocated at the first read.
    std::u16string text;
    for (int i = 0; i < 100; ++i) {
        text += ascii_as_utf16(std::to_string(i) + "\n" + std::to_string(i) + ".5\n-" + std::to_string(i) + "\ny\n");
    }
    text += std::u16string(1 << 20, u'0') + u"42\n" + std::u16string(100, u'\uFF10') + u"7\n-1\nn\n";
    std::string dialog;
    for (int i = 0; i < 100; ++i) dialog += cycle("Second", std::to_string(i) + ".5");
    const std::string whole_dialog = in_platform_lines(dialog + cycle("First", "42.0") + closing);

    struct encoding_case {
        const char* name;
        std::string input;
        bool runs_out_inside_the_dialog;  // as well as before it
    };
    const encoding_case encodings[] = {{"UTF-8", as_utf8(text), false}, {"UTF-16", utf16_le(text), true}};
    for (const encoding_case& encoding : encodings) {
        SCOPED_TRACE(encoding.name);
        int failed_runs = 0;
        bool failed_after_output = false;
        bool ran_without_failure = false;
        for (int n = 1; n <= 100 && !ran_without_failure; ++n) {
            SCOPED_TRACE("allocations fail from the " + std::to_string(n) + "th on");
            set_environment("GREATEST_FAILING_ALLOCATION", std::to_string(n));
            run_options options;
            options.input = encoding.input;
            const run_result result = harness::run_program(FAILING_ALLOCATION_PROGRAM, options);
            ASSERT_TRUE(result.exited) << harness::describe(result);
            if (result.exit_status == 0) {
                ran_without_failure = true;
                EXPECT_EQ(result.err, "");
                EXPECT_EQ(result.out, whole_dialog);
                continue;
            }
            ++failed_runs;
            failed_after_output = failed_after_output || !result.out.empty();
            EXPECT_EQ(result.exit_status, status::out_of_memory) << harness::describe(result);
            EXPECT_EQ(result.err, in_platform_lines(out_of_memory_report)) << harness::describe(result);
            EXPECT_EQ(whole_dialog.compare(0, result.out.size(), result.out), 0) << harness::describe(result);
            EXPECT_TRUE(ends_at_a_prompt(result.out)) << harness::describe(result);
        }
        set_environment("GREATEST_FAILING_ALLOCATION", "");
        EXPECT_TRUE(ran_without_failure) << "every one of 100 runs ran out of memory";
        EXPECT_GT(failed_runs, 0);
        EXPECT_TRUE(failed_after_output || !encoding.runs_out_inside_the_dialog) << "no run ran out inside the dialog";
    }
}

#ifdef _WIN32
// A pipe in message mode: an empty message is no end of input, and a message longer than
// a read comes in parts (ERROR_MORE_DATA) that are input like any other.
TEST(message_pipe, empty_and_long_messages_are_input) {
    constexpr std::size_t cycles = 8000;  // 120 KB in one message
    run_options options;
    options.source = stdin_source::message_pipe;
    for (std::size_t i = 1; i < cycles; ++i) options.input += "1\r\n2.5\r\n-3\r\ny\r\n";
    options.input += "1\r\n2.5\r\n-3\r\nn\r\n";
    const run_result result = harness::run_program(program, options);
    ASSERT_TRUE(result.exited) << harness::describe(result);
    EXPECT_EQ(result.exit_status, status::closed) << harness::describe(result);
    EXPECT_EQ(result.err, "");
    std::string dialog;
    for (std::size_t i = 0; i < cycles; ++i) dialog += cycle("Second", "2.5");
    EXPECT_EQ(result.out, in_platform_lines(dialog + closing)) << "got " << result.out.size() << " bytes";
}
#endif

#ifndef _WIN32
// Reads `fd` into `into` until `text` shows up, or until end of file when `text` is empty.
// False when the deadline passes first, or on end of file before `text`.
bool read_until(int fd, std::string& into, std::string_view text, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        if (!text.empty() && into.find(text) != std::string::npos) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        pollfd watched{fd, POLLIN, 0};
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        if (::poll(&watched, 1, static_cast<int>(wait) + 1) <= 0) continue;
        char block[4096];
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got > 0) {
            into.append(block, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            return text.empty();
        }
    }
}

// A reader that goes away halfway, as `greatest | head -c 300` does: the dialog up to the
// answer prompt is read, then the reading end is closed and only then "n" is sent. Every
// write succeeds but the last one, the closing line's at exit.
TEST(unwritable_output, reader_leaves_before_the_closing_line) {
    for (const pipe_signal sigpipe : {pipe_signal::default_action, pipe_signal::ignored}) {
        SCOPED_TRACE(sigpipe == pipe_signal::ignored ? "SIGPIPE ignored" : "SIGPIPE default");
        harness::pipe_ends in;
        harness::pipe_ends out;
        harness::pipe_ends err;
        ASSERT_TRUE(harness::make_pipe(in) && harness::make_pipe(out) && harness::make_pipe(err));
        const harness::argument_vector argv(program, {});
        const pid_t pid = harness::spawn(program, argv, in.read.get(), out.write.get(), err.write.get(), sigpipe);
        ASSERT_GT(pid, 0);
        in.read.reset();
        out.write.reset();
        err.write.reset();

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        const std::string_view numbers = "1\n2\n3\n";
        EXPECT_EQ(harness::write_without_sigpipe(in.write.get(), numbers.data(), numbers.size()),
                  static_cast<ssize_t>(numbers.size()));
        std::string seen;
        const bool prompted = read_until(out.read.get(), seen, answer_prompt, deadline);
        out.read.reset();
        harness::write_without_sigpipe(in.write.get(), "n\n", 2);
        in.write.reset();
        run_result result;
        const bool reported = read_until(err.read.get(), result.err, "", deadline);
        harness::collect_exit(pid, deadline, result);

        EXPECT_TRUE(prompted) << "the answer prompt never came; got: " << escaped_lines(seen);
        EXPECT_EQ(seen, cycle_1_2_3);
        ASSERT_TRUE(reported && result.exited) << harness::describe(result);
        EXPECT_EQ(result.exit_status, status::io_failed);
        EXPECT_EQ(result.err, in_platform_lines(write_failed_report)) << "got: " << escaped_lines(result.err);
    }
}

// What a parent may hand the program that a terminal or a shell's pipe never does. Each
// line is written only once its prompt has come, as a person types, and the first one a
// while after that, so that the program surely reads while nothing is there yet.
struct parent_case {
    std::string name;
    bool nonblocking_input;  // the input pipe set to O_NONBLOCK, as event loops leave it
    bool interrupt_ignored;  // started after `trap '' INT`, as a shell starts a background job, and sent SIGINT
};

class parent : public ::testing::TestWithParam<parent_case> {};

TEST_P(parent, leaves_the_dialog_as_it_is) {
    const parent_case& c = GetParam();
    harness::pipe_ends in;
    harness::pipe_ends out;
    harness::pipe_ends err;
    ASSERT_TRUE(harness::make_pipe(in) && harness::make_pipe(out) && harness::make_pipe(err));
    if (c.nonblocking_input) {
        ASSERT_EQ(::fcntl(in.read.get(), F_SETFL, O_NONBLOCK), 0);
    }
    const char* const shell = "/bin/sh";
    const char* const started = c.interrupt_ignored ? shell : program;
    const harness::argument_vector argv(started, c.interrupt_ignored ? std::vector<std::string>{"-c", "trap '' INT; exec \"$0\"", program}
                                                                      : std::vector<std::string>{});
    const pid_t pid = harness::spawn(started, argv, in.read.get(), out.write.get(), err.write.get(),
                                     pipe_signal::default_action);
    ASSERT_GT(pid, 0);
    in.read.reset();
    out.write.reset();
    err.write.reset();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const std::pair<const std::string*, std::string_view> typed[] = {
        {&first_prompt, "3\n"}, {&second_prompt, "7.5\n"}, {&third_prompt, "-2\n"}, {&answer_prompt, "n\n"}};
    std::string seen;
    for (const auto& [prompt, line] : typed) {
        if (!read_until(out.read.get(), seen, *prompt, deadline)) break;
        if (prompt == &first_prompt) {
            if (c.interrupt_ignored) ::kill(pid, SIGINT);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        harness::write_without_sigpipe(in.write.get(), line.data(), line.size());
    }
    in.write.reset();
    run_result result;
    const bool ended = read_until(out.read.get(), seen, "", deadline) && read_until(err.read.get(), result.err, "", deadline);
    harness::collect_exit(pid, deadline, result);
    result.out = seen;

    ASSERT_TRUE(ended && result.exited) << harness::describe(result);
    EXPECT_EQ(result.exit_status, status::closed) << harness::describe(result);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, cycle_3_7_5_2 + closing) << "got:\n" << escaped_lines(result.out);
}

INSTANTIATE_TEST_SUITE_P(parents, parent,
                         ::testing::Values(parent_case{"nonblocking_input_written_late", true, false},
                                           parent_case{"interrupt_ignored", false, true}),
                         case_name);

// Standard output left non-blocking by the parent: the program writes faster than the test
// reads, and a full pipe (EAGAIN) is waited out, never taken for a failed write.
TEST(nonblocking_output, gets_the_whole_dialog) {
    run_options options;
    options.input = many_cycles_input();
    options.nonblocking_output = true;
    const run_result result = harness::run_program(program, options);
    ASSERT_TRUE(result.exited) << harness::describe(result);
    EXPECT_EQ(result.exit_status, status::closed) << harness::describe(result);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.out == many_cycles_output()) << "got " << result.out.size() << " bytes";
}

// Standard output a pipe of the default size: the program enlarges it to 1 MiB where the
// system lets it, so that the reader takes one block of output while the next is made
// (what that buys is measured by the benchmarks), and the reader gets the dialog all the
// same. A pipe its maker made smaller is left so: the non-blocking and blocked-write tests
// run on pipes of 4 KiB.
TEST(pipe_output, is_enlarged_where_the_system_allows) {
    long most = 0;
    if (std::FILE* limit = std::fopen("/proc/sys/fs/pipe-max-size", "r")) {
        if (std::fscanf(limit, "%ld", &most) != 1) most = 0;
        std::fclose(limit);
    }
    if (most < (1L << 20)) GTEST_SKIP() << "pipes cannot hold 1 MiB here";
    harness::pipe_ends in;
    harness::pipe_ends out;
    harness::pipe_ends err;
    ASSERT_TRUE(harness::make_pipe(in) && harness::make_pipe(out) && harness::make_pipe(err));
    ASSERT_LT(::fcntl(out.read.get(), F_GETPIPE_SZ), 1 << 20);
    const harness::argument_vector argv(program, {});
    const pid_t pid = harness::spawn(program, argv, in.read.get(), out.write.get(), err.write.get(), pipe_signal::ignored);
    ASSERT_GT(pid, 0);
    in.read.reset();
    out.write.reset();
    err.write.reset();
    const std::string_view input = "1\n2\n3\nn\n";
    EXPECT_EQ(harness::write_without_sigpipe(in.write.get(), input.data(), input.size()),
              static_cast<ssize_t>(input.size()));
    in.write.reset();
    std::string output;
    EXPECT_TRUE(read_until(out.read.get(), output, "", std::chrono::steady_clock::now() + std::chrono::seconds(10)));
    EXPECT_EQ(::fcntl(out.read.get(), F_GETPIPE_SZ), 1 << 20);
    EXPECT_EQ(output, cycle("Third", "3.0") + closing);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == status::closed);
}

#endif  // _WIN32

}  // namespace
}  // namespace greatest
