// The built program at a terminal, driven the way a person drives it: each line is typed
// only after its prompt has appeared on the screen, and Ctrl+C or a SIGINT ends it while it
// waits. This is what the output buffering must get right: a prompt the program has not
// flushed before waiting is a prompt the person never sees, and the test then stalls at
// that prompt and says so.
//
// The program's standard input and output are a pseudo-terminal (its controlling terminal,
// so the interrupt character reaches it); its standard error is a separate pipe, so that
// the screen and the report can be checked apart. Echo is off, so the screen holds only
// what the program wrote.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "bytes.hpp"
#include "case_names.hpp"
#include "expected_texts.hpp"
#include "process_runner.hpp"

namespace greatest {
namespace {

using harness::unique_fd;
using clock_type = std::chrono::steady_clock;

constexpr const char* program = GREATEST_PROGRAM;

using greatest::PrintTo;

// Long enough for a sanitized build on a busy machine; only a broken program waits it out.
constexpr auto patience = std::chrono::seconds(10);

enum class line_discipline {
    line_editing,  // the usual cooked terminal: Enter sends CR, the terminal hands over a line ending in LF
    raw,           // every byte as typed, CR not translated (ISIG kept, so Ctrl+C still interrupts)
};

class terminal_session {
public:
    explicit terminal_session(line_discipline discipline) {
        int master = -1;
        int slave = -1;
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
            no_terminal_ = true;
            return;
        }
        master_.reset(master);
        unique_fd slave_end(slave);
        ::fcntl(master, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave, F_SETFD, FD_CLOEXEC);

        termios settings{};
        ::tcgetattr(slave, &settings);
        settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
        settings.c_lflag |= ISIG;
        if (discipline == line_discipline::raw) {
            settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | IEXTEN);
            settings.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
            settings.c_cc[VMIN] = 1;
            settings.c_cc[VTIME] = 0;
        }
        ::tcsetattr(slave, TCSANOW, &settings);
        settings_ = settings;

        harness::pipe_ends error_pipe;
        if (!harness::make_pipe(error_pipe)) {
            setup_error_ = "pipe failed";
            return;
        }
        const harness::argument_vector argv(program, {});

        pid_ = ::fork();
        if (pid_ < 0) {
            setup_error_ = "fork failed";
            return;
        }
        if (pid_ == 0) {
            // A new session with the pseudo-terminal as its controlling terminal, so that
            // the terminal's interrupt character signals this process.
            ::setsid();
            ::ioctl(slave, TIOCSCTTY, 0);
            ::dup2(slave, STDIN_FILENO);
            ::dup2(slave, STDOUT_FILENO);
            ::dup2(error_pipe.write.get(), STDERR_FILENO);
            harness::reset_child_signals(harness::pipe_signal::default_action);
            ::execv(program, argv.pointers.data());
            ::_exit(127);
        }
        error_ = std::move(error_pipe.read);
    }

    ~terminal_session() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }

    terminal_session(const terminal_session&) = delete;
    terminal_session& operator=(const terminal_session&) = delete;

    bool no_terminal() const { return no_terminal_; }
    const std::string& setup_error() const { return setup_error_; }
    const std::string& screen() const { return screen_; }
    const std::string& error() const { return error_text_; }
    int exit_status() const { return exit_status_; }

    // The program's "\n" as it arrives on the screen (output post-processing may add CR).
    std::string as_shown(std::string_view text) const {
        const bool adds_cr = (settings_.c_oflag & OPOST) != 0 && (settings_.c_oflag & ONLCR) != 0;
        std::string shown;
        for (const char c : text) {
            if (c == '\n' && adds_cr) shown += '\r';
            shown += c;
        }
        return shown;
    }

    char interrupt_character() const { return static_cast<char>(settings_.c_cc[VINTR]); }
    char end_of_file_character() const { return static_cast<char>(settings_.c_cc[VEOF]); }

    // Reads the screen until `text` shows after what earlier waits found.
    ::testing::AssertionResult wait_for(std::string_view text) {
        const std::string expected = as_shown(text);
        const auto deadline = clock_type::now() + patience;
        for (;;) {
            if (const std::size_t at = screen_.find(expected, seen_); at != std::string::npos) {
                seen_ = at + expected.size();
                return ::testing::AssertionSuccess();
            }
            if (!read_some(deadline)) {
                return ::testing::AssertionFailure()
                       << "\"" << escaped_lines(expected) << "\" never appeared on the terminal (waited "
                       << patience.count() << " s); the screen after the last prompt found:\n"
                       << escaped_lines(std::string_view(screen_).substr(seen_)) << "\nstderr: " << escaped_lines(error_text_);
            }
        }
    }

    void type(std::string_view keys) {
        while (!keys.empty()) {
            const ssize_t put = ::write(master_.get(), keys.data(), keys.size());
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return;
            keys.remove_prefix(static_cast<std::size_t>(put));
        }
    }

    void send_signal(int signal_number) const { ::kill(pid_, signal_number); }

    // Reads the rest of the screen and of standard error, and waits for the program to end.
    ::testing::AssertionResult finish() {
        const auto deadline = clock_type::now() + patience;
        while (master_.get() >= 0 || error_.get() >= 0) {
            if (!read_some(deadline)) {
                return ::testing::AssertionFailure()
                       << "the program did not end within " << patience.count() << " s; screen:\n"
                       << escaped_lines(screen_) << "\nstderr: " << escaped_lines(error_text_);
            }
        }
        int status = 0;
        if (::waitpid(pid_, &status, 0) != pid_) return ::testing::AssertionFailure() << "waitpid failed";
        exited_ = true;
        if (!WIFEXITED(status)) {
            return ::testing::AssertionFailure() << "the program was killed by signal " << WTERMSIG(status)
                                                 << "; screen:\n" << escaped_lines(screen_);
        }
        exit_status_ = WEXITSTATUS(status);
        return ::testing::AssertionSuccess();
    }

