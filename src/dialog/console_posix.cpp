// The standard streams on POSIX systems.
//
// Interrupts. SIGINT is never blocked. Its handler marks the port as interrupted, and as it
// is installed without SA_RESTART, a read or write that is waiting when it comes returns
// with EINTR. The console looks at the mark before every line, and this port before every
// read, so an interrupt ends the dialog at the next line whether the program waits or
// works, and whether input is ready or not. One race is left: the signal may land just
// after a look at the mark and just before a call that then waits. So the first interrupt
// also starts a timer, whose signal (SIGALRM, every tick from then on) interrupts such a
// wait too. Later interrupts leave the timer alone: a held Ctrl+C repeats faster than it
// ticks, and re-arming it each time would keep every tick from coming. The tick is
// unblocked at the start, since a parent that takes its own timers through sigwait or
// signalfd hands its blocked SIGALRM on through exec.
//
// After an interrupt the output the dialog already made is still written, as long as the
// reader takes it. The ticks bound every write after it, on both streams together: once
// nothing has been taken for a second since the interrupt or the last progress (a reader
// that stopped reading), a write is given up and the rest dropped. So the report to a
// terminal that nobody reads either gets no second of its own, and the program ends about
// a second after the interrupt however many streams are stalled.
//
// SIGPIPE and SIGXFSZ are ignored, so that a reader gone away (EPIPE) and a file-size
// limit (EFBIG) show as failed writes rather than a silent death.
//
// Output goes in blocks of the largest size to anything but a pipe. A pipe holds 64 KiB
// unless someone sized it, and a write of more than it holds waits for the reader while
// the program could be making the next block: so on Linux a pipe of 64 KiB or more is
// enlarged to 1 MiB where the system lets this user (the reader sees nothing of it but
// fewer waits; a smaller pipe is left as its maker wanted it), and the block is half of
// what the pipe then holds, within the console's bounds.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>

#include "console.hpp"

namespace greatest {
namespace {

constexpr long tick_nanoseconds = 100'000'000;

// Lock-free atomics are safe to touch from a signal handler.
interrupt_flags* interrupt_mark = nullptr;  // the port's, once the handler is installed
std::atomic<int> ticks{0};
int ticks_at_progress = 0;  // the main thread's: when a write last got somewhere
timer_t ticker{};
bool have_ticker = false;

// Only async-signal-safe calls here.
extern "C" void note_tick(int) {
    ticks.fetch_add(1, std::memory_order_relaxed);
    if (!have_ticker) alarm(1);  // no timer: whole seconds, from alarm
}

void install(int signal_number, void (*handler)(int)) {
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a waiting call returns with EINTR
    sigaction(signal_number, &action, nullptr);
}

// A second without progress: the reader stopped reading.
int stall_ticks() { return have_ticker ? 10 : 2; }

extern "C" void on_interrupt(int) {
    if (interrupt_mark->note_interrupt()) return;  // the first one's ticks go on
    const int saved_errno = errno;
    // SIGALRM keeps what it was given until now (a parent's alarm() survives exec).
    install(SIGALRM, note_tick);
    if (have_ticker) {
        itimerspec every_tick{};
        every_tick.it_value.tv_nsec = tick_nanoseconds;
        every_tick.it_interval.tv_nsec = tick_nanoseconds;
        timer_settime(ticker, 0, &every_tick, nullptr);
    } else {
        alarm(1);
    }
    errno = saved_errno;
}

// The output block for standard output, by what it is (see the opening comment).
std::size_t output_block_for_standard_output() {
    struct stat status{};
    if (::fstat(STDOUT_FILENO, &status) != 0 || !S_ISFIFO(status.st_mode)) return largest_output_block;
#if defined(F_GETPIPE_SZ) && defined(F_SETPIPE_SZ)
    constexpr int enlarged_pipe = 1024 * 1024;
    // A pipe smaller than the default was made so on purpose (to feel each write, say).
    int holds = ::fcntl(STDOUT_FILENO, F_GETPIPE_SZ);
    if (holds >= static_cast<int>(least_output_block) && holds < enlarged_pipe) {
        if (const int enlarged = ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, enlarged_pipe); enlarged > 0) holds = enlarged;
    }
    if (holds > 0) return std::clamp(static_cast<std::size_t>(holds) / 2, least_output_block, largest_output_block);
#endif
    return least_output_block;
}

// Waits until `fd` is ready for `events`; an interrupt or a tick ends the wait early.
void wait_for(int fd, short events) {
    pollfd watched{fd, events, 0};
    ::poll(&watched, 1, -1);
}

struct posix_port final : console_port {
    posix_port() : output_block_(output_block_for_standard_output()) {
        std::signal(SIGPIPE, SIG_IGN);
        std::signal(SIGXFSZ, SIG_IGN);

        struct sigaction previous{};
        sigaction(SIGINT, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN) return;  // started as a background job: keep it so

        sigevent on_tick{};
        on_tick.sigev_notify = SIGEV_SIGNAL;
        on_tick.sigev_signo = SIGALRM;
        have_ticker = timer_create(CLOCK_MONOTONIC, &on_tick, &ticker) == 0;
        interrupt_mark = this;
        install(SIGINT, on_interrupt);

        // A mask inherited from the parent must hold back neither the interrupt nor its tick.
        sigset_t ours;
        sigemptyset(&ours);
        sigaddset(&ours, SIGINT);
        sigaddset(&ours, SIGALRM);
        sigprocmask(SIG_UNBLOCK, &ours, nullptr);
    }

    // No ticks once the program ends: whatever runs at exit gets no EINTR from them.
    ~posix_port() override {
        if (!have_ticker) return;
        const itimerspec stopped{};
        timer_settime(ticker, 0, &stopped, nullptr);
    }

    posix_port(const posix_port&) = delete;
    posix_port& operator=(const posix_port&) = delete;

    bool is_interrupted() const { return interrupted.load(std::memory_order_relaxed); }

    read_result read(char* into, std::size_t size) override {
        for (;;) {
            if (is_interrupted()) return {io_status::interrupted, 0};
            const ssize_t got = ::read(STDIN_FILENO, into, size);
            if (got > 0) return {io_status::ok, static_cast<std::size_t>(got)};
            if (got == 0) return {io_status::end, 0};
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                wait_for(STDIN_FILENO, POLLIN);
            } else if (errno != EINTR) {
                return {io_status::failed, 0};
            }
        }
    }

    // Writes all of `bytes` to `fd`: ok, failed, or interrupted when the interrupt came and
    // then no stream took anything for a second (the rest is dropped).
    io_status write_all(int fd, std::string_view bytes) const {
        while (!bytes.empty()) {
            const ssize_t put = ::write(fd, bytes.data(), bytes.size());
            if (put > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(put));
                ticks_at_progress = ticks.load();
                continue;
            }
            if (put < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return io_status::failed;
            if (is_interrupted() && ticks.load() - ticks_at_progress >= stall_ticks()) return io_status::interrupted;
            if (put < 0 && errno != EINTR) wait_for(fd, POLLOUT);
        }
        return io_status::ok;
    }

    io_status write(std::string_view bytes) override { return write_all(STDOUT_FILENO, bytes); }

    std::size_t output_block() const override { return output_block_; }

    void report(std::string_view message) override { write_all(STDERR_FILENO, message); }

    std::string_view line_end() const override { return "\n"; }

private:
    const std::size_t output_block_;
};

}  // namespace

console_port& standard_console_port() {
    static posix_port port;
    return port;
}

}  // namespace greatest
