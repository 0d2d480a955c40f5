// The entry point: the dialog over the standard streams, and the exit status it gives.

#include <new>
#include <optional>

#include "console.hpp"
#include "dialog.hpp"

// Memory may run out anywhere (a line longer than any before, an entry's mapped copy). The
// dialog then ends in order like any failure: what it wrote is flushed from the output
// buffer, allocated at the start, and the report is fixed text (report_failure). Throwing
// std::bad_alloc draws on the C++ runtime's own emergency reserve.
int main() {
    using namespace greatest;
    console_port& port = standard_console_port();
    const dialog_end out_of_memory{dialog_outcome::out_of_memory, {}};
    std::optional<console> con;
    try {
        con.emplace(port);
    } catch (const std::bad_alloc&) {
        report_failure(port, out_of_memory);  // nothing was written yet
        return exit_status::out_of_memory;
    }
    dialog_end end = out_of_memory;
    try {
        end = run_dialog(*con);
    } catch (const std::bad_alloc&) {
        end = out_of_memory;
    }
    return finish_dialog(*con, end);
}
