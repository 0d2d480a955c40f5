// Runs the built program as a child process, the way a shell or a script would: chosen
// bytes on standard input, standard output and standard error captured (or standard
// output pointed somewhere that fails), and the exit status. No shell is involved, so no
// quoting can change what the program sees.
#pragma once

#include <chrono>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bytes.hpp"

namespace greatest::harness {

// How standard input reaches the program: a file is read in full blocks, a pipe in
// whatever pieces the writer and the scheduler make (so a CR LF may be split between
// reads). The null device (/dev/null, NUL) gives no input at all, whatever `input` holds.
// On Windows, a message pipe is a named pipe in message mode, read in message mode: the
// input goes as an empty message, then as one message longer than any read. A directory
// (the current one) is there but cannot be read, and `closed` is no standard input at
// all; both ignore `input`.
enum class stdin_source { file, pipe, null_device, message_pipe, directory, closed };

inline void PrintTo(stdin_source source, std::ostream* out) {
    *out << (source == stdin_source::file           ? "file"
             : source == stdin_source::pipe         ? "pipe"
             : source == stdin_source::message_pipe ? "message pipe"
             : source == stdin_source::directory    ? "directory"
             : source == stdin_source::closed       ? "closed"
                                                    : "null device");
}

enum class stdout_target {
    captured,             // a pipe read by the test
    full_device,          // every write fails with ENOSPC (POSIX systems with /dev/full only)
    closed,               // no standard output at all
    pipe_without_reader,  // every write fails with EPIPE (and raises SIGPIPE)
    file,                 // a file, read back into `out` once the program has ended (POSIX only)
};

// The SIGPIPE disposition the program starts with. Set explicitly either way, so that
// what the test process happens to do with SIGPIPE never decides the outcome.
enum class pipe_signal { default_action, ignored };

struct run_options {
    std::string input;
    std::vector<std::string> arguments;  // after the program name
    stdin_source source = stdin_source::file;
    stdout_target output = stdout_target::captured;
    pipe_signal sigpipe = pipe_signal::default_action;
    // Standard output (captured) set to O_NONBLOCK, as a parent's event loop may leave it,
    // and a pipe of 4 KiB: writes meet a full pipe, and fail with EAGAIN (POSIX only).
    bool nonblocking_output = false;
    // Limits the program starts with (setrlimit, POSIX only; 0: none set).
    unsigned long address_space_limit = 0;  // RLIMIT_AS, bytes
    unsigned long file_size_limit = 0;      // RLIMIT_FSIZE, bytes
};

struct run_result {
    std::string setup_error;  // non-empty when the child could not be run at all
    bool timed_out = false;   // killed after the deadline
    bool exited = false;
    int exit_status = -1;  // when exited
    int signal = 0;        // when killed by a signal
    std::string out;
    std::string err;
};

inline run_result setup_failure(std::string what) {
    run_result result;
    result.setup_error = std::move(what);
    return result;
}

inline std::string describe(const run_result& result) {
    std::string text;
    if (!result.setup_error.empty()) return "could not run the program: " + result.setup_error;
    if (result.timed_out) text += "timed out and killed; ";
    if (result.exited) {
        text += "exit status " + std::to_string(result.exit_status);
    } else {
        text += "killed by signal " + std::to_string(result.signal);
    }
    const std::size_t shown_bytes = 2000;
    text += "\nstderr: " + escaped_lines(std::string_view(result.err).substr(0, shown_bytes));
    text += "\nstdout: " + escaped_lines(std::string_view(result.out).substr(0, shown_bytes));
    return text;
}

}  // namespace greatest::harness

#ifdef _WIN32
#include "process_runner_windows.hpp"
#else
#include "process_runner_posix.hpp"
#endif
