// The process runner on Windows: CreateProcess with the three standard handles given, a
// thread for each pipe so that no pipe fills up while another is waited on.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "process_runner.hpp"

namespace greatest::harness {

// Starts a child program with chosen standard handles, feeds its input, collects both output
// streams and returns its exit status. run_program first builds a child_pipe or a file for each
// stream, and every setup failure returns before a thread starts. Once the child runs, the parent
// drops its copies of the child's ends, and one writer and two reader threads move the bytes while
// the calling thread waits on the process. The threads end when pipes close, so which side still
// holds which handle decides whether the joins return. unique_handle carries that ownership
// throughout.
inline bool can_target(stdout_target target) {
    return target != stdout_target::full_device && target != stdout_target::file;
}

// A handle closed when it goes out of scope.
class unique_handle {
public:
    unique_handle() = default;
    // CreateFileA reports failure as INVALID_HANDLE_VALUE, not null. Mapping it to null here lets
    // input_file test for failure with get() == nullptr, and keeps the destructor from closing a
    // handle that never existed.
    explicit unique_handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    unique_handle(const unique_handle&) = delete;
    unique_handle& operator=(const unique_handle&) = delete;
    unique_handle(unique_handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    // The source is emptied before reset runs, so moving a handle onto itself finds nothing to
    // close and puts the same handle back.
    unique_handle& operator=(unique_handle&& other) noexcept {
        reset(std::exchange(other.handle_, nullptr));
        return *this;
    }
    ~unique_handle() { reset(); }

    HANDLE get() const { return handle_; }
    // Closes what is held before taking over the new handle. Without an argument it leaves the
    // object empty, which run_program uses to close pipe ends early; the destructor then has
    // nothing left to do.
    void reset(HANDLE handle = nullptr) {
        if (handle_ != nullptr) CloseHandle(handle_);
        handle_ = handle;
    }

private:
    HANDLE handle_ = nullptr;
};

// A pipe whose end for the child is inheritable and whose end for the test is not.
struct child_pipe {
    unique_handle child_end;
    unique_handle own_end;
};

// `child_reads` is true for standard input, where the child gets the read end, and false for the
// two outputs, where it gets the write end.
inline bool make_child_pipe(child_pipe& pipe, bool child_reads) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inheritable, 0)) return false;
    pipe.child_end.reset(child_reads ? read_end : write_end);
    pipe.own_end.reset(child_reads ? write_end : read_end);
    // CreatePipe made both ends inheritable, so the parent's is taken back here. A child that
    // inherited the write end of its own input would keep that pipe open itself and never see end
    // of file.
    return SetHandleInformation(pipe.own_end.get(), HANDLE_FLAG_INHERIT, 0) != 0;
}

// A named pipe in message mode: the test's end writes messages, the child's end (inheritable)
// reads them in message mode.
inline bool make_message_pipe(child_pipe& pipe) {
    static int pipes_made = 0;
    // The process id and the counter keep names apart between test processes and within one:
    // process 4120 would name its first pipe greatest-test-4120-1.
    const std::string name = "\\\\.\\pipe\\greatest-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(++pipes_made);
    pipe.own_end.reset(CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_MESSAGE | PIPE_WAIT, 1, 1 << 16,
                                        1 << 16, 0, nullptr));
    if (pipe.own_end.get() == nullptr) return false;
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // Opening the name connects to the waiting instance at once, so no ConnectNamedPipe is needed.
    // FILE_WRITE_ATTRIBUTES is there because changing the read mode below requires it on a handle
    // otherwise opened for reading.
    pipe.child_end.reset(CreateFileA(name.c_str(), GENERIC_READ | FILE_WRITE_ATTRIBUTES, 0, &inheritable,
                                     OPEN_EXISTING, 0, nullptr));
    if (pipe.child_end.get() == nullptr) return false;
    DWORD mode = PIPE_READMODE_MESSAGE;
    return SetNamedPipeHandleState(pipe.child_end.get(), &mode, nullptr, nullptr) != 0;
}

