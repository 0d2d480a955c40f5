// The standard streams on POSIX systems.
//
// SIGINT stays blocked while the program works and is let through only while it waits
// (pselect swaps the signal mask atomically), so an interrupt is never lost between a
// check of the flag and a blocking read: it ends the wait, and the dialog ends cleanly
// with everything written so far flushed. SIGPIPE is ignored so that a reader that has
// gone away shows up as a failed write (EPIPE) rather than a silent death.

#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "console.hpp"

namespace greatest {
namespace {

volatile std::sig_atomic_t interrupt_received = 0;

extern "C" void note_interrupt(int) { interrupt_received = 1; }

enum class readiness { ready, interrupted, failed };

struct posix_port final : console_port {
    sigset_t waiting_mask{};  // the signal mask while waiting: SIGINT let through

    posix_port() {
        std::signal(SIGPIPE, SIG_IGN);
        sigset_t current;
        sigprocmask(SIG_BLOCK, nullptr, &current);
        waiting_mask = current;

        struct sigaction previous{};
        sigaction(SIGINT, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN) return;  // started as a background job: keep it so

        struct sigaction on_interrupt{};
        on_interrupt.sa_handler = note_interrupt;
        sigemptyset(&on_interrupt.sa_mask);
        sigaction(SIGINT, &on_interrupt, nullptr);

        sigset_t interrupt_only;
        sigemptyset(&interrupt_only);
        sigaddset(&interrupt_only, SIGINT);
        sigprocmask(SIG_BLOCK, &interrupt_only, nullptr);
        sigdelset(&waiting_mask, SIGINT);
    }

    // Waits until `fd` is ready. An interruptible wait lets SIGINT through to end it.
    readiness wait_until_ready(int fd, bool for_writing, bool interruptible) const {
        for (;;) {
            if (interruptible && interrupt_received) return readiness::interrupted;
            fd_set fds;
            FD_ZERO(&fds);
            FD_SET(fd, &fds);
            const int ready = pselect(fd + 1, for_writing ? nullptr : &fds, for_writing ? &fds : nullptr, nullptr,
                                      nullptr, interruptible ? &waiting_mask : nullptr);
            if (ready > 0) return readiness::ready;
            if (ready < 0 && errno != EINTR) return readiness::failed;
        }
    }

    read_result read(char* into, std::size_t size) override {
        for (;;) {
            switch (wait_until_ready(STDIN_FILENO, false, true)) {
                case readiness::interrupted: return {io_status::interrupted, 0};
                case readiness::failed: return {io_status::failed, 0};
                case readiness::ready: break;
            }
            const ssize_t got = ::read(STDIN_FILENO, into, size);
            if (got > 0) return {io_status::ok, static_cast<std::size_t>(got)};
            if (got == 0) return {io_status::end, 0};
            if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return {io_status::failed, 0};
        }
    }

    // Writing is not interruptible: after an interrupt, what the dialog already said is
    // still written out before the program ends.
    io_status write(std::string_view bytes) override {
        while (!bytes.empty()) {
            const ssize_t put = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
            if (put >= 0) {
                bytes.remove_prefix(static_cast<std::size_t>(put));
            } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (wait_until_ready(STDOUT_FILENO, true, false) == readiness::failed) return io_status::failed;
            } else if (errno != EINTR) {
                return io_status::failed;
            }
        }
        return io_status::ok;
    }

    void report(std::string_view message) override {
        while (!message.empty()) {
            const ssize_t put = ::write(STDERR_FILENO, message.data(), message.size());
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return;
            message.remove_prefix(static_cast<std::size_t>(put));
        }
    }

    std::string_view line_end() const override { return "\n"; }
};

}  // namespace

console_port& standard_console_port() {
    static posix_port port;
    return port;
}

}  // namespace greatest
