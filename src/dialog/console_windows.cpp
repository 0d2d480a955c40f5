// The standard streams on Windows.
//
// Everything goes through the Win32 handles, as bytes: no C runtime stream translates
// line ends or takes a Ctrl+Z byte for the end of a file. The program writes its own CR LF.
// A console is read as UTF-16 with ReadConsoleW, so that any character typed arrives
// intact whatever the console's code page; everything else is read as the bytes it holds.
//
// Ctrl+C and Ctrl+Break call the handler on a thread of its own. It marks the port as
// interrupted (the console stops before its next line, the port before its next call) and
// then watches the main thread until the process ends. A wait for input is cancelled at
// once, and again until it gives way. A write goes on as long as the reader takes what is
// written, so nothing the dialog said is lost to a slow reader. Should the main thread stay
// stuck in one call for a second (a pipe whose read cannot be cancelled, a reader that
// stopped reading), the handler writes the report itself and ends the process with the
// status of an interrupt: all output was flushed before the wait for input, and what a
// stopped reader took stays. The report too may meet a reader that stopped reading, so it
// is written from a thread of its own and given only a moment before the process ends.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console.hpp"
#include "utf16_decoder.hpp"

namespace greatest {
namespace {

// What the main thread is doing, for the handler's watch.
enum class blocking_call { none, reading, writing };
std::atomic<blocking_call> main_thread_call{blocking_call::none};
std::atomic<unsigned> main_thread_calls_done{0};  // progress, as the watch sees it
std::atomic<bool> report_written{false};          // by whichever thread gets there first
interrupt_flags* interrupt_mark = nullptr;        // the port's
HANDLE main_thread = nullptr;  // a real handle, for CancelSynchronousIo from the handler's thread
HANDLE error_output = nullptr;

constexpr ULONGLONG patience_ms = 1000;
constexpr DWORD watch_interval_ms = 10;
constexpr DWORD report_patience_ms = 250;

void write_report(std::string_view message) {
    if (report_written.exchange(true)) return;
    while (!message.empty()) {
        DWORD put = 0;
        if (!WriteFile(error_output, message.data(), static_cast<DWORD>(message.size()), &put, nullptr) || put == 0) return;
        message.remove_prefix(put);
    }
}

DWORD WINAPI write_interrupted_report(void*) {
    write_report("greatest: interrupted\r\n");
    return 0;
}

// A standard error that nobody reads must not hold the end back: the report gets a moment
// on a thread of its own, and the process ends whether it was written or not.
[[noreturn]] void end_interrupted() {
    if (const HANDLE writer = CreateThread(nullptr, 0, write_interrupted_report, nullptr, 0, nullptr)) {
        WaitForSingleObject(writer, report_patience_ms);
    }
    TerminateProcess(GetCurrentProcess(), 130);
    for (;;) Sleep(INFINITE);  // TerminateProcess does not return for the calling process
}

// Runs in the handler once interrupted, until the process ends.
[[noreturn]] void watch_main_thread() {
    unsigned calls_seen = main_thread_calls_done;
    ULONGLONG last_progress = GetTickCount64();
    for (;;) {
        const blocking_call call = main_thread_call;
        const unsigned calls_done = main_thread_calls_done;
        const ULONGLONG now = GetTickCount64();
        if (call == blocking_call::none || calls_done != calls_seen) {
            calls_seen = calls_done;
            last_progress = now;
        }
        // A cancel that comes just before the main thread enters its read finds nothing to
        // cancel, so it is repeated while the main thread waits.
        if (call == blocking_call::reading) CancelSynchronousIo(main_thread);
        if (call != blocking_call::none && now - last_progress >= patience_ms) end_interrupted();
        Sleep(watch_interval_ms);
    }
}

BOOL WINAPI on_interrupt(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    static std::atomic<bool> watching{false};
    interrupt_mark->note_interrupt();
    if (watching.exchange(true)) return TRUE;  // a later Ctrl+C: the first one's watch goes on
    watch_main_thread();
}

// Marks the main thread as in a call that may block, for as long as it lives.
struct blocking_scope {
    explicit blocking_scope(blocking_call call) { main_thread_call = call; }
    ~blocking_scope() {
        main_thread_call = blocking_call::none;
        ++main_thread_calls_done;
    }
    blocking_scope(const blocking_scope&) = delete;
    blocking_scope& operator=(const blocking_scope&) = delete;
};

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;  // unlike _isatty, false for the NUL device
}

// Bytes after an interrupt go in pieces, so that the watch sees a reader that still takes them.
constexpr std::size_t piece_after_interrupt = 4096;

struct windows_port final : console_port {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    bool input_is_console = is_console(input);
    // A pipe of the system's own (anonymous or named) ends with ERROR_BROKEN_PIPE, and reads
    // nothing on a zero-length write; sockets, and the Unix pipes Wine passes on, end with
    // a read of nothing. GetNamedPipeInfo tells them apart.
    bool input_is_pipe = GetNamedPipeInfo(input, nullptr, nullptr, nullptr, nullptr) != 0;
    console_input_decoder console_text;
    bool console_ended = false;

