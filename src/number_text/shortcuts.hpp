// Internal to number_text: whether the shortcuts may answer, or only the general paths.
#pragma once

namespace greatest {

// Read once by parse_number, and by format_number once for each of its three shortcuts. Only
// the tests turn it off (use_shortcuts). Defined in parse_number.cpp, not inline: MinGW's
// linker warns of an inline variable in a program optimized across its files.
extern bool shortcuts_enabled;

// For the tests only: with false, parse_number and format_number take none of their
// shortcuts, only their general paths, so that the same tables hold every shortcut to them.
void use_shortcuts(bool on);

}  // namespace greatest
