// Runs a program several times with standard input from a file and standard output to
// /dev/null or to a pipe that this program drains, and reports the median wall time, the
// largest peak resident memory of the runs and, for the pipe, the digest of the output of
// the last run (output_digest.hpp).
//
//   run_measured RUNS INPUT null|pipe|digest PROGRAM [ARGS...]
//
// prints: median_seconds=S min_seconds=S peak_rss_kib=K exit=E [bytes=N hash=H]

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "output_digest.hpp"

namespace {

enum class output_mode { null, pipe, digest };

struct run_result {
    double seconds;
    long peak_rss_kib;
    int exit_status;
    bench::output_digest digest;
};

// Exits with 125, apart from the 126 and 127 that a child returns when its setup or execv fails.
// Call it straight after the failing call, since perror reads errno.
[[noreturn]] void fail(const char* what) {
    std::perror(what);
    std::exit(125);
}

// Forks one child, drains its output if it is piped, then reaps it. `program` must end in a null
// pointer, as execv requires; main passes the tail of argv, which does.
run_result run_once(const char* input, output_mode mode, char** program) {
    int out_pipe[2] = {-1, -1};
    if (mode != output_mode::null && pipe(out_pipe) != 0) fail("pipe");

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) fail("fork");
    if (child == 0) {
        const int in = open(input, O_RDONLY);
        const int out = mode == output_mode::null ? open("/dev/null", O_WRONLY) : out_pipe[1];
        // _exit, not exit: the child holds a copy of the parent's stdio buffers and must not flush
        // them a second time.
        if (in < 0 || out < 0) _exit(126);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        if (mode != output_mode::null) close(out_pipe[0]);
        // No PATH search is made, so PROGRAM has to be a path. execv returns only on failure.
        execv(program[0], program);
        _exit(127);
    }

    run_result result{};
    if (mode != output_mode::null) {
        // While the parent held this write end open, read would never report end of file and the
        // loop below would hang.
        close(out_pipe[1]);
        static char block[64 * 1024];
        for (;;) {
            const ssize_t got = read(out_pipe[0], block, sizeof block);
            if (got <= 0) break;
            if (mode == output_mode::digest) {
                result.digest.add({block, static_cast<std::size_t>(got)});
            } else {
                // Only counts, so that hashing does not slow the draining inside the timed span.
                result.digest.bytes += static_cast<std::size_t>(got);
            }
        }
        close(out_pipe[0]);
    }
    int status = 0;
    rusage usage{};
    // Comes after the draining: a child blocked on a full pipe would never exit. wait4 gives the
    // usage of this child alone.
    if (wait4(child, &status, 0, &usage) != child) fail("wait4");
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.peak_rss_kib = usage.ru_maxrss;
    // Death by a signal is shown as shells do: signal 9 gives 137.
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s RUNS INPUT null|pipe|digest PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    // atoi gives 0 for text that is not a number; at least one run keeps `seconds` from being
    // empty below.
    const int runs = std::max(1, std::atoi(argv[1]));
    const std::string_view mode_name = argv[3];
    // Any unrecognised word also selects null.
    const output_mode mode = mode_name == "pipe"     ? output_mode::pipe
                             : mode_name == "digest" ? output_mode::digest
                                                     : output_mode::null;

    std::vector<double> seconds;
    run_result last{};
    long peak_rss_kib = 0;
    for (int i = 0; i < runs; ++i) {
        last = run_once(argv[2], mode, argv + 4);
        seconds.push_back(last.seconds);
        peak_rss_kib = std::max(peak_rss_kib, last.peak_rss_kib);
    }
    std::sort(seconds.begin(), seconds.end());
    // With an even count this takes the upper of the two middle times: for 4 runs, index 2, the
    // third smallest.
    std::printf("median_seconds=%.9f min_seconds=%.9f peak_rss_kib=%ld exit=%d", seconds[seconds.size() / 2],
                seconds.front(), peak_rss_kib, last.exit_status);
    if (mode == output_mode::digest) {
        std::printf(" ");
        last.digest.print(stdout);
    } else {
        std::printf(" bytes=%llu\n", static_cast<unsigned long long>(last.digest.bytes));
    }
}