// A temporary file holding `bytes`, positioned at its start, deleted when closed.
inline unique_handle input_file(const std::string& bytes) {
    char directory[MAX_PATH];
    char path[MAX_PATH];
    if (GetTempPathA(MAX_PATH, directory) == 0 || GetTempFileNameA(directory, "gin", 0, path) == 0) return {};
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // Deletion waits for the last open handle, so the child's inherited one keeps the file alive
    // after run_program closes its own. CREATE_ALWAYS reuses the empty file that GetTempFileNameA
    // has just created.
    unique_handle file(CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                   nullptr));
    if (file.get() == nullptr) return {};
    for (std::size_t done = 0; done < bytes.size();) {
        DWORD put = 0;
        // At most 1 MiB goes out per call, so the size always fits a DWORD: 2.5 MiB takes chunks
        // of 1, 1 and 0.5 MiB. Empty input skips the loop and leaves an empty file.
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
        if (!WriteFile(file.get(), bytes.data() + done, chunk, &put, nullptr)) return {};
        done += put;
    }
    // An inherited handle shares its file position with this one, so without the rewind the child
    // would start reading at the end.
    if (SetFilePointer(file.get(), 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return {};
    return file;
}

// A command line that gives the program exactly these arguments (none of ours holds a quote).
inline std::string command_line(const char* program, const std::vector<std::string>& arguments) {
    // The quotes keep a path or argument with spaces in one piece, and let an empty argument
    // arrive as "" instead of vanishing.
    std::string line = std::string("\"") + program + "\"";
    for (const std::string& argument : arguments) line += " \"" + argument + "\"";
    return line;
}

// Appends until ReadFile fails, as it does on a pipe once every write end is closed and the
// buffered bytes are read.
inline void read_all(HANDLE from, std::string& into) {
    char block[64 * 1024];
    DWORD got = 0;
    while (ReadFile(from, block, sizeof block, &got, nullptr) && got > 0) into.append(block, got);
}

// Runs `program` with `options` and waits for it to end (at most `time_limit`).
inline run_result run_program(const char* program, const run_options& options,
                              std::chrono::seconds time_limit = std::chrono::seconds(60)) {
    run_result result;
    if (!can_target(options.output)) return setup_failure("no such output on this system");

    unique_handle input_from_file;
    child_pipe input_pipe;
    // Stays null for stdin_source::closed, which no branch below handles.
    HANDLE child_stdin = nullptr;
    if (options.source == stdin_source::file) {
        input_from_file = input_file(options.input);
        if (input_from_file.get() == nullptr) return setup_failure("writing the input file failed");
        child_stdin = input_from_file.get();
    } else if (options.source == stdin_source::pipe) {
        if (!make_child_pipe(input_pipe, true)) return setup_failure("CreatePipe failed");
        child_stdin = input_pipe.child_end.get();
    } else if (options.source == stdin_source::message_pipe) {
        if (!make_message_pipe(input_pipe)) return setup_failure("making a message pipe failed");
        child_stdin = input_pipe.child_end.get();
    } else if (options.source != stdin_source::closed) {
        // A directory opens only with backup semantics, and then reads nothing.
        const bool directory = options.source == stdin_source::directory;
        const char* const path = directory ? "." : "NUL";
        SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        input_from_file.reset(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                          OPEN_EXISTING, directory ? FILE_FLAG_BACKUP_SEMANTICS : 0, nullptr));
        if (input_from_file.get() == nullptr) return setup_failure(std::string("cannot open ") + path);
        child_stdin = input_from_file.get();
    }

    child_pipe output_pipe;
    child_pipe error_pipe;
    if (!make_child_pipe(error_pipe, false)) return setup_failure("CreatePipe failed");
    if (options.output != stdout_target::closed && !make_child_pipe(output_pipe, false)) {
        return setup_failure("CreatePipe failed");
    }
    // With the only read end gone before the child starts, its writes to standard output fail.
    if (options.output == stdout_target::pipe_without_reader) output_pipe.own_end.reset();

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_stdin;  // none at all when closed
    startup.hStdOutput = output_pipe.child_end.get();  // none at all when closed
    startup.hStdError = error_pipe.child_end.get();
    std::string command = command_line(program, options.arguments);
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        return setup_failure("CreateProcess failed with error " + std::to_string(GetLastError()));
    }
    const unique_handle process_handle(process.hProcess);
    const unique_handle thread_handle(process.hThread);

    // The test keeps only its own ends, so that end of file shows when the child is done.
    input_from_file.reset();
    // Keeping these would hang the joins: a write end held here would deny the readers their end
    // of file, and a held read end would leave the writer blocked on a full pipe after the child
    // had gone.
    input_pipe.child_end.reset();
    output_pipe.child_end.reset();
    error_pipe.child_end.reset();

    // Each thread touches its own pipe and its own member of `result`, so no lock is needed, and
    // all are joined before `result` is returned.
    std::thread writer([&] {
        if (options.source == stdin_source::message_pipe) {
            DWORD put = 0;
            // An empty message makes the child's read succeed with zero bytes although more input
            // follows. The whole input then goes as a single message.
            WriteFile(input_pipe.own_end.get(), "", 0, &put, nullptr);
            WriteFile(input_pipe.own_end.get(), options.input.data(), static_cast<DWORD>(options.input.size()), &put,
                      nullptr);
            input_pipe.own_end.reset();
            return;
        }
        // The program may stop reading before the end: it just never sees the rest.
        for (std::size_t done = 0; input_pipe.own_end.get() != nullptr && done < options.input.size();) {
            DWORD put = 0;
            const auto chunk = static_cast<DWORD>(std::min<std::size_t>(options.input.size() - done, 64 * 1024));
            if (!WriteFile(input_pipe.own_end.get(), options.input.data() + done, chunk, &put, nullptr)) break;
            done += put;
        }
        // Closing the write end is what gives the child its end of input. Where standard input is
        // no pipe, the handle is already null and the loop above never ran.
        input_pipe.own_end.reset();
    });
    std::thread output_reader([&] {
        if (output_pipe.own_end.get() != nullptr) read_all(output_pipe.own_end.get(), result.out);
    });
    std::thread error_reader([&] { read_all(error_pipe.own_end.get(), result.err); });

    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(time_limit).count();
    if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(limit)) == WAIT_TIMEOUT) {
        result.timed_out = true;
        TerminateProcess(process.hProcess, 255);
        // TerminateProcess only starts the ending, so a second wait follows. The exit status is
        // then normally 255 and `exited` is set as well; `timed_out` tells this case apart.
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    // Output can still sit in the pipes when the process ends, so the texts are complete only
    // after these joins.
    writer.join();
    output_reader.join();
    error_reader.join();

    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    result.exited = true;
    // Codes with the top bit set turn negative: 0xC0000005, an access violation, becomes
    // -1073741819.
    result.exit_status = static_cast<int>(status);
    return result;
}

}  // namespace greatest::harness
