// The built program ended from outside while it waits or works: SIGINT whatever the state
// of its input and output, an address-space limit, a file-size limit. Each ending must be
// orderly: the status and the report that say why, and standard output exactly the dialog
// up to that point. Never a success that was none, never a death by a signal or an abort.
//
// Time appears only as generous bounds on "it ended"; how soon an interrupt takes effect
// shows in what was written, not in a clock.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "bytes.hpp"
#include "case_names.hpp"
#include "expected_texts.hpp"
#include "process_runner.hpp"

namespace greatest {
namespace {

using harness::run_options;
using harness::run_result;
using harness::stdout_target;
using harness::unique_fd;
using clock_type = std::chrono::steady_clock;
using namespace expected;

constexpr const char* program = GREATEST_PROGRAM;
// For the address-space limit: the sanitizers reserve terabytes of address space.
constexpr const char* unsanitized_program = GREATEST_UNSANITIZED_PROGRAM;

using greatest::PrintTo;

// Long enough for a sanitized build on a busy machine; only a broken program waits it out.
constexpr auto patience = std::chrono::seconds(20);

// Whether `text` is a prefix of `unit` repeated for ever.
bool is_prefix_of_repeats(std::string_view text, std::string_view unit) {
    for (std::size_t at = 0; at < text.size(); at += unit.size()) {
        const std::string_view piece = text.substr(at, unit.size());
        if (unit.substr(0, piece.size()) != piece) return false;
    }
    return true;
}

// A file holding `bytes`, deleted when closed; its descriptor is at the start.
std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_holding(std::string_view bytes) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), std::fclose);
    if (file && (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() ||
                 std::fflush(file.get()) != 0 || ::lseek(fileno(file.get()), 0, SEEK_SET) != 0)) {
        file.reset();
    }
    return file;
}

// Where the program's standard input comes from.
struct input_source {
    std::string file_bytes;    // a file holding these bytes ...
    std::string endless_unit;  // ... or, when not empty, a pipe fed this text over and over
    bool unit_once = false;    // ... or only once, the pipe then left open
};

// Where its standard output goes: a pipe the test reads as the output comes, or one it
// never reads, so that the program's writes block once the pipe is full.
enum class output_reader { reads, never_reads };

// What a parent may hand the program beyond its streams.
struct program_setting {
    harness::inherited_signals signals = harness::inherited_signals::as_a_shell_leaves_them;
    int output_pipe_size = 0;  // F_SETPIPE_SZ on the output pipe, bytes; 0: the system's
};

// The program running with its streams held by the test, to be interrupted at a chosen
// moment: standard error is read throughout, standard output as `reader` says.
class running_program {
public:
    running_program(const input_source& input, output_reader reader, const program_setting& setting = {})
        : reader_(reader), endless_(input.endless_unit), unit_once_(input.unit_once) {
        harness::pipe_ends in;
        harness::pipe_ends out;
        harness::pipe_ends err;
        auto file = file_holding(input.file_bytes);
        if (!harness::make_pipe(out) || !harness::make_pipe(err) || (!endless_.empty() && !harness::make_pipe(in)) ||
            (endless_.empty() && !file)) {
            setup_error_ = "pipe or file failed";
            return;
        }
        if (setting.output_pipe_size > 0 && ::fcntl(out.write.get(), F_SETPIPE_SZ, setting.output_pipe_size) < 0) {
            setup_error_ = "F_SETPIPE_SZ failed";
            return;
        }
        const int child_in = endless_.empty() ? fileno(file.get()) : in.read.get();
        const harness::argument_vector argv(program, {});
        pid_ = harness::spawn(program, argv, child_in, out.write.get(), err.write.get(),
                              harness::pipe_signal::default_action, {}, setting.signals);
        if (pid_ < 0) {
            setup_error_ = "fork failed";
            return;
        }
        input_ = std::move(in.write);
        output_ = std::move(out.read);
        error_ = std::move(err.read);
        if (input_.get() >= 0) ::fcntl(input_.get(), F_SETFL, O_NONBLOCK);
    }