    windows_port() {
        // Nothing here reads or writes through the C runtime's streams; should anything
        // ever do, it must not translate line ends or stop at a Ctrl+Z either.
        _setmode(_fileno(stdin), _O_BINARY);
        _setmode(_fileno(stdout), _O_BINARY);
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &main_thread, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
        error_output = error;
        interrupt_mark = this;
        SetConsoleCtrlHandler(on_interrupt, TRUE);
    }

    windows_port(const windows_port&) = delete;
    windows_port& operator=(const windows_port&) = delete;

    bool is_interrupted() const { return interrupted.load(); }

    read_result read(char* into, std::size_t size) override {
        for (;;) {
            if (is_interrupted()) return {io_status::interrupted, 0};
            const read_result got = input_is_console ? read_console(into, size) : read_bytes(into, size);
            if (is_interrupted()) return {io_status::interrupted, 0};
            if (got.status != io_status::ok || got.count > 0) return got;
        }
    }

    read_result read_bytes(char* into, std::size_t size) {
        DWORD got = 0;
        BOOL done = FALSE;
        {
            const blocking_scope wait(blocking_call::reading);
            if (is_interrupted()) return {io_status::interrupted, 0};
            done = ReadFile(input, into, static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30)), &got, nullptr);
        }
        // Nothing read from a pipe is a zero-length write (or message), not the end.
        if (done) return {got > 0 || input_is_pipe ? io_status::ok : io_status::end, got};
        switch (GetLastError()) {
            case ERROR_BROKEN_PIPE:                                // the writer closed its end
            case ERROR_PIPE_NOT_CONNECTED: return {io_status::end, 0};  // or the server left
            case ERROR_MORE_DATA: return {io_status::ok, got};   // part of a longer message
            case ERROR_OPERATION_ABORTED: return {io_status::ok, 0};
            default: return {io_status::failed, 0};
        }
    }

    // Reads UTF-16 from the console and hands it on as UTF-8. The console lets the user type
    // a line only as long as the read asks for, so every read asks for all a console takes
    // (less than 64 KB): that makes the longest typed line 32,765 units and its CR LF.
    // What does not fit into the caller's room is handed on by the next calls.
    static constexpr DWORD console_request_units = 32 * 1024 - 1;
    std::vector<wchar_t> console_units;
    std::string console_utf8;
    std::size_t console_utf8_taken = 0;

    read_result read_console(char* into, std::size_t size) {
        if (console_utf8_taken == console_utf8.size()) {
            const read_result got = read_console_units();
            if (got.status != io_status::ok || got.count == 0) return got;
        }
        const std::size_t count = std::min(size, console_utf8.size() - console_utf8_taken);
        std::memcpy(into, console_utf8.data() + console_utf8_taken, count);
        console_utf8_taken += count;
        return {io_status::ok, count};
    }

    // One ReadConsoleW, decoded into console_utf8.
    read_result read_console_units() {
        if (console_ended) return {io_status::end, 0};
        console_units.resize(console_request_units);
        DWORD got = 0;
        BOOL done = FALSE;
        {
            const blocking_scope wait(blocking_call::reading);
            if (is_interrupted()) return {io_status::interrupted, 0};
            done = ReadConsoleW(input, console_units.data(), console_request_units, &got, nullptr);
        }
        if (!done) return {GetLastError() == ERROR_OPERATION_ABORTED ? io_status::ok : io_status::failed, 0};
        std::u16string text(got, u'\0');
        std::transform(console_units.data(), console_units.data() + got, text.begin(),
                       [](wchar_t unit) { return static_cast<char16_t>(unit); });
        console_utf8.resize(console_input_decoder::max_bytes(got));
        const auto decoded = console_text.decode(text, console_utf8.data());
        console_utf8.resize(decoded.size);
        console_utf8_taken = 0;
        if (decoded.ended) console_ended = true;
        if (decoded.size > 0) return {io_status::ok, decoded.size};
        return {decoded.ended ? io_status::end : io_status::ok, 0};
    }

    static io_status write_all(HANDLE to, std::string_view bytes, bool interrupted_already) {
        while (!bytes.empty()) {
            const std::size_t most = interrupted_already ? piece_after_interrupt : std::size_t{1} << 30;
            const auto chunk = static_cast<DWORD>(std::min(bytes.size(), most));
            DWORD put = 0;
            BOOL done = FALSE;
            {
                const blocking_scope wait(blocking_call::writing);
                done = WriteFile(to, bytes.data(), chunk, &put, nullptr);
            }
            if (!done || put == 0) return io_status::failed;
            bytes.remove_prefix(put);
        }
        return io_status::ok;
    }

    io_status write(std::string_view bytes) override { return write_all(output, bytes, is_interrupted()); }

    void report(std::string_view message) override {
        if (report_written.exchange(true)) return;  // the handler's watch wrote it
        write_all(error, message, is_interrupted());
    }

    std::string_view line_end() const override { return "\r\n"; }
};

}  // namespace

console_port& standard_console_port() {
    static windows_port port;
    return port;
}

}  // namespace greatest
