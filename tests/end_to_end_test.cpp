// The built program from the outside, as scripts use it: input redirected, standard
// output compared byte for byte, the report on standard error and the exit status checked.
// Every dialog runs twice: once reading a file (whole blocks) and once reading a pipe
// (pieces as they come, so line ends may be split between reads); the output must not
// depend on that.
#ifndef _WIN32
#include <poll.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "console.hpp"
#include "dialog_texts.hpp"
#include "process_runner.hpp"
#include "utf16_text.hpp"

namespace greatest {
namespace {

using harness::pipe_signal;
using harness::run_options;
using harness::run_result;
using harness::stdin_source;
using harness::stdout_target;

constexpr const char* program = GREATEST_PROGRAM;

// Cases show by their names in test output, not as bytes.
template <typename Case>
    requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

using namespace expected;

std::string stdin_name(stdin_source source) { return source == stdin_source::file ? "File" : "Pipe"; }

run_result run(std::string input, stdin_source source = stdin_source::file, std::vector<std::string> arguments = {}) {
    run_options options;
    options.input = std::move(input);
    options.source = source;
    options.arguments = std::move(arguments);
    return harness::run_program(program, options);
}

// ---------------------------------------------------------------------------------------
// Dialogs that close normally: exit status 0, nothing on standard error.

struct closed_dialog {
    std::string name;
    std::string input;
    std::string expected_out;
};

// Cycles enough to fill the program's output buffer three times over, whatever its size.
const int many_cycles = static_cast<int>(3 * console::output_capacity / cycle("").size()) + 1;

std::string many_cycles_input() {
    std::string input;
    for (int i = 0; i < many_cycles; ++i) {
        input += std::to_string(i) + "\n" + std::to_string(i) + ".5\n-" + std::to_string(i) + "\ny\n";
    }
    return input + "1\n2\n3\nn\n";
}

std::string many_cycles_output() {
    std::string output;
    for (int i = 0; i < many_cycles; ++i) output += cycle("The Second number ('" + std::to_string(i) + ".5') is the greatest");
    return output + cycle("The Third number ('3.0') is the greatest") + closing;
}

constexpr char16_t lone_high_surrogate = 0xD835;

const std::string three_is_greatest = "The Third number ('3.0') is the greatest";
const std::string seven_and_a_half_is_greatest = "The Second number ('7.5') is the greatest";

const std::vector<closed_dialog> closed_dialogs = {
    // The redirected transcript, written out in full so that the builders above are checked too.
    {"Transcript", "1\n2\n3\nn\n",
     "Please, Enter the Numbers you want to compare\n"
     "------------------------------\n"
     "Enter The First Number: Enter The Second Number: Enter The Third Number: ------------------------------\n"
     "The Third number ('3.0') is the greatest\n"
     "-> do you want to perform another password? (y/n)program exited\n"},
    {"OneCycle", "3\n7.5\n-2\nn\n", cycle(seven_and_a_half_is_greatest) + closing},
    {"ThreeCycles", "1\n2\n3\ny\n9\n8\n7\n\n-5\n-1\n-3\nN\n",
     cycle(three_is_greatest) + cycle("The First number ('9.0') is the greatest") +
         cycle("The Second number ('-1.0') is the greatest") + closing},
    {"ManyCycles", many_cycles_input(), many_cycles_output()},

    // Ties and NaNs: the order of the comparisons decides.
    {"AllEqual", "5\n5\n5\nn\n", cycle("The Third number ('5.0') is the greatest") + closing},
    {"ZeroAndNegativeZeros", "0\n-0\n-0\nn\n", cycle("The Third number ('-0.0') is the greatest") + closing},
    {"FirstTwoTie", "2\n2\n1\nn\n", cycle("The Second number ('2.0') is the greatest") + closing},
    {"FirstAndThirdTie", "2\n1\n2\nn\n", cycle("The Third number ('2.0') is the greatest") + closing},
    {"NanFirst", "nan\n2\n1\nn\n", cycle("The Second number ('2.0') is the greatest") + closing},
    {"NanSecond", "2\nnan\n1\nn\n", cycle("The Third number ('1.0') is the greatest") + closing},
    {"NanThird", "2\n1\nnan\nn\n", cycle("The Third number ('nan') is the greatest") + closing},
    {"OverflowAndInfinity", "1e400\ninf\n3\nn\n", cycle("The Second number ('inf') is the greatest") + closing},
    {"FirstStrictlyGreatest", "1e-5\n-1\n-2\nn\n", cycle("The First number ('1e-05') is the greatest") + closing},

    // Line ends: LF, CR LF, lone CR, mixed, and none on the last line.
    {"LineEndsLf", "3\n7.5\n-2\nn\n", cycle(seven_and_a_half_is_greatest) + closing},
    {"LineEndsCrLf", "3\r\n7.5\r\n-2\r\nn\r\n", cycle(seven_and_a_half_is_greatest) + closing},
    {"LineEndsCr", "3\r7.5\r-2\rn\r", cycle(seven_and_a_half_is_greatest) + closing},
    {"LineEndsMixed", "3\r7.5\r\n-2\nn\r", cycle(seven_and_a_half_is_greatest) + closing},
    {"NoLineEndAtTheEnd", "3\r\n7.5\r\n-2\r\nn", cycle(seven_and_a_half_is_greatest) + closing},
    // An empty answer between CR LF pairs: each CR LF is one line end, not two.
    {"EmptyAnswerWithCrLf", "1\r\n2\r\n3\r\n\r\n4\r\n5\r\n6\r\nn\r\n",
     cycle(three_is_greatest) + cycle("The Third number ('6.0') is the greatest") + closing},
    // An empty answer after a lone CR: CR CR is two line ends.
    {"EmptyAnswerWithCr", "1\r2\r3\r\r4\r5\r6\rn\r",
     cycle(three_is_greatest) + cycle("The Third number ('6.0') is the greatest") + closing},

    // Digits of other scripts, and wide white space around an entry.
    {"ArabicIndicDigits", "\xD9\xA3\n\xD9\xA7.\xD9\xA5\n-\xD9\xA2\nn\n", cycle(seven_and_a_half_is_greatest) + closing},
    {"FullwidthAndMathematicalDigits",
     "\xEF\xBC\x91\xEF\xBC\x92\n"  // fullwidth 1 2
     "1\xF0\x9D\x9F\x8E\n"         // 1 and U+1D7CE, mathematical bold zero
     "3\nn\n",
     cycle("The First number ('12.0') is the greatest") + closing},
    {"WideSpaces",
     "\xE3\x80\x80"  // ideographic space
     "4\xC2\xA0\n"   // no-break space
     "\xE2\x80\x83-1\n"  // em space
     "2\xE2\x80\xA8\nn\n",  // line separator
     cycle("The First number ('4.0') is the greatest") + closing},

    // Byte-order marks at the start of the stream: UTF-8's is skipped, UTF-16's switches
    // the whole stream to UTF-16 (surrogate pairs joined).
    {"Utf8ByteOrderMark", "\xEF\xBB\xBF" "3\n7.5\n-2\nn\n", cycle(seven_and_a_half_is_greatest) + closing},
    {"Utf16LittleEndian", utf16_le(u"3\r\n7.5\r\n-2\r\nn\r\n"), cycle(seven_and_a_half_is_greatest) + closing},
    {"Utf16BigEndian", utf16_be(u"3\n7.5\n-2\nn"), cycle(seven_and_a_half_is_greatest) + closing},
    {"Utf16DigitsBeyondTheBasicPlane", utf16_le(u"1\U0001D7CE\r\n\u0663\r\n\u3000-2\r\ny\r\n1\r\n2\r\n3\r\nN\r\n"),
     cycle("The First number ('10.0') is the greatest") + cycle(three_is_greatest) + closing},
};

class ClosedDialogTest : public ::testing::TestWithParam<std::tuple<closed_dialog, stdin_source>> {};

TEST_P(ClosedDialogTest, WritesTheDialogAndExitsWithZero) {
    const auto& [dialog, source] = GetParam();
    const run_result result = run(dialog.input, source);
    ASSERT_TRUE(result.exited) << harness::describe(result);
    EXPECT_EQ(result.exit_status, 0) << harness::describe(result);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, in_platform_lines(dialog.expected_out)) << "got:\n" << harness::visible(result.out);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, ClosedDialogTest,
                         ::testing::Combine(::testing::ValuesIn(closed_dialogs),
                                            ::testing::Values(stdin_source::file, stdin_source::pipe)),
                         [](const auto& test) {
                             return std::get<0>(test.param).name + stdin_name(std::get<1>(test.param));
                         });

// Any answer but exactly "n" or "N" starts another cycle: nothing is trimmed or folded.
class AnswerTest : public ::testing::TestWithParam<std::string> {};

TEST_P(AnswerTest, StartsAnotherCycle) {
    const run_result result = run("1\n2\n3\n" + GetParam() + "\n4\n5\n6\nn\n");
    ASSERT_TRUE(result.exited) << harness::describe(result);
    EXPECT_EQ(result.exit_status, 0) << harness::describe(result);
    EXPECT_EQ(result.out,
              in_platform_lines(cycle(three_is_greatest) + cycle("The Third number ('6.0') is the greatest") + closing));
}

INSTANTIATE_TEST_SUITE_P(Answers, AnswerTest, ::testing::Values("y", "Y", "", "no", " n", "n ", "\tn", "nn"));

TEST(AnswerTest, CapitalNEndsTheDialog) {
    const run_result result = run("1\n2\n3\nN\n4\n5\n6\nn\n");
    ASSERT_TRUE(result.exited) << harness::describe(result);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, in_platform_lines(cycle(three_is_greatest) + closing));
}

