// Inputs far larger than anyone types, run through a build of the program without the
// sanitizers (their shadow memory would be measured instead of the program's): entries of
// a gigabyte in each form, a line that never ends, endless NUL bytes, and a million
// cycles. The program must finish them, right, and in the same small memory whatever the
// length of a line or the count of cycles. Time is measured elsewhere
// (docs/performance.md); the generous limit here only catches a hang.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <ostream>
#include <fstream>
#include <string>
#include <vector>

#include "bytes.hpp"
#include "case_names.hpp"
#include "expected_texts.hpp"
#include "process_runner.hpp"

namespace greatest {
namespace {

using harness::run_options;
using harness::run_result;
using namespace expected;

constexpr const char* program = GREATEST_UNSANITIZED_PROGRAM;
constexpr const char* peak_memory = PEAK_MEMORY_PROGRAM;
constexpr auto hang_limit = std::chrono::seconds(600);
constexpr std::size_t gigabyte = 1000 * 1000 * 1000;
constexpr long kib = 1024;

// The program's own memory is about 1 MiB whatever its input; a line held whole would
// need a gigabyte here.
constexpr long memory_bound_kib = 8 * kib;

struct measured_run {
    run_result result;
    long peak_memory_kib = -1;
};

std::string report_file() { return ::testing::TempDir() + "greatest_peak_memory"; }

long read_peak_memory() {
    long kib_used = -1;
    std::ifstream(report_file()) >> kib_used;
    return kib_used;
}

measured_run run(std::string input) {
    run_options options;
    options.input = std::move(input);
    options.arguments = {report_file(), program};
    measured_run run{harness::run_program(peak_memory, options, hang_limit)};
    run.peak_memory_kib = read_peak_memory();
    return run;
}

std::string contents_of(std::FILE* file) {
    std::string text;
    std::rewind(file);
    char block[4096];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) text.append(block, got);
    return text;
}

// Input that is made as it is written, so that a gigabyte never sits in this process:
// `head`, then `body` repeated to `body_bytes` (or until the program stops reading), then
// `tail`. With `interrupt_after` set, a SIGINT goes to the program once that many bytes of
// the body are written, and the writing goes on until the program has stopped reading.
struct streamed_input {
    std::string head;
    std::string body;
    std::size_t body_bytes = 0;
    std::string tail;
    std::size_t interrupt_after = 0;
};

// Writes all of `bytes`, or stops when the program has closed its end (SIGPIPE is
// ignored meanwhile, see run_streamed).
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

measured_run run_streamed(const streamed_input& input) {
    measured_run run;
    harness::pipe_ends in;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::tmpfile(), std::fclose);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> err(std::tmpfile(), std::fclose);
    if (!harness::make_pipe(in) || !out || !err) {
        run.result.setup_error = "no pipe or temporary file";
        return run;
    }
    const harness::argument_vector argv(peak_memory, {report_file(), program});
    const pid_t pid = harness::spawn(peak_memory, argv, in.read.get(), fileno(out.get()), fileno(err.get()),
                                     harness::pipe_signal::default_action);
    in.read.reset();
    struct sigpipe_ignored {
        void (*previous)(int) = std::signal(SIGPIPE, SIG_IGN);
        ~sigpipe_ignored() { std::signal(SIGPIPE, previous); }
    } const while_writing;

    // The body in blocks of about a megabyte, each a whole number of repetitions.
    std::string block;
    while (block.size() < 1024 * 1024) block += input.body;
    const std::size_t body_bytes = (input.body_bytes + input.body.size() - 1) / input.body.size() * input.body.size();
    const bool endless = input.interrupt_after > 0;
    bool open = write_all(in.write.get(), input.head);
    bool interrupted = false;
    for (std::size_t written = 0; open && (written < body_bytes || endless);) {
        if (endless && written >= input.interrupt_after && !interrupted) {
            ::kill(pid, SIGINT);
            interrupted = true;
        }
        const std::size_t size = endless ? block.size() : std::min(block.size(), body_bytes - written);
        open = write_all(in.write.get(), std::string_view(block).substr(0, size));
        written += size;
    }
    if (open) write_all(in.write.get(), input.tail);
    in.write.reset();

    harness::collect_exit(pid, std::chrono::steady_clock::now() + hang_limit, run.result);
    run.result.out = contents_of(out.get());
    run.result.err = contents_of(err.get());
    run.peak_memory_kib = read_peak_memory();
    return run;
}

const std::string ideographic_space = "\xE3\x80\x80";
const std::string arabic_indic_142857 = "\xD9\xA1\xD9\xA4\xD9\xA2\xD9\xA8\xD9\xA5\xD9\xA7";
const std::string fraction_result = result_line("First", "0.14285714285714285");
const std::string rest_of_cycle = second_prompt + third_prompt + separator;
const std::string after_first_entry = "\n-1\n-2\nn\n";

struct big_entry_case {
    std::string name;
    streamed_input input;
    int expected_status;
    std::string expected_out;  // after the heading and first prompt
};

