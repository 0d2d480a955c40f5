// The standard streams on Windows.
//
// Everything goes through the Win32 handles, as bytes: no C runtime stream translates
// line ends or takes a Ctrl+Z byte for the end of a file. The program writes its own CR LF.
// A console is read as UTF-16 with ReadConsoleW, so that any character typed arrives
// intact whatever the console's code page; everything else is read as the bytes it holds.
//
// Ctrl+C and Ctrl+Break call the handler on a thread of its own. It marks the interrupt and,
// while the main thread waits for input, cancels that wait; the main thread then ends the
// dialog cleanly, with everything written so far flushed. Writes are never cancelled, so
// what the dialog already said is still written out.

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

std::atomic<bool> interrupt_received{false};
std::atomic<bool> waiting_for_input{false};
HANDLE main_thread = nullptr;  // a real handle, for CancelSynchronousIo from the handler's thread

BOOL WINAPI note_interrupt(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    interrupt_received = true;
    // A cancel that comes just before the main thread enters its read finds nothing to
    // cancel, so it is repeated until the main thread is out of its wait. Should the wait
    // not give way, the system's own handler ends the process: all output was flushed
    // before the wait began.
    for (int tries = 0; waiting_for_input && tries < 1000; ++tries) {
        CancelSynchronousIo(main_thread);
        Sleep(1);
    }
    return waiting_for_input ? FALSE : TRUE;
}

// Marks the main thread as waiting for input for as long as it lives.
struct input_wait {
    input_wait() { waiting_for_input = true; }
    ~input_wait() { waiting_for_input = false; }
    input_wait(const input_wait&) = delete;
    input_wait& operator=(const input_wait&) = delete;
};

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0;  // unlike _isatty, false for the NUL device
}

struct windows_port final : console_port {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    bool input_is_console = is_console(input);
    console_input_decoder console_text;
    bool console_ended = false;

    windows_port() {
        // Nothing here reads or writes through the C runtime's streams; should anything
        // ever do, it must not translate line ends or stop at a Ctrl+Z either.
        _setmode(_fileno(stdin), _O_BINARY);
        _setmode(_fileno(stdout), _O_BINARY);
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &main_thread, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
        SetConsoleCtrlHandler(note_interrupt, TRUE);
    }

    read_result read(char* into, std::size_t size) override {
        for (;;) {
            if (interrupt_received) return {io_status::interrupted, 0};
            const read_result got = input_is_console ? read_console(into, size) : read_bytes(into, size);
            if (interrupt_received) return {io_status::interrupted, 0};
            if (got.status != io_status::ok || got.count > 0) return got;
        }
    }

    read_result read_bytes(char* into, std::size_t size) {
        DWORD got = 0;
        BOOL done = FALSE;
        {
            const input_wait wait;
            if (interrupt_received) return {io_status::interrupted, 0};
            done = ReadFile(input, into, static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30)), &got, nullptr);
        }
        if (done) return {got > 0 ? io_status::ok : io_status::end, got};
        switch (GetLastError()) {
            case ERROR_BROKEN_PIPE: return {io_status::end, 0};  // the writer closed its end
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
            const input_wait wait;
            if (interrupt_received) return {io_status::interrupted, 0};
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

    io_status write(std::string_view bytes) override {
        while (!bytes.empty()) {
            DWORD put = 0;
            const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
            if (!WriteFile(output, bytes.data(), chunk, &put, nullptr) || put == 0) return io_status::failed;
            bytes.remove_prefix(put);
        }
        return io_status::ok;
    }

    void report(std::string_view message) override {
        while (!message.empty()) {
            DWORD put = 0;
            if (!WriteFile(error, message.data(), static_cast<DWORD>(message.size()), &put, nullptr) || put == 0) return;
            message.remove_prefix(put);
        }
    }

    std::string_view line_end() const override { return "\r\n"; }
};

}  // namespace

console_port& standard_console_port() {
    static windows_port port;
    return port;
}

}  // namespace greatest
