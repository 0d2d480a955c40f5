// Runs a program and writes its peak resident memory in KiB to a file:
//   peak_memory <report file> <program> [arguments...]
// The program keeps this process's standard streams, its exit status is passed on, and so
// is an interrupt (SIGINT) sent to this process, as a shell passes a Ctrl+C to a program.
// The peak is taken here, in a small process, because a child's peak also counts what
// its parent held when it forked: measured from a test that holds 200 MB of input, every
// program would seem to need 200 MB.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace {
volatile pid_t program_pid = 0;
extern "C" void pass_on(int signal_number) { ::kill(program_pid, signal_number); }
}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: peak_memory <report file> <program> [arguments...]\n");
        return 127;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execv(argv[2], argv + 2);
        ::_exit(127);
    }
    if (pid < 0) return 127;
    program_pid = pid;
    std::signal(SIGINT, pass_on);
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) return 127;
    }
    if (std::FILE* report = std::fopen(argv[1], "w")) {
        std::fprintf(report, "%ld\n", usage.ru_maxrss);
        std::fclose(report);
    }
    if (WIFSIGNALED(status)) {
        std::signal(WTERMSIG(status), SIG_DFL);
        std::raise(WTERMSIG(status));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
}
