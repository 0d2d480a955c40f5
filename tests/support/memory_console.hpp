// A console port in memory, for tests: input comes from a script of chunks, output is kept.
//
// Each read() hands out the next scripted chunk, or as much of it as was asked for (the
// rest comes with the following reads), so a test decides exactly which bytes are already
// there when the console looks for a line. A step may be an interrupt, the end or a failure
// in place of a chunk, or a chunk or an end that an interrupt comes with (as a Ctrl+C while
// the input is ready: the read brings its bytes, and the port is marked interrupted; or one
// that also ends the writer of a pipeline); after the script, every read gives `end`.
//
// Each write() is kept as its own string, so a test sees where the console flushed; and each
// read records how much output had been written by then, which shows whether a prompt was
// visible before the program waited.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console.hpp"

namespace greatest {

struct memory_port final : console_port {
    struct step {
        io_status status;  // ok: `bytes` is input; anything else: that read gives this status
        std::string bytes;
        bool interrupt_comes_too = false;  // with an ok chunk or an end: marks the port interrupted
    };

    memory_port() = default;
    explicit memory_port(std::vector<std::string> chunks) {
        for (std::string& chunk : chunks) script.push_back({io_status::ok, std::move(chunk)});
    }

    // Input
    std::vector<step> script;
    std::size_t next_step = 0;
    std::size_t taken_of_step = 0;          // bytes of script[next_step] already read
    std::vector<std::size_t> written_at_read;  // output.size() at each read call

    // Output
    std::vector<std::string> writes;  // the successful writes, one string each
    std::string output;               // all of them, in order
    std::size_t write_calls = 0;
    std::size_t fail_writes_from = std::numeric_limits<std::size_t>::max();  // 0-based call index
    io_status write_failure = io_status::failed;

    std::string reports;
    std::string line_terminator = "\n";
    std::size_t block = least_output_block;  // what output_block says
    std::size_t later_block = 0;             // if not 0, what it says when asked again
    mutable std::size_t output_block_calls = 0;

    std::size_t output_block() const override {
        return ++output_block_calls > 1 && later_block != 0 ? later_block : block;
    }

    std::size_t read_calls() const { return written_at_read.size(); }

    read_result read(char* into, std::size_t size) override {
        written_at_read.push_back(output.size());
        // An empty chunk would read as `ok` with nothing in it, which no platform does.
        while (next_step < script.size() && script[next_step].status == io_status::ok &&
               script[next_step].bytes.empty()) {
            ++next_step;
        }
        if (next_step == script.size()) return {io_status::end, 0};
        const step& current = script[next_step];
        if (current.status != io_status::ok) {
            ++next_step;
            if (current.interrupt_comes_too) note_interrupt();
            return {current.status, 0};
        }
        if (current.interrupt_comes_too) note_interrupt();
        const std::size_t count = std::min(size, current.bytes.size() - taken_of_step);
        std::memcpy(into, current.bytes.data() + taken_of_step, count);
        taken_of_step += count;
        if (taken_of_step == current.bytes.size()) {
            ++next_step;
            taken_of_step = 0;
        }
        return {io_status::ok, count};
    }

    io_status write(std::string_view bytes) override {
        if (write_calls++ >= fail_writes_from) return write_failure;
        writes.emplace_back(bytes);
        output.append(bytes);
        return io_status::ok;
    }

    void report(std::string_view message) override { reports.append(message); }

    std::string_view line_end() const override { return line_terminator; }
};

}  // namespace greatest
