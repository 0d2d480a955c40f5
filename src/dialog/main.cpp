#include "console.hpp"
#include "dialog.hpp"

int main() {
    greatest::console con(greatest::standard_console_port());
    const greatest::dialog_end end = greatest::run_dialog(con);
    return greatest::finish_dialog(con, end);
}