TEST(ArgumentsTest, AreIgnored) {
    const run_result plain = run("3\n7.5\n-2\nn\n");
    const run_result with_arguments = run("3\n7.5\n-2\nn\n", stdin_source::file, {"--help", "n", "-"});
    ASSERT_TRUE(with_arguments.exited) << harness::describe(with_arguments);
    EXPECT_EQ(with_arguments.exit_status, 0);
    EXPECT_EQ(with_arguments.err, "");
    EXPECT_EQ(with_arguments.out, plain.out);
    EXPECT_EQ(with_arguments.out, in_platform_lines(cycle(seven_and_a_half_is_greatest) + closing));
}

// ---------------------------------------------------------------------------------------
// Dialogs that end early: nothing after the point of failure, one report line, and the
// status that says why.

constexpr int not_a_number = 1;
constexpr int end_of_input = 2;

const std::string end_of_input_report = "greatest: end of input before the dialog was finished\n";

struct failed_dialog {
    std::string name;
    std::string input;
    std::string expected_out;
    int expected_status;
    std::string expected_err;
};

const std::string long_rejected_entry(100, 'x');

const std::vector<failed_dialog> failed_dialogs = {
    // Not a number at each read; the rest of the input is never looked at.
    {"LetterAtFirst", "abc\n2\n3\nn\n", heading + first_prompt, not_a_number,
     "greatest: not a number: \"abc\"\n"},
    {"LetterAtSecond", "1\nx\n3\nn\n", heading + first_prompt + second_prompt, not_a_number,
     "greatest: not a number: \"x\"\n"},
    {"TrailingLetterAtThird", "1\n2\n3x\nn\n", heading + first_prompt + second_prompt + third_prompt,
     not_a_number, "greatest: not a number: \"3x\"\n"},
    {"EmptyAtFirstOfSecondCycle", "1\n2\n3\ny\n\n", cycle(three_is_greatest) + heading + first_prompt,
     not_a_number, "greatest: not a number: \"\"\n"},
    {"QuoteAndBackslash", "1\"2\\3\n", heading + first_prompt, not_a_number,
     "greatest: not a number: \"1\\\"2\\\\3\"\n"},
    // Terminal control sequences in an entry are shown, never passed on.
    {"EscapeSequence", "\x1B[2J1\n", heading + first_prompt, not_a_number,
     "greatest: not a number: \"\\x1B[2J1\"\n"},
    {"LongEntryShortened", long_rejected_entry + "\n", heading + first_prompt, not_a_number,
     "greatest: not a number: \"" + std::string(64, 'x') + "\" (first 64 of 100 bytes)\n"},

    // Invalid UTF-8, a NUL, and characters that look like digits but are none.
    {"OverlongEncoding", "\xC0\xB5\n", heading + first_prompt, not_a_number,
     "greatest: not a number: \"\\xC0\\xB5\"\n"},
    {"StrayContinuationByte", "1\x80\n", heading + first_prompt, not_a_number,
     "greatest: not a number: \"1\\x80\"\n"},
    {"EncodedSurrogate", "1\n\xED\xA0\x80\n", heading + first_prompt + second_prompt, not_a_number,
     "greatest: not a number: \"\\xED\\xA0\\x80\"\n"},
    {"TruncatedSequence", "1\n2\n3\xE3\x80\n", heading + first_prompt + second_prompt + third_prompt,
     not_a_number, "greatest: not a number: \"3\\xE3\\x80\"\n"},
    {"Nul", std::string("1\0" "2\n", 4), heading + first_prompt, not_a_number,
     "greatest: not a number: \"1\\x002\"\n"},
    {"SuperscriptTwo", "\xC2\xB2\n", heading + first_prompt, not_a_number,
     "greatest: not a number: \"\\xC2\\xB2\"\n"},

    // A Ctrl+Z byte is a character like any other in redirected input, never its end.
    {"CtrlZAtFirst", "\x1A\n2\n3\nn\n", heading + first_prompt, not_a_number,
     "greatest: not a number: \"\\x1A\"\n"},
    {"CtrlZAfterDigits", "1\n2\x1A\n", heading + first_prompt + second_prompt, not_a_number,
     "greatest: not a number: \"2\\x1A\"\n"},

    // A byte-order mark counts only at the very start; a broken UTF-16 stream is rejected.
    {"ByteOrderMarkLater", "1\n\xEF\xBB\xBF" "2\n3\nn\n", heading + first_prompt + second_prompt, not_a_number,
     "greatest: not a number: \"\\xEF\\xBB\\xBF2\"\n"},
    {"Utf16LoneSurrogate", utf16_le(std::u16string(u"1\r\n") + lone_high_surrogate + u"\r\n3\r\nn\r\n"),
     heading + first_prompt + second_prompt, not_a_number, "greatest: not a number: \"\\xED\\xA0\\xB5\"\n"},
    {"Utf16OddByteAtTheEnd", utf16_le(u"1\r\n2\r\n") + "3", heading + first_prompt + second_prompt + third_prompt,
     not_a_number, "greatest: not a number: \"\\xFF\"\n"},
    {"Utf16MarkAlone", utf16_be(u""), heading + first_prompt, end_of_input, end_of_input_report},
    {"Utf8MarkAlone", "\xEF\xBB\xBF", heading + first_prompt, end_of_input, end_of_input_report},

    // End of input at each of the four reads.
    {"EndAtFirst", "", heading + first_prompt, end_of_input, end_of_input_report},
    {"EndAtSecond", "1\n", heading + first_prompt + second_prompt, end_of_input, end_of_input_report},
    {"EndAtThird", "1\n2\n", heading + first_prompt + second_prompt + third_prompt, end_of_input,
     end_of_input_report},
    {"EndAtAnswer", "1\n2\n3\n", cycle(three_is_greatest), end_of_input, end_of_input_report},
    {"EndAtAnswerAfterUnterminatedLine", "1\n2\n3", cycle(three_is_greatest), end_of_input, end_of_input_report},
    {"EndAtFirstOfSecondCycle", "1\n2\n3\ny\n", cycle(three_is_greatest) + heading + first_prompt,
     end_of_input, end_of_input_report},
};