private:
    // Waits for output on the terminal or on standard error and takes it in. False when
    // the deadline passed first. At the end of the program the terminal reports EIO (every
    // slave end closed) and the pipe end of file: each is then closed here.
    bool read_some(clock_type::time_point deadline) {
        const auto now = clock_type::now();
        if (now >= deadline) return false;
        pollfd watched[2] = {{master_.get(), POLLIN, 0}, {error_.get(), POLLIN, 0}};
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        const int ready = ::poll(watched, 2, static_cast<int>(wait) + 1);
        if (ready < 0 && errno != EINTR) return false;
        if (watched[0].revents != 0) take(master_, screen_);
        if (watched[1].revents != 0) take(error_, error_text_);
        return true;
    }

    static void take(unique_fd& from, std::string& into) {
        char block[4096];
        const ssize_t got = ::read(from.get(), block, sizeof block);
        if (got > 0) {
            into.append(block, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            from.reset();
        }
    }

    bool no_terminal_ = false;  // this system gives out no pseudo-terminals
    std::string setup_error_;
    unique_fd master_;
    unique_fd error_;
    termios settings_{};
    pid_t pid_ = -1;
    bool exited_ = false;
    int exit_status_ = -1;
    std::string screen_;
    std::string error_text_;
    std::size_t seen_ = 0;
};

using namespace expected;

// One typed line and the prompt that must be on the screen before it is typed.
struct keystrokes {
    std::string prompt;
    std::string keys;
};

// Types each line once its prompt shows.
::testing::AssertionResult converse(terminal_session& terminal, const std::vector<keystrokes>& lines) {
    for (const keystrokes& line : lines) {
        if (auto shown = terminal.wait_for(line.prompt); !shown) return shown;
        terminal.type(line.keys);
    }
    return ::testing::AssertionSuccess();
}

std::vector<keystrokes> one_cycle(std::string_view enter) {
    const std::string e(enter);
    return {{heading + first_prompt, "3" + e},
            {second_prompt, "7.5" + e},
            {third_prompt, "-2" + e},
            {answer_prompt, "n" + e}};
}

TEST(typing, a_person_completes_a_cycle) {
    terminal_session terminal(line_discipline::line_editing);
    if (terminal.no_terminal()) GTEST_SKIP() << "no pseudo-terminal available";
    ASSERT_EQ(terminal.setup_error(), "");
    ASSERT_TRUE(converse(terminal, one_cycle("\r")));
    ASSERT_TRUE(terminal.finish());
    EXPECT_EQ(terminal.exit_status(), status::closed);
    EXPECT_EQ(terminal.screen(),
              terminal.as_shown(cycle("Second", "7.5") + closing));
    EXPECT_EQ(terminal.error(), "");
}

// A terminal that hands over CR and LF as separate reads: the CR ends the line at once (or
// the next prompt never shows), and the LF that follows belongs to it (or the next entry is
// an empty line).
TEST(typing, cr_and_lf_in_separate_reads_end_one_line) {
    terminal_session terminal(line_discipline::raw);
    if (terminal.no_terminal()) GTEST_SKIP() << "no pseudo-terminal available";
    ASSERT_EQ(terminal.setup_error(), "");
    ASSERT_TRUE(converse(terminal, {{heading + first_prompt, "3\r"},
                                    {second_prompt, "\n7.5\r"},
                                    {third_prompt, "\n-2\r"},
                                    {answer_prompt, "\n\r"},
                                    {heading + first_prompt, "\n1\r"},
                                    {second_prompt, "\n2\r"},
                                    {third_prompt, "\n3\r"},
                                    {answer_prompt, "\nn\r"}}));
    ASSERT_TRUE(terminal.finish());
    EXPECT_EQ(terminal.exit_status(), status::closed) << "stderr: " << escaped_lines(terminal.error());
    EXPECT_EQ(terminal.screen(),
              terminal.as_shown(cycle("Second", "7.5") + cycle("Third", "3.0") + closing));
    EXPECT_EQ(terminal.error(), "");
}