    ~running_program() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }

    running_program(const running_program&) = delete;
    running_program& operator=(const running_program&) = delete;

    const std::string& setup_error() const { return setup_error_; }
    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

    // Feeds and reads until `done` holds (true) or the patience runs out (false).
    bool run_until(const std::function<bool(const running_program&)>& done) {
        const auto deadline = clock_type::now() + patience;
        while (!done(*this)) {
            if (clock_type::now() >= deadline || !pump(deadline)) return false;
        }
        return true;
    }

    // Waits for a while, feeding and reading as the program goes.
    void run_for(std::chrono::milliseconds time) {
        const auto until = clock_type::now() + time;
        while (clock_type::now() < until && pump(until)) {
        }
    }

    // Waits until more than `bytes` of the program's output wait in the pipe (with
    // `never_reads`).
    bool run_until_pipe_holds_more_than(std::size_t bytes) {
        const auto deadline = clock_type::now() + patience;
        while (bytes_in_output_pipe() <= bytes) {
            if (clock_type::now() >= deadline) return false;
            run_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    void interrupt() const { ::kill(pid_, SIGINT); }

    // The writer of the program's input ends: its pipe is closed.
    void close_input() { input_.reset(); }

    // Whether the program has closed standard error, as it does when it ends.
    bool ended() const { return error_.get() < 0; }

    // A reader that stopped reading comes back.
    void start_reading() { reader_ = output_reader::reads; }

    // Reads standard error to its end and collects the exit; with `never_reads`, takes what
    // the program left in the pipe after it ended.
    ::testing::AssertionResult finish(run_result& result) {
        const auto deadline = clock_type::now() + patience;
        while (error_.get() >= 0 || (reader_ == output_reader::reads && output_.get() >= 0)) {
            if (clock_type::now() >= deadline || !pump(deadline)) {
                return ::testing::AssertionFailure() << "the program did not end within " << patience.count()
                                                     << " s of the interrupt; stderr: " << escaped_lines(err_);
            }
        }
        input_.reset();
        harness::collect_exit(pid_, deadline, result);
        ended_ = true;
        if (reader_ == output_reader::never_reads) {
            ::fcntl(output_.get(), F_SETFL, O_NONBLOCK);
            while (take(output_, out_)) {
            }
        }
        result.out = out_;
        result.err = err_;
        if (result.timed_out) return ::testing::AssertionFailure() << "the program did not end";
        return ::testing::AssertionSuccess();
    }

private:
    std::size_t bytes_in_output_pipe() const {
        int waiting = 0;
        return ::ioctl(output_.get(), FIONREAD, &waiting) == 0 ? static_cast<std::size_t>(waiting) : 0;
    }

    // One round of feeding and reading; false when nothing is left to wait for.
    bool pump(clock_type::time_point deadline) {
        const bool read_output = reader_ == output_reader::reads;
        pollfd watched[3] = {
            {unit_once_ && fed_ ? -1 : input_.get(), POLLOUT, 0},
            {read_output ? output_.get() : -1, POLLIN, 0},
            {error_.get(), POLLIN, 0},
        };
        if (watched[0].fd < 0 && watched[1].fd < 0 && watched[2].fd < 0) return false;
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now()).count();
        if (::poll(watched, 3, static_cast<int>(std::max<long long>(wait, 0)) + 1) < 0) return errno == EINTR;
        if (watched[0].revents != 0) feed();
        if (watched[1].revents != 0) take(output_, out_);
        if (watched[2].revents != 0) take(error_, err_);
        return true;
    }

    void feed() {
        std::string block = endless_;
        while (!unit_once_ && block.size() < 16 * 1024) block += endless_;
        fed_ = true;
        if (harness::write_without_sigpipe(input_.get(), block.data(), block.size()) < 0 && errno != EAGAIN) {
            input_.reset();  // the program has gone
        }
    }

    // Takes what `from` has; false at its end or when nothing is there.
    static bool take(unique_fd& from, std::string& into) {
        char block[64 * 1024];
        const ssize_t got = ::read(from.get(), block, sizeof block);
        if (got > 0) {
            into.append(block, static_cast<std::size_t>(got));
            return true;
        }
        if (got == 0 || (errno != EINTR && errno != EAGAIN)) from.reset();
        return false;
    }

    output_reader reader_;
    std::string endless_;
    bool unit_once_;
    bool fed_ = false;
    std::string setup_error_;
    pid_t pid_ = -1;
    bool ended_ = false;
    unique_fd input_;
    unique_fd output_;
    unique_fd error_;
    std::string out_;
    std::string err_;
};

bool shows_output(const running_program& p, std::size_t bytes) { return p.out().size() >= bytes; }

// Sends SIGINT (and then, with `input_ends_too`, closes the program's input) and waits for
// the end, which must be status 130 with its report; call it inside
// ASSERT_NO_FATAL_FAILURE.
void interrupt_and_expect_interrupted_ending(running_program& p, run_result& result, bool input_ends_too = false) {
    p.interrupt();
    if (input_ends_too) p.close_input();
    ASSERT_TRUE(p.finish(result));
    ASSERT_TRUE(result.exited) << harness::describe(result);
    EXPECT_EQ(result.exit_status, status::interrupted) << harness::describe(result);
    EXPECT_EQ(result.err, interrupted_report);
}