class FailedDialogTest : public ::testing::TestWithParam<std::tuple<failed_dialog, stdin_source>> {};

TEST_P(FailedDialogTest, StopsAtOnceWithAReport) {
    const auto& [dialog, source] = GetParam();
    const run_result result = run(dialog.input, source);
    ASSERT_TRUE(result.exited) << harness::describe(result);
    EXPECT_EQ(result.exit_status, dialog.expected_status) << harness::describe(result);
    EXPECT_EQ(result.err, in_platform_lines(dialog.expected_err)) << "got: " << harness::visible(result.err);
    EXPECT_EQ(result.out, in_platform_lines(dialog.expected_out)) << "got:\n" << harness::visible(result.out);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, FailedDialogTest,
                         ::testing::Combine(::testing::ValuesIn(failed_dialogs),
                                            ::testing::Values(stdin_source::file, stdin_source::pipe)),
                         [](const auto& test) {
                             return std::get<0>(test.param).name + stdin_name(std::get<1>(test.param));
                         });

// The null device gives no input, and it is no console: `isatty` on Windows says it is one,
// and a program that then read it as a console would fail instead of ending the input.
TEST(NullDeviceInputTest, IsTheEndOfInputAtTheFirstPrompt) {
    const run_result result = run("", stdin_source::null_device);
    ASSERT_TRUE(result.exited) << harness::describe(result);
    EXPECT_EQ(result.exit_status, end_of_input) << harness::describe(result);
    EXPECT_EQ(result.err, in_platform_lines(end_of_input_report));
    EXPECT_EQ(result.out, in_platform_lines(heading + first_prompt));
}