TEST(typing, the_end_of_file_character_at_a_prompt_ends_the_input) {
    terminal_session terminal(line_discipline::line_editing);
    if (terminal.no_terminal()) GTEST_SKIP() << "no pseudo-terminal available";
    ASSERT_EQ(terminal.setup_error(), "");
    ASSERT_TRUE(converse(terminal, {{heading + first_prompt, "3\r"}}));
    ASSERT_TRUE(terminal.wait_for(second_prompt));
    terminal.type(std::string(1, terminal.end_of_file_character()));
    ASSERT_TRUE(terminal.finish());
    EXPECT_EQ(terminal.exit_status(), status::end_of_input);
    EXPECT_EQ(terminal.screen(), terminal.as_shown(heading + first_prompt + second_prompt));
    EXPECT_EQ(terminal.error(), end_of_input_report);
}

// Interrupts while the program waits at a prompt, at each of the four reads of a cycle:
// everything written so far stays on the screen, the report goes to standard error, and
// the status is 130.
enum class interruption { signal, interrupt_character };

struct interrupt_case {
    std::string name;
    std::vector<keystrokes> before;  // the lines typed before
    std::string waiting_at;          // the prompt it waits at when interrupted
    std::string typed_first;         // typed but not entered before the interrupt
    interruption how;
    std::string expected_screen;
};

const std::vector<interrupt_case> interrupt_cases = {
    {"signal_at_first_prompt", {}, heading + first_prompt, "", interruption::signal, heading + first_prompt},
    {"signal_at_second_prompt",
     {{heading + first_prompt, "3\r"}},
     second_prompt,
     "",
     interruption::signal,
     heading + first_prompt + second_prompt},
    {"signal_at_third_prompt",
     {{heading + first_prompt, "3\r"}, {second_prompt, "7.5\r"}},
     third_prompt,
     "",
     interruption::signal,
     heading + first_prompt + second_prompt + third_prompt},
    {"signal_at_answer_prompt",
     {{heading + first_prompt, "3\r"}, {second_prompt, "7.5\r"}, {third_prompt, "-2\r"}},
     answer_prompt,
     "",
     interruption::signal,
     cycle("Second", "7.5")},
    {"ctrl_c_at_first_prompt", {}, heading + first_prompt, "", interruption::interrupt_character,
     heading + first_prompt},
    {"ctrl_c_after_typing_at_second_prompt",
     {{heading + first_prompt, "3\r"}},
     second_prompt,
     "12",
     interruption::interrupt_character,
     heading + first_prompt + second_prompt},
    {"ctrl_c_at_answer_prompt",
     {{heading + first_prompt, "3\r"}, {second_prompt, "7.5\r"}, {third_prompt, "-2\r"}},
     answer_prompt,
     "",
     interruption::interrupt_character,
     cycle("Second", "7.5")},
    {"ctrl_c_in_second_cycle",
     {{heading + first_prompt, "1\r"}, {second_prompt, "2\r"}, {third_prompt, "3\r"}, {answer_prompt, "y\r"}},
     heading + first_prompt,
     "",
     interruption::interrupt_character,
     cycle("Third", "3.0") + heading + first_prompt},
};

class interrupt : public ::testing::TestWithParam<interrupt_case> {};

TEST_P(interrupt, ends_with_status_130_and_keeps_the_screen) {
    const interrupt_case& c = GetParam();
    terminal_session terminal(line_discipline::line_editing);
    if (terminal.no_terminal()) GTEST_SKIP() << "no pseudo-terminal available";
    ASSERT_EQ(terminal.setup_error(), "");
    ASSERT_TRUE(converse(terminal, c.before));
    ASSERT_TRUE(terminal.wait_for(c.waiting_at));
    terminal.type(c.typed_first);
    if (c.how == interruption::signal) {
        terminal.send_signal(SIGINT);
    } else {
        terminal.type(std::string(1, terminal.interrupt_character()));
    }
    ASSERT_TRUE(terminal.finish());
    EXPECT_EQ(terminal.exit_status(), status::interrupted);
    EXPECT_EQ(terminal.error(), interrupted_report);
    EXPECT_EQ(terminal.screen(), terminal.as_shown(c.expected_screen));
    EXPECT_EQ(terminal.screen().find(closing.substr(0, closing.size() - 1)), std::string::npos);  // its words
}

INSTANTIATE_TEST_SUITE_P(prompts, interrupt, ::testing::ValuesIn(interrupt_cases), case_name);

}  // namespace
}  // namespace greatest