// ---------------------------------------------------------------------------------------
// SIGINT while input is always ready: every read returns at once, and a signal that only a
// waiting read let through would never arrive.

const std::string cycle_of_1_2_5_3 = cycle("Second", "2.5");
const std::string cycle_of_ones = cycle("Third", "1.0");

struct ready_input_case {
    std::string name;
    std::function<input_source()> make_input;
    std::string repeated_output;  // the output is a prefix of this unit repeated
};

const std::vector<ready_input_case> ready_input_cases = {
    // Three million cycles, and no "n": run to the end, it ends with status 2.
    {"file_of_millions_of_cycles", [] { return input_source{repeated("1\n2.5\n-3\ny\n", 3'000'000), ""}; },
     cycle_of_1_2_5_3},
    // A producer that never stops, as `yes 1`: the answer "1" always starts another cycle.
    {"producer_that_never_stops", [] { return input_source{"", "1\n"}; }, cycle_of_ones},
};

class ready_input_interrupt : public ::testing::TestWithParam<ready_input_case> {};

TEST_P(ready_input_interrupt, ends_with_status_130_and_the_output_so_far) {
    const ready_input_case& c = GetParam();
    running_program p(c.make_input(), output_reader::reads);
    ASSERT_EQ(p.setup_error(), "");
    // Well into the dialog, thousands of cycles in.
    ASSERT_TRUE(p.run_until([](const running_program& q) { return shows_output(q, 1 << 20); }))
        << "the dialog never got going; stderr: " << escaped_lines(p.err());
    run_result result;
    ASSERT_NO_FATAL_FAILURE(interrupt_and_expect_interrupted_ending(p, result));
    EXPECT_TRUE(is_prefix_of_repeats(result.out, c.repeated_output))
        << "the output is not the dialog so far; its last bytes: "
        << escaped_lines(std::string_view(result.out).substr(result.out.size() - std::min<std::size_t>(result.out.size(), 600)));
}

INSTANTIATE_TEST_SUITE_P(inputs, ready_input_interrupt, ::testing::ValuesIn(ready_input_cases), case_name);

// SIGINT while an entry of digits that never ends is read and valued, from a pipe that is
// always ready: it takes effect between two pieces of the line, so the Second prompt never
// comes, though everything read so far is a number.
TEST(long_work_interrupt, ends_before_the_next_prompt) {
    running_program p(input_source{"", std::string(4096, '1')}, output_reader::reads);
    ASSERT_EQ(p.setup_error(), "");
    const std::string at_first = heading + first_prompt;
    ASSERT_TRUE(p.run_until([&](const running_program& q) { return q.out() == at_first; }))
        << "the first prompt never came; got: " << escaped_lines(p.out());
    run_result result;
    ASSERT_NO_FATAL_FAILURE(interrupt_and_expect_interrupted_ending(p, result));
    EXPECT_EQ(result.out, at_first);
}

// SIGINT that ends the writer of the program's input too, as one Ctrl+C ends every program
// of a pipeline (`producer | greatest`): the pipe closes as the interrupt comes, and the
// ending is the interrupt's, not an unfinished dialog's (status 2).
TEST(pipeline_interrupt, the_end_of_input_it_brings_is_the_interrupt_s) {
    running_program p(input_source{"", "1\n", true}, output_reader::reads);
    ASSERT_EQ(p.setup_error(), "");
    const std::string at_second = heading + first_prompt + second_prompt;
    ASSERT_TRUE(p.run_until([&](const running_program& q) { return q.out() == at_second; }))
        << "the second prompt never came; got: " << escaped_lines(p.out());
    run_result result;
    ASSERT_NO_FATAL_FAILURE(interrupt_and_expect_interrupted_ending(p, result, true));
    EXPECT_EQ(result.out, at_second);
}

// SIGINT while standard output is a pipe nobody reads, so the program's write blocks. All
// input was read in one go before: no read is left to notice the interrupt. What the pipe
// took stays, the rest is dropped, and the status is still 130: in the middle of the
// dialog, and in the final flush, after the answer "n", with the closing line in the output
// buffer (a closing line not handed over is no success).
struct blocked_write_case {
    std::string name;
    std::size_t cycles;
    int pipe_size;  // 0: the system's own
};

class blocked_write_interrupt : public ::testing::TestWithParam<blocked_write_case> {};