// ---------------------------------------------------------------------------------------
// Entries of a few megabytes on one line: the input buffer grows to hold them, and every
// digit counts towards the value.

constexpr std::size_t megabytes = 3 * 1024 * 1024;

struct long_entry {
    std::string name;
    std::string entry;
    std::string result_line;
};

const std::vector<long_entry> long_entries = {
    {"LeadingZeros", std::string(megabytes, '0') + "42", "The First number ('42.0') is the greatest"},
    // 2^53 + 1 is halfway between two doubles; only the 1 at the far end breaks the tie upwards.
    {"TieBrokenByTheLastDigit", "9007199254740993." + std::string(megabytes, '0') + "1",
     "The First number ('9007199254740994.0') is the greatest"},
    {"DigitsCancelledByTheExponent", "1" + std::string(megabytes, '0') + "e-" + std::to_string(megabytes),
     "The First number ('1.0') is the greatest"},
};

class LongEntryTest : public ::testing::TestWithParam<std::tuple<long_entry, stdin_source>> {};

TEST_P(LongEntryTest, IsReadInFullAndValuedExactly) {
    const auto& [entry, source] = GetParam();
    const run_result result = run(entry.entry + "\n-1\n-2\nn\n", source);
    ASSERT_TRUE(result.exited) << harness::describe(result);
    EXPECT_EQ(result.exit_status, 0) << harness::describe(result);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, in_platform_lines(cycle(entry.result_line) + closing)) << "got:\n" << harness::visible(result.out);
}

