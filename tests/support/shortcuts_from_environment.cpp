// Linked into the test programs that CTest runs twice: with GREATEST_SHORTCUTS=off in the
// environment (the second run), parse_number and format_number take their general paths
// only, so that every table row holds each shortcut to them.
#include "shortcuts.hpp"
#include "shortcuts_setting.hpp"

namespace {

const bool shortcuts_set = [] {
    greatest::use_shortcuts(greatest::testing::shortcuts_on_in_environment());
    return true;
}();

}  // namespace
