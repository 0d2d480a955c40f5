// Inputs far larger than anyone types, run through a build of the program without the
// sanitizers (their shadow memory would be measured instead of the program's): entries of
// 200 MB and a million cycles. The program must finish them, right, and in memory not far
// above one line's own size, the same for a million cycles as for a thousand. Time is
// measured elsewhere (docs/robustness.md); the generous limit here only catches a hang.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

#include "dialog_texts.hpp"
#include "process_runner.hpp"

namespace greatest {
namespace {

using harness::run_options;
using harness::run_result;
using namespace expected;

constexpr const char* program = GREATEST_UNSANITIZED_PROGRAM;
constexpr const char* peak_memory = PEAK_MEMORY_PROGRAM;
constexpr auto hang_limit = std::chrono::seconds(600);
constexpr std::size_t line_bytes = 200 * 1000 * 1000;
constexpr long kib = 1024;

struct measured_run {
    run_result result;
    long peak_memory_kib = -1;
};

measured_run run(std::string input) {
    const std::string report = ::testing::TempDir() + "greatest_peak_memory";
    run_options options;
    options.input = std::move(input);
    options.arguments = {report, program};
    measured_run run{harness::run_program(peak_memory, options, hang_limit)};
    std::ifstream(report) >> run.peak_memory_kib;
    return run;
}

// `piece` repeated until the text has at least `size` bytes.
std::string repeated(std::string_view piece, std::size_t size) {
    std::string text;
    text.reserve(size + piece.size());
    while (text.size() < size) text += piece;
    return text;
}

// The entries are built only when their test runs, never when the tests are listed.
struct big_entry {
    std::string name;
    std::string (*make_entry)();
    int expected_status;
    std::string expected_out;  // after the heading and first prompt
};

const std::string ideographic_space = "\xE3\x80\x80";
const std::string fraction_result = "The First number ('0.14285714285714285') is the greatest\n";
const std::string rest_of_cycle = second_prompt + third_prompt + separator;

const std::vector<big_entry> big_entries = {
    {"Digits", [] { return "0." + repeated("142857", line_bytes); }, 0,
     rest_of_cycle + fraction_result + answer_prompt + closing},
    {"DigitsWithUnderscores", [] { return "0." + repeated("142_857_", line_bytes) + "142"; }, 0,
     rest_of_cycle + fraction_result + answer_prompt + closing},
    {"WhiteSpace", [] { return repeated(" \t", line_bytes); }, 1, ""},
    {"WideWhiteSpaceAroundANumber",
     [] { return repeated(ideographic_space, line_bytes / 2) + "5" + repeated(ideographic_space, line_bytes / 2); }, 0,
     rest_of_cycle + "The First number ('5.0') is the greatest\n" + answer_prompt + closing},
};

class BigEntryTest : public ::testing::TestWithParam<big_entry> {};

TEST_P(BigEntryTest, IsHandledInMemoryNearItsOwnSize) {
    const big_entry& c = GetParam();
    const std::string entry = c.make_entry();
    const auto [result, peak_memory_kib] = run(entry + "\n-1\n-2\nn\n");
    ASSERT_TRUE(result.exited) << harness::describe(result);
    EXPECT_EQ(result.exit_status, c.expected_status) << harness::describe(result);
    if (c.expected_status == 0) {
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, heading + first_prompt + c.expected_out) << harness::describe(result);
    } else {
        EXPECT_EQ(result.out, heading + first_prompt);
        EXPECT_NE(result.err.find(" of " + std::to_string(entry.size()) + " bytes)"), std::string::npos) << result.err;
    }
    // The line is read into one buffer that doubles as it grows; the bound allows for that
    // buffer and for a copy of the line, and no more.
    const long line_kib = static_cast<long>(entry.size()) / kib;
    EXPECT_LT(peak_memory_kib, 5 * line_kib / 2 + 16 * kib)
        << "peak " << peak_memory_kib / kib << " MiB for a line of " << line_kib / kib << " MiB";
    RecordProperty("peak_memory_mib", std::to_string(peak_memory_kib / kib));
}

INSTANTIATE_TEST_SUITE_P(Entries, BigEntryTest, ::testing::ValuesIn(big_entries),
                         [](const auto& test) { return test.param.name; });

std::string cycles_input(std::size_t cycles) {
    std::string input = repeated("1\n2.5\n-3\ny\n", (cycles - 1) * 11);
    return input + "1\n2.5\n-3\nn\n";
}

TEST(ManyCyclesTest, MemoryStaysFlat) {
    const measured_run thousand = run(cycles_input(1000));
    const measured_run million_run = run(cycles_input(1'000'000));
    for (const measured_run* measured : {&thousand, &million_run}) {
        ASSERT_TRUE(measured->result.exited) << harness::describe(measured->result);
        EXPECT_EQ(measured->result.exit_status, 0) << harness::describe(measured->result);
        EXPECT_EQ(measured->result.err, "");
        EXPECT_GT(measured->peak_memory_kib, 0);
    }
    const run_result& million = million_run.result;
    const std::string one_cycle = cycle("The Second number ('2.5') is the greatest");
    EXPECT_EQ(million.out.size(), 1'000'000 * one_cycle.size() + closing.size());
    EXPECT_EQ(million.out.substr(million.out.size() - one_cycle.size() - closing.size()), one_cycle + closing);
    // A byte kept per cycle would show as a megabyte here.
    EXPECT_LT(million_run.peak_memory_kib, thousand.peak_memory_kib + 1024)
        << "1,000 cycles: " << thousand.peak_memory_kib << " KiB, 1,000,000 cycles: " << million_run.peak_memory_kib
        << " KiB";
}

}  // namespace
}  // namespace greatest
