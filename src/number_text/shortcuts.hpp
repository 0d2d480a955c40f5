// Internal to number_text: whether the shortcuts may answer, or only the general paths.
#pragma once

namespace greatest {

// Read once per parse_number and format_number call; only the tests turn it off
// (use_shortcuts in number_text.hpp).
inline bool shortcuts_enabled = true;

}  // namespace greatest
