// Linked into the console's and the dialog's test programs beside shortcuts_from_environment:
// with GREATEST_SHORTCUTS=off the console takes no line inline either, so that every line
// goes the long way and the dialog tests hold the inline path to it.
#include "console.hpp"
#include "shortcuts_setting.hpp"

namespace {

const bool inline_lines_set = [] {
    greatest::use_inline_lines(greatest::testing::shortcuts_on_in_environment());
    return true;
}();

}  // namespace
