// The comparison dialog: three numbers in, the greatest named, again until "n".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console.hpp"

namespace greatest {

enum class position { first, second, third };

// Which position to name. Exactly these tests, in this order, settle every tie and NaN:
// num_1 > num_2 ? (num_1 > num_3 ? first : third) : (num_2 > num_3 ? second : third).
position pick_greatest(double num_1, double num_2, double num_3);

// What a report shows of a rejected entry: its first bytes and its length. An entry read
// in pieces may be rejected before its end; then `size` counts the bytes read, and more
// followed.
struct entry_excerpt {
    static constexpr std::size_t kept_bytes = 64;
    char first[kept_bytes];
    std::size_t first_size = 0;
    std::uint64_t size = 0;
    bool went_on = false;

    entry_excerpt() {}  // `first` is filled only as far as `first_size` says
    std::string_view start() const { return {first, first_size}; }
    void add(std::string_view piece);
};

enum class dialog_outcome { closed, not_a_number, end_of_input, interrupted, input_failed, output_failed, out_of_memory };

struct dialog_end {
    dialog_outcome outcome;
    entry_excerpt rejected_entry;  // for not_a_number
};

// Runs cycles until the answer is "n" or "N" (then writes the closing line) or something
// ends the dialog early. Output may still be buffered: see finish_dialog.
dialog_end run_dialog(console& con);

// Flushes what the dialog wrote, reports a failure on standard error, and gives the
// process exit status: 0 only when the dialog closed and all its output was written.
// Needs no memory but what the console holds already, so it can end an out-of-memory run.
int finish_dialog(console& con, const dialog_end& end);

// The exit statuses; finish_dialog gives each way the dialog can end one of them.
namespace exit_status {
inline constexpr int closed = 0;
inline constexpr int not_a_number = 1;
inline constexpr int end_of_input = 2;
inline constexpr int io_failed = 3;
inline constexpr int out_of_memory = 4;
inline constexpr int interrupted = 130;  // 128 + SIGINT, as shells report it
}  // namespace exit_status

// Writes the report line of a failure to standard error, in one piece (nothing when the
// dialog closed). Memory may have run out: a rejected entry is then left out of its report,
// and every other report is put together on the stack.
void report_failure(console_port& port, const dialog_end& end);

// The report line for standard error.
std::string failure_report(const dialog_end& end);

// Quotes an entry for a report: printable ASCII as it is, everything else escaped, so that
// nothing typed can drive the terminal; long entries are shortened.
std::string quote_entry(std::string_view entry);
std::string quote_entry(const entry_excerpt& entry);

}  // namespace greatest
