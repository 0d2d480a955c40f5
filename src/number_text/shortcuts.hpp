// Internal to number_text: whether the shortcuts may answer, or only the general paths.
#pragma once

namespace greatest {

// Read once per parse_number and format_number call; only the tests turn it off
// (use_shortcuts in number_text.hpp). Defined in parse_number.cpp, not inline: MinGW's
// linker warns of an inline variable in a program optimized across its files.
extern bool shortcuts_enabled;

}  // namespace greatest
