// Linked into the test programs that CTest runs twice: with GREATEST_SHORTCUTS=off in the
// environment (the second run), parse_number and format_number take their general paths
// only, so that every table row holds each shortcut to them.
#include <cstdlib>
#include <cstring>

#include "number_text.hpp"

namespace {

const bool shortcuts_set = [] {
    const char* const setting = std::getenv("GREATEST_SHORTCUTS");
    greatest::use_shortcuts(setting == nullptr || std::strcmp(setting, "off") != 0);
    return true;
}();

}  // namespace