INSTANTIATE_TEST_SUITE_P(Entries, LongEntryTest,
                         ::testing::Combine(::testing::ValuesIn(long_entries),
                                            ::testing::Values(stdin_source::file, stdin_source::pipe)),
                         [](const auto& test) {
                             return std::get<0>(test.param).name + stdin_name(std::get<1>(test.param));
                         });

TEST(LongEntryTest, RejectedEntryIsReportedWithItsFullLength) {
    const std::string entry = std::string(megabytes, '7') + "x";
    const run_result result = run("1\n" + entry + "\n3\nn\n", stdin_source::pipe);
    ASSERT_TRUE(result.exited) << harness::describe(result);
    EXPECT_EQ(result.exit_status, not_a_number);
    EXPECT_EQ(result.err, in_platform_lines("greatest: not a number: \"" + std::string(64, '7') + "\" (first 64 of " +
                                            std::to_string(megabytes + 1) + " bytes)\n"));
    EXPECT_EQ(result.out, in_platform_lines(heading + first_prompt + second_prompt));
}

// ---------------------------------------------------------------------------------------
// Standard output that cannot be written: exit status 3 and a report, never 0, and never
// a silent death by SIGPIPE.

constexpr int io_failed = 3;
const std::string write_failed_report = "greatest: writing standard output failed\n";

struct unwritable_output {
    std::string name;
    stdout_target target;
    pipe_signal sigpipe;
};

const std::vector<unwritable_output> unwritable_outputs = {
    {"FullDevice", stdout_target::full_device, pipe_signal::default_action},
    {"Closed", stdout_target::closed, pipe_signal::default_action},
    {"PipeWithoutReader", stdout_target::pipe_without_reader, pipe_signal::default_action},
    {"PipeWithoutReaderSigpipeIgnored", stdout_target::pipe_without_reader, pipe_signal::ignored},
};

struct unwritable_dialog {
    std::string name;
    std::string input;
};

// A dialog that would close normally, one that fills the output buffer many times over
// (so writes fail in the middle), and one that ends by end of input (whose flush before
// waiting fails first).
const std::vector<unwritable_dialog> unwritable_dialogs = {
    {"Closing", "1\n2\n3\nn\n"},
    {"ManyCycles", many_cycles_input()},
    {"EndOfInput", "1\n"},
};

class UnwritableOutputTest
    : public ::testing::TestWithParam<std::tuple<unwritable_output, unwritable_dialog, stdin_source>> {};

TEST_P(UnwritableOutputTest, EndsWithStatusThree) {
    const auto& [output, dialog, source] = GetParam();
    if (!harness::can_target(output.target)) GTEST_SKIP() << "this system has no such output";
    run_options options;
    options.input = dialog.input;
    options.source = source;
    options.output = output.target;
    options.sigpipe = output.sigpipe;
    const run_result result = harness::run_program(program, options);
    ASSERT_TRUE(result.exited) << harness::describe(result);
    EXPECT_EQ(result.exit_status, io_failed) << harness::describe(result);
    EXPECT_EQ(result.err, in_platform_lines(write_failed_report)) << "got: " << harness::visible(result.err);
}

