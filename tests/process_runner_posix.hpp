// The process runner on POSIX systems: fork and exec, pipes and poll.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "process_runner.hpp"

namespace greatest::harness {

// Whether this system can point standard output at `target`.
inline bool can_target(stdout_target target) {
    return target != stdout_target::full_device || ::access("/dev/full", W_OK) == 0;
}

// Limits set in the child before exec.
struct child_limits {
    unsigned long address_space = 0;  // RLIMIT_AS, bytes; 0: unchanged
    unsigned long file_size = 0;      // RLIMIT_FSIZE, bytes; 0: unchanged
};

inline void set_child_limits(const child_limits& limits) {
    const std::pair<int, unsigned long> wanted[] = {{RLIMIT_AS, limits.address_space},
                                                    {RLIMIT_FSIZE, limits.file_size}};
    for (const auto& [resource, value] : wanted) {
        if (value == 0) continue;
        const rlimit limit{value, value};
        if (::setrlimit(resource, &limit) != 0) ::_exit(126);
    }
}

// Signals as a parent may hand them on through exec: SIGALRM blocked in the mask (a parent
// that takes its timers through sigwait or signalfd), SIGINT blocked too, or SIGALRM ignored.
enum class inherited_signals { as_a_shell_leaves_them, alarm_blocked, interrupt_and_alarm_blocked, alarm_ignored };

// Async-signal-safe, for a forked child before exec.
inline void set_disposition(int signal_number, void (*handler)(int)) {
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

inline void set_child_inherited_signals(inherited_signals inherited) {
    if (inherited == inherited_signals::alarm_ignored) set_disposition(SIGALRM, SIG_IGN);
    sigset_t blocked;
    sigemptyset(&blocked);
    if (inherited == inherited_signals::alarm_blocked || inherited == inherited_signals::interrupt_and_alarm_blocked) {
        sigaddset(&blocked, SIGALRM);
    }
    if (inherited == inherited_signals::interrupt_and_alarm_blocked) sigaddset(&blocked, SIGINT);
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
}

// A program's argument vector, owning its strings.
struct argument_vector {
    std::vector<std::string> strings;
    std::vector<char*> pointers;

    argument_vector(const char* program, const std::vector<std::string>& arguments) : strings{program} {
        strings.insert(strings.end(), arguments.begin(), arguments.end());
        for (std::string& s : strings) pointers.push_back(s.data());
        pointers.push_back(nullptr);
    }
};

// In a forked child, before exec: signal dispositions and mask as a freshly started
// program from an interactive shell has them, whatever the test process did. Only
// async-signal-safe calls.
inline void reset_child_signals(pipe_signal sigpipe) {
    set_disposition(SIGINT, SIG_DFL);
    set_disposition(SIGPIPE, sigpipe == pipe_signal::ignored ? SIG_IGN : SIG_DFL);
    set_disposition(SIGXFSZ, SIG_DFL);
    sigset_t nothing;
    sigemptyset(&nothing);
    sigprocmask(SIG_SETMASK, &nothing, nullptr);
}

// Writes to a pipe the program may have stopped reading: EPIPE comes back as an error,
// and the SIGPIPE it raises in this thread is taken back rather than ending the tests.
inline ssize_t write_without_sigpipe(int fd, const char* data, std::size_t size) {
    sigset_t pipe_only;
    sigset_t previous;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_only, &previous);
    sigset_t pending_before;
    sigpending(&pending_before);
    const ssize_t put = ::write(fd, data, size);
    const int write_errno = errno;
    if (put < 0 && write_errno == EPIPE && !sigismember(&pending_before, SIGPIPE)) {
        const timespec no_wait{};
        sigtimedwait(&pipe_only, nullptr, &no_wait);  // nothing to take when SIGPIPE is ignored
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = write_errno;
    return put;
}

// A file descriptor closed when it goes out of scope.
class unique_fd {
public:
    unique_fd() = default;
    explicit unique_fd(int fd) : fd_(fd) {}
    unique_fd(const unique_fd&) = delete;
    unique_fd& operator=(const unique_fd&) = delete;
    unique_fd(unique_fd&& other) noexcept : fd_(other.release()) {}
    unique_fd& operator=(unique_fd&& other) noexcept {
        reset(other.release());
        return *this;
    }
    ~unique_fd() { reset(); }

    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

struct pipe_ends {
    unique_fd read;
    unique_fd write;
};

inline bool make_pipe(pipe_ends& ends) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    ends.read.reset(fds[0]);
    ends.write.reset(fds[1]);
    return true;
}

// Starts `program` with these descriptors as its standard streams (`in` or `out` -1: closed).
// All three are 3 or above (the test process has its own 0, 1, 2 open); those that are not
// close-on-exec are closed in the child, so the program gets exactly its three streams.
inline pid_t spawn(const char* program, const argument_vector& argv, int in, int out, int err, pipe_signal sigpipe,
                   const child_limits& limits = {},
                   inherited_signals inherited = inherited_signals::as_a_shell_leaves_them) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (in >= 0) {
        ::dup2(in, STDIN_FILENO);
    } else {
        ::close(STDIN_FILENO);
    }
    if (out >= 0) {
        ::dup2(out, STDOUT_FILENO);
    } else {
        ::close(STDOUT_FILENO);
    }
    ::dup2(err, STDERR_FILENO);
    for (const int fd : {in, out, err}) {
        if (fd > STDERR_FILENO) ::close(fd);
    }
    reset_child_signals(sigpipe);
    set_child_inherited_signals(inherited);
    set_child_limits(limits);
    ::execv(program, argv.pointers.data());
    ::_exit(127);
}

// Waits for the child with a deadline; kills it when the deadline passes.
inline void collect_exit(pid_t pid, std::chrono::steady_clock::time_point deadline, run_result& result) {
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) {
            result.setup_error = "waitpid failed";
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline && !result.timed_out) {
            result.timed_out = true;
            ::kill(pid, SIGKILL);
        }
        ::poll(nullptr, 0, 5);  // the streams are closed: only the exit itself is left
    }
    result.exited = WIFEXITED(status);
    if (result.exited) result.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

