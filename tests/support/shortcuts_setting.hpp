// Whether the shortcuts are on for this run of a test program: CTest's second run of the
// programs that link a switch (CMakeLists.txt) sets GREATEST_SHORTCUTS=off.
#pragma once

#include <cstdlib>
#include <cstring>

namespace greatest::testing {

inline bool shortcuts_on_in_environment() {
    const char* const setting = std::getenv("GREATEST_SHORTCUTS");
    return setting == nullptr || std::strcmp(setting, "off") != 0;
}

}  // namespace greatest::testing