const std::vector<big_entry_case> big_entries = {
    {"digits", {"0.", "142857", gigabyte, after_first_entry}, status::closed,
     rest_of_cycle + fraction_result + answer_prompt + closing},
    {"arabic_indic_digits", {"0.", arabic_indic_142857, gigabyte, after_first_entry}, status::closed,
     rest_of_cycle + fraction_result + answer_prompt + closing},
    {"digits_with_underscores", {"0.", "142_857_", gigabyte, "142" + after_first_entry}, status::closed,
     rest_of_cycle + fraction_result + answer_prompt + closing},
    {"white_space_before_a_number", {"", " \t", gigabyte, "5" + after_first_entry}, status::closed,
     rest_of_cycle + result_line("First", "5.0") + answer_prompt + closing},
    {"wide_white_space_after_a_number", {"5", ideographic_space, gigabyte, after_first_entry}, status::closed,
     rest_of_cycle + result_line("First", "5.0") + answer_prompt + closing},
    {"only_white_space", {"", " \t", gigabyte, after_first_entry}, status::not_a_number, ""},
};

using greatest::PrintTo;

class big_entry : public ::testing::TestWithParam<big_entry_case> {};

TEST_P(big_entry, is_read_in_constant_memory) {
    const big_entry_case& c = GetParam();
    const auto [result, peak_memory_kib] = run_streamed(c.input);
    ASSERT_TRUE(result.exited) << harness::describe(result);
    EXPECT_EQ(result.exit_status, c.expected_status) << harness::describe(result);
    if (c.expected_status == 0) {
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, heading + first_prompt + c.expected_out) << harness::describe(result);
    } else {
        // Only white space: rejected at its end, and reported with its full length.
        EXPECT_EQ(result.out, heading + first_prompt);
        EXPECT_NE(result.err.find(" of " + std::to_string(c.input.head.size() + c.input.body_bytes) + " bytes)"),
                  std::string::npos)
            << result.err;
    }
    EXPECT_LT(peak_memory_kib, memory_bound_kib) << "peak " << peak_memory_kib << " KiB";
    RecordProperty("peak_memory_kib", std::to_string(peak_memory_kib));
}

INSTANTIATE_TEST_SUITE_P(entries, big_entry, ::testing::ValuesIn(big_entries), case_name);

// Digits that never end: the program reads them in constant memory until Ctrl+C.
TEST(endless_input, a_digit_line_runs_until_an_interrupt) {
    const auto [result, peak_memory_kib] = run_streamed({"1", "0123456789", 0, "", 300 * 1000 * 1000});
    ASSERT_TRUE(result.exited) << harness::describe(result);
    EXPECT_EQ(result.exit_status, status::interrupted) << harness::describe(result);
    EXPECT_EQ(result.err, interrupted_report);
    EXPECT_EQ(result.out, heading + first_prompt);
    EXPECT_LT(peak_memory_kib, memory_bound_kib) << "peak " << peak_memory_kib << " KiB";
    RecordProperty("peak_memory_kib", std::to_string(peak_memory_kib));
}

// NUL bytes for ever: no number can come of them, which the first byte already shows.
TEST(endless_input, nul_bytes_end_at_once_as_not_a_number) {
    const std::string zero_device = "/dev/zero";
    ASSERT_EQ(::access(zero_device.c_str(), R_OK), 0);
    measured_run run;
    {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::tmpfile(), std::fclose);
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> err(std::tmpfile(), std::fclose);
        const harness::unique_fd zeros(::open(zero_device.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(out && err && zeros.get() >= 0);
        const harness::argument_vector argv(peak_memory, {report_file(), program});
        const pid_t pid = harness::spawn(peak_memory, argv, zeros.get(), fileno(out.get()), fileno(err.get()),
                                         harness::pipe_signal::default_action);
        harness::collect_exit(pid, std::chrono::steady_clock::now() + std::chrono::seconds(60), run.result);
        run.result.out = contents_of(out.get());
        run.result.err = contents_of(err.get());
        run.peak_memory_kib = read_peak_memory();
    }
    const run_result& result = run.result;
    ASSERT_TRUE(result.exited) << harness::describe(result);
    EXPECT_EQ(result.exit_status, status::not_a_number) << harness::describe(result);
    EXPECT_EQ(result.out, heading + first_prompt);
    std::string nul_bytes;
    for (int i = 0; i < 64; ++i) nul_bytes += "\\x00";
    EXPECT_EQ(result.err, not_a_number_report("\"" + nul_bytes + "\" (first 64 of more than 131072 bytes)"));
    EXPECT_LT(run.peak_memory_kib, memory_bound_kib);
}

std::string cycles_input(std::size_t cycles) {
    std::string input = repeated("1\n2.5\n-3\ny\n", cycles - 1);
    return input + "1\n2.5\n-3\nn\n";
}

TEST(many_cycles, memory_stays_flat) {
    const measured_run thousand = run(cycles_input(1000));
    const measured_run million_run = run(cycles_input(1'000'000));
    for (const measured_run* measured : {&thousand, &million_run}) {
        ASSERT_TRUE(measured->result.exited) << harness::describe(measured->result);
        EXPECT_EQ(measured->result.exit_status, status::closed) << harness::describe(measured->result);
        EXPECT_EQ(measured->result.err, "");
        EXPECT_GT(measured->peak_memory_kib, 0);
    }
    const run_result& million = million_run.result;
    const std::string one_cycle = cycle("Second", "2.5");
    EXPECT_EQ(million.out.size(), 1'000'000 * one_cycle.size() + closing.size());
    EXPECT_EQ(million.out.substr(million.out.size() - one_cycle.size() - closing.size()), one_cycle + closing);
    // A byte kept per cycle would show as a megabyte here.
    EXPECT_LT(million_run.peak_memory_kib, thousand.peak_memory_kib + 1024)
        << "1,000 cycles: " << thousand.peak_memory_kib << " KiB, 1,000,000 cycles: " << million_run.peak_memory_kib
        << " KiB";
}

}  // namespace
}  // namespace greatest