// Runs `program` with `options` and waits for it to end (at most `time_limit`).
inline run_result run_program(const char* program, const run_options& options,
                              std::chrono::seconds time_limit = std::chrono::seconds(60)) {
    run_result result;
    if (options.source == stdin_source::message_pipe) return setup_failure("no message pipes on this system");
    const argument_vector argv(program, options.arguments);

    // Standard input.
    pipe_ends input_pipe;
    unique_fd opened_input;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> input_file(nullptr, std::fclose);
    int child_stdin = -1;
    if (options.source == stdin_source::file) {
        input_file.reset(std::tmpfile());
        if (!input_file) return setup_failure("tmpfile failed");
        if (std::fwrite(options.input.data(), 1, options.input.size(), input_file.get()) != options.input.size() ||
            std::fflush(input_file.get()) != 0 || ::lseek(fileno(input_file.get()), 0, SEEK_SET) != 0) {
            return setup_failure("writing the input file failed");
        }
        child_stdin = fileno(input_file.get());
    } else if (options.source == stdin_source::pipe) {
        if (!make_pipe(input_pipe)) return setup_failure("pipe failed");
        child_stdin = input_pipe.read.get();
    } else if (options.source == stdin_source::null_device || options.source == stdin_source::directory) {
        const char* const path = options.source == stdin_source::null_device ? "/dev/null" : ".";
        opened_input.reset(::open(path, O_RDONLY | O_CLOEXEC));
        if (opened_input.get() < 0) return setup_failure(std::string("cannot open ") + path);
        child_stdin = opened_input.get();
    }

    // Standard output and standard error.
    pipe_ends output_pipe;
    pipe_ends error_pipe;
    unique_fd full_device;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> output_file(nullptr, std::fclose);
    int child_stdout = -1;
    if (!make_pipe(error_pipe)) return setup_failure("pipe failed");
    switch (options.output) {
        case stdout_target::captured:
            if (!make_pipe(output_pipe)) return setup_failure("pipe failed");
            child_stdout = output_pipe.write.get();
            if (options.nonblocking_output && (::fcntl(child_stdout, F_SETFL, O_NONBLOCK) != 0 ||
                                               ::fcntl(child_stdout, F_SETPIPE_SZ, 4096) < 0)) {
                return setup_failure("fcntl failed");
            }
            break;
        case stdout_target::full_device:
            full_device.reset(::open("/dev/full", O_WRONLY | O_CLOEXEC));
            if (full_device.get() < 0) return setup_failure("cannot open /dev/full");
            child_stdout = full_device.get();
            break;
        case stdout_target::closed: break;
        case stdout_target::pipe_without_reader:
            if (!make_pipe(output_pipe)) return setup_failure("pipe failed");
            output_pipe.read.reset();  // before the fork: no process may hold the reading end
            child_stdout = output_pipe.write.get();
            break;
        case stdout_target::file:
            output_file.reset(std::tmpfile());
            if (!output_file) return setup_failure("tmpfile failed");
            child_stdout = fileno(output_file.get());
            break;
    }
    const int child_stderr = error_pipe.write.get();

    const pid_t pid = spawn(program, argv, child_stdin, child_stdout, child_stderr, options.sigpipe,
                            {options.address_space_limit, options.file_size_limit});
    if (pid < 0) return setup_failure("fork failed");

    // The parent keeps only its own ends, so that end of file shows when the child is done.
    input_pipe.read.reset();
    opened_input.reset();
    output_pipe.write.reset();
    error_pipe.write.reset();
    full_device.reset();
    input_file.reset();

    const auto deadline = std::chrono::steady_clock::now() + time_limit;
    std::size_t input_written = 0;
    if (input_pipe.write.get() >= 0) {
        ::fcntl(input_pipe.write.get(), F_SETFL, O_NONBLOCK);
        if (options.input.empty()) input_pipe.write.reset();
    }
    while (input_pipe.write.get() >= 0 || output_pipe.read.get() >= 0 || error_pipe.read.get() >= 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            result.timed_out = true;
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd watched[3] = {
            {input_pipe.write.get(), POLLOUT, 0},
            {output_pipe.read.get(), POLLIN, 0},
            {error_pipe.read.get(), POLLIN, 0},
        };
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        if (::poll(watched, 3, static_cast<int>(wait) + 1) < 0) {
            if (errno == EINTR) continue;
            result.setup_error = "poll failed";
            ::kill(pid, SIGKILL);
            break;
        }
        if (watched[0].revents != 0) {
            const std::size_t chunk = std::min<std::size_t>(options.input.size() - input_written, 64 * 1024);
            const ssize_t put = write_without_sigpipe(input_pipe.write.get(), options.input.data() + input_written, chunk);
            if (put > 0) input_written += static_cast<std::size_t>(put);
            // The program may stop reading before the end (EPIPE): it just never sees the rest.
            if ((put < 0 && errno != EAGAIN && errno != EINTR) || input_written == options.input.size()) {
                input_pipe.write.reset();
            }
        }
        for (int i = 1; i < 3; ++i) {
            if (watched[i].revents == 0) continue;
            char block[64 * 1024];
            const ssize_t got = ::read(watched[i].fd, block, sizeof block);
            if (got > 0) {
                (i == 1 ? result.out : result.err).append(block, static_cast<std::size_t>(got));
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                (i == 1 ? output_pipe : error_pipe).read.reset();
            }
        }
    }
    collect_exit(pid, deadline + std::chrono::seconds(10), result);
    if (output_file) {
        const int fd = fileno(output_file.get());
        char block[64 * 1024];
        ssize_t got = 0;
        ::lseek(fd, 0, SEEK_SET);
        while ((got = ::read(fd, block, sizeof block)) > 0) result.out.append(block, static_cast<std::size_t>(got));
    }
    return result;
}

}  // namespace greatest::harness