TEST_P(blocked_write_interrupt, ends_with_status_130_and_keeps_what_the_pipe_took) {
    const blocked_write_case& c = GetParam();
    running_program p(input_source{repeated("1\n2.5\n-3\ny\n", c.cycles - 1) + "1\n2.5\n-3\nn\n", ""},
                      output_reader::never_reads, {.output_pipe_size = c.pipe_size});
    ASSERT_EQ(p.setup_error(), "");
    // Past the first prompt: the cycles' writes (or the final flush) have begun, and they
    // outgrow the pipe.
    ASSERT_TRUE(p.run_until_pipe_holds_more_than((heading + first_prompt).size()))
        << "no output after the first prompt; stderr: " << escaped_lines(p.err());
    run_result result;
    ASSERT_NO_FATAL_FAILURE(interrupt_and_expect_interrupted_ending(p, result));
    const std::string whole_dialog = repeated(cycle_of_1_2_5_3, c.cycles) + closing;
    EXPECT_GT(result.out.size(), 0u);
    EXPECT_LT(result.out.size(), whole_dialog.size());
    EXPECT_EQ(whole_dialog.compare(0, result.out.size(), result.out), 0) << "the output is not the dialog so far";
}

INSTANTIATE_TEST_SUITE_P(writes, blocked_write_interrupt,
                         ::testing::Values(blocked_write_case{"in_the_dialog", 12000, 0},  // 2.4 MB, past a pipe of 1 MiB
                                           blocked_write_case{"in_the_final_flush", 41, 4096}),  // 11 KB
                         case_name);

// After the first SIGINT the program ends within about a second whatever follows. Here its
// output is a pipe nobody reads, so it ends only by giving up the blocked write on a tick of
// its own timer, which neither more interrupts nor a parent's signal settings may stop.
struct stalled_interrupt_case {
    std::string name;
    harness::inherited_signals signals;
    bool interrupts_keep_coming;  // as from a Ctrl+C held down: 25 a second until it ends
};

const std::vector<stalled_interrupt_case> stalled_interrupt_cases = {
    {"one_interrupt", harness::inherited_signals::as_a_shell_leaves_them, false},
    {"interrupts_held_down", harness::inherited_signals::as_a_shell_leaves_them, true},
    // A parent that takes its timers through sigwait hands on a blocked SIGALRM.
    {"alarm_blocked_by_the_parent", harness::inherited_signals::alarm_blocked, false},
    {"interrupt_and_alarm_blocked_by_the_parent", harness::inherited_signals::interrupt_and_alarm_blocked, false},
    {"alarm_ignored_by_the_parent", harness::inherited_signals::alarm_ignored, true},
};

class stalled_interrupt : public ::testing::TestWithParam<stalled_interrupt_case> {};

TEST_P(stalled_interrupt, ends_with_status_130_while_output_is_blocked) {
    const stalled_interrupt_case& c = GetParam();
    running_program p(input_source{"", "1\n"}, output_reader::never_reads, {c.signals});
    ASSERT_EQ(p.setup_error(), "");
    p.run_for(std::chrono::milliseconds(300));  // time to fill the pipe
    p.interrupt();
    if (c.interrupts_keep_coming) {
        // Each interrupt must leave the tick alone: re-armed by every one, it would not come
        // for as long as they do.
        const auto until = clock_type::now() + patience;
        while (!p.ended() && clock_type::now() < until) {
            p.run_for(std::chrono::milliseconds(40));
            p.interrupt();
        }
        ASSERT_TRUE(p.ended()) << "the program was still running after " << patience.count()
                               << " s of interrupts";
    }
    run_result result;
    ASSERT_TRUE(p.finish(result));
    ASSERT_TRUE(result.exited) << harness::describe(result);
    EXPECT_EQ(result.exit_status, status::interrupted) << harness::describe(result);
    EXPECT_EQ(result.err, interrupted_report);
    EXPECT_TRUE(is_prefix_of_repeats(result.out, cycle_of_ones));
}

INSTANTIATE_TEST_SUITE_P(settings, stalled_interrupt, ::testing::ValuesIn(stalled_interrupt_cases), case_name);

// The closing line is on standard output exactly when the status is 0. A SIGINT that comes
// while the last flush waits on a reader who then takes everything stopped nothing: the
// dialog closed. (A reader who never comes back: the status is 130, see above.)
TEST(final_flush_interrupt, a_reader_who_comes_back_gets_the_closed_dialog) {
    constexpr std::size_t cycles = 100;  // some 28 KB of output, all of it in the last flush
    running_program p(input_source{repeated("1\n2.5\n-3\ny\n", cycles - 1) + "1\n2.5\n-3\nn\n", ""},
                      output_reader::never_reads, {.output_pipe_size = 4096});
    ASSERT_EQ(p.setup_error(), "");
    p.run_for(std::chrono::milliseconds(300));  // the pipe full, the flush waiting
    p.interrupt();
    p.run_for(std::chrono::milliseconds(300));
    p.start_reading();
    run_result result;
    ASSERT_TRUE(p.finish(result));
    ASSERT_TRUE(result.exited) << harness::describe(result);
    EXPECT_EQ(result.exit_status, status::closed) << harness::describe(result);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, repeated(cycle_of_1_2_5_3, cycles) + closing);
}