INSTANTIATE_TEST_SUITE_P(Outputs, UnwritableOutputTest,
                         ::testing::Combine(::testing::ValuesIn(unwritable_outputs),
                                            ::testing::ValuesIn(unwritable_dialogs),
                                            ::testing::Values(stdin_source::file, stdin_source::pipe)),
                         [](const auto& test) {
                             return std::get<0>(test.param).name + std::get<1>(test.param).name +
                                    stdin_name(std::get<2>(test.param));
                         });

// ---------------------------------------------------------------------------------------
// Memory that runs out: a build of the program whose operator new fails from the n-th
// allocation on, for each n until a run needs fewer. Every run ends in order: status 4, the
// report, and the dialog written exactly up to the prompt it had reached (nothing lost from
// the output buffer); or, when no allocation failed, the whole dialog and status 0.

constexpr int out_of_memory = 4;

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

TEST(OutOfMemoryTest, EachFailingAllocationEndsTheDialogInOrder) {
    // Output beyond the output buffer, a line that makes the input buffer grow, and an entry
    // long enough to be mapped on the heap (fullwidth digits).
    std::string fullwidth_zeros;
    for (int i = 0; i < 100; ++i) fullwidth_zeros += "\xEF\xBC\x90";
    std::string input;
    for (int i = 0; i < 100; ++i) input += std::to_string(i) + "\n" + std::to_string(i) + ".5\n-" + std::to_string(i) + "\ny\n";
    input += std::string(1 << 20, '0') + "42\n" + fullwidth_zeros + "7\n-1\nn\n";
    std::string dialog;
    for (int i = 0; i < 100; ++i) dialog += cycle("The Second number ('" + std::to_string(i) + ".5') is the greatest");
    const std::string whole_dialog = in_platform_lines(dialog + cycle("The First number ('42.0') is the greatest") + closing);

    int failed_runs = 0;
    bool ran_without_failure = false;
    for (int n = 1; n <= 100 && !ran_without_failure; ++n) {
        SCOPED_TRACE("allocations fail from the " + std::to_string(n) + "th on");
        set_environment("GREATEST_FAILING_ALLOCATION", std::to_string(n));
        run_options options;
        options.input = input;
        const run_result result = harness::run_program(FAILING_ALLOCATION_PROGRAM, options);
        ASSERT_TRUE(result.exited) << harness::describe(result);
        if (result.exit_status == 0) {
            ran_without_failure = true;
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(result.out, whole_dialog);
            continue;
        }
        ++failed_runs;
        EXPECT_EQ(result.exit_status, out_of_memory) << harness::describe(result);
        EXPECT_EQ(result.err, in_platform_lines("greatest: out of memory\n")) << harness::describe(result);
        EXPECT_EQ(whole_dialog.compare(0, result.out.size(), result.out), 0) << harness::describe(result);
        EXPECT_TRUE(ends_at_a_prompt(result.out)) << harness::describe(result);
    }
    set_environment("GREATEST_FAILING_ALLOCATION", "");
    EXPECT_TRUE(ran_without_failure) << "every one of 100 runs ran out of memory";
    EXPECT_GT(failed_runs, 0);
}

#ifdef _WIN32
// A pipe in message mode: an empty message is no end of input, and a message longer than
// a read comes in parts (ERROR_MORE_DATA) that are input like any other.
TEST(MessagePipeTest, EmptyAndLongMessagesAreInput) {
    constexpr std::size_t cycles = 8000;  // 120 KB in one message
    run_options options;
    options.source = stdin_source::message_pipe;
    for (std::size_t i = 1; i < cycles; ++i) options.input += "1\r\n2.5\r\n-3\r\ny\r\n";
    options.input += "1\r\n2.5\r\n-3\r\nn\r\n";
    const run_result result = harness::run_program(program, options);
    ASSERT_TRUE(result.exited) << harness::describe(result);
    EXPECT_EQ(result.exit_status, 0) << harness::describe(result);
    EXPECT_EQ(result.err, "");
    std::string dialog;
    for (std::size_t i = 0; i < cycles; ++i) dialog += cycle("The Second number ('2.5') is the greatest");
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
TEST(UnwritableOutputTest, ReaderLeavesBeforeTheClosingLine) {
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

        EXPECT_TRUE(prompted) << "the answer prompt never came; got: " << harness::visible(seen);
        EXPECT_EQ(seen, cycle(three_is_greatest));
        ASSERT_TRUE(reported && result.exited) << harness::describe(result);
        EXPECT_EQ(result.exit_status, io_failed);
        EXPECT_EQ(result.err, in_platform_lines(write_failed_report)) << "got: " << harness::visible(result.err);
    }
}

#endif  // _WIN32

}  // namespace
}  // namespace greatest