// Standard output and standard error on one terminal whose other side nobody reads: the
// report cannot get through either, and the program still ends, with the interrupt's status.
TEST(stalled_terminal_interrupt, ends_with_status_130) {
    const unique_fd terminal(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (terminal.get() < 0 || ::grantpt(terminal.get()) != 0 || ::unlockpt(terminal.get()) != 0) {
        GTEST_SKIP() << "no pseudo-terminal available";
    }
    const unique_fd screen(::open(::ptsname(terminal.get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_GE(screen.get(), 0);
    auto input = file_holding(repeated("1\n2.5\n-3\ny\n", 3000));
    ASSERT_TRUE(input);
    const harness::argument_vector argv(program, {});
    const pid_t pid = harness::spawn(program, argv, fileno(input.get()), screen.get(), screen.get(),
                                     harness::pipe_signal::default_action);
    ASSERT_GT(pid, 0);
    ::poll(nullptr, 0, 300);  // time to fill the terminal's buffer
    ::kill(pid, SIGINT);
    run_result result;
    harness::collect_exit(pid, clock_type::now() + patience, result);
    ASSERT_FALSE(result.timed_out) << "the program did not end within " << patience.count() << " s";
    ASSERT_TRUE(result.exited) << harness::describe(result);
    EXPECT_EQ(result.exit_status, status::interrupted);
}

// ---------------------------------------------------------------------------------------
// Limits set by the system: memory, file size.

// An address-space limit that a line of 100 MB cannot fit in while it is held whole. Read
// in constant memory, the line is a number and the dialog closes normally; either ending
// is orderly, and the output is exactly the dialog up to where it ended.
struct memory_limit_case {
    std::string name;
    std::size_t cycles_before;  // buffered output waiting when memory runs out
};

class memory_limit : public ::testing::TestWithParam<memory_limit_case> {};

TEST_P(memory_limit, ends_in_order_with_the_dialog_up_to_the_prompt) {
    const memory_limit_case& c = GetParam();
    run_options options;
    options.input = repeated("1\n2.5\n-3\ny\n", c.cycles_before) + std::string(100'000'000, '7') + "\n2\n3\nn\n";
    options.address_space_limit = 64ul << 20;
    const run_result result = harness::run_program(unsanitized_program, options);
    ASSERT_TRUE(result.exited) << harness::describe(result);
    const std::string up_to_the_line = repeated(cycle_of_1_2_5_3, c.cycles_before) + heading + first_prompt;
    if (result.exit_status == 0) {
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, up_to_the_line + second_prompt + third_prompt + separator +
                                  result_line("First", "inf") + answer_prompt + closing);
        return;
    }
    EXPECT_EQ(result.exit_status, status::out_of_memory) << harness::describe(result);
    EXPECT_EQ(result.err, out_of_memory_report);
    EXPECT_EQ(result.out, up_to_the_line) << "got " << result.out.size() << " bytes, expected "
                                          << up_to_the_line.size();
}

INSTANTIATE_TEST_SUITE_P(lines, memory_limit,
                         ::testing::Values(memory_limit_case{"huge_line_first", 0},
                                           memory_limit_case{"huge_line_after_many_cycles", 100}),
                         case_name);

// A file-size limit on standard output: the write that crosses it fails (EFBIG) instead
// of the program dying of SIGXFSZ; everything up to the limit is in the file.
TEST(file_size_limit, ends_with_status_3_and_the_file_full_to_the_limit) {
    constexpr std::size_t limit = 1024;
    run_options options;
    options.input = repeated("1\n2.5\n-3\ny\n", 100) + "1\n2.5\n-3\nn\n";
    options.output = stdout_target::file;
    options.file_size_limit = limit;
    const run_result result = harness::run_program(program, options);
    ASSERT_TRUE(result.exited) << harness::describe(result);
    EXPECT_EQ(result.exit_status, status::io_failed) << harness::describe(result);
    EXPECT_EQ(result.err, write_failed_report);
    EXPECT_EQ(result.out, repeated(cycle_of_1_2_5_3, 101).substr(0, limit));
}

}  // namespace
}  // namespace greatest
