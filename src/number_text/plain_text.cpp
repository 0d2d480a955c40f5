// parse_number's second try: std::from_chars on the entry as ASCII, trimmed of narrow white
// space. In a source file of its own so that the compiler keeps it out of parse_number,
// whose first try then needs no stack frame.

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <system_error>

#include "byte_words.hpp"
#include "entry_characters.hpp"
#include "entry_state.hpp"
#include "exact_decimal.hpp"

namespace greatest {
namespace {

using namespace byte_words;

// Within this length, an exponent too long for a from_chars to count in full (one may
// stop counting somewhere past ten thousand) still puts the value far out of range,
// where from_chars reports it and the full steps take over.
constexpr std::size_t shortcut_length = 4096;

// The value of `entry` when from_chars alone settles it: once narrow white space is
// trimmed, the rest read all through and in range, and in our grammar too (from_chars also
// reads "nan(...)", which we do not). Such an entry is ASCII without underscores, so the
// steps would only repeat what from_chars checks. false leaves the decision to the steps,
// rejection included. (The shortcut's functions give a bool and the value through a
// reference, not an optional, which GCC moves through memory at every step.)
bool read_with_from_chars(std::string_view entry, double& value) {
    const auto may_trim = [](char c) { return static_cast<unsigned char>(c) <= ' ' && is_narrow_space(c); };
    while (!entry.empty() && may_trim(entry.front())) entry.remove_prefix(1);
    while (!entry.empty() && may_trim(entry.back())) entry.remove_suffix(1);
    if (entry.empty() || entry.size() > shortcut_length || entry.back() == ')') return false;
    const auto result = std::from_chars(entry.data(), entry.data() + entry.size(), value);
    if (result.ec != std::errc{} || result.ptr != entry.data() + entry.size()) return false;
    // "-nan" is a NaN with its sign bit set, whatever from_chars makes of it.
    if (std::isnan(value)) value = std::copysign(value, entry.front() == '-' ? -1.0 : 1.0);
    return true;
}

// Entries up to this length that need steps 1 and 2 (other scripts' digits, underscores,
// wide white space) are mapped whole for the shortcuts; longer ones go to the reader.
constexpr std::size_t mapped_shortcut_length = 256;

// Whether the entry is ASCII without underscores: then steps 1 and 2 leave it as it is.
// A word at a time, the last one overlapping the one before.
bool needs_no_mapping(std::string_view entry) {
    const auto marks = [](std::uint64_t word) { return (word & each_byte(0x80)) | zero_bytes(word ^ each_byte('_')); };
    const char* const p = entry.data();
    const std::size_t size = entry.size();
    if (size == 0) return true;
    if (size <= 8) return marks(exact_decimal_detail::word_of(p, size)) == 0;  // zeros above: no marks
    std::uint64_t found = 0;
    for (std::size_t i = 0; i + 8 < size; i += 8) found |= marks(eight_bytes_at(reinterpret_cast<const unsigned char*>(p + i)));
    return (found | marks(eight_bytes_at(reinterpret_cast<const unsigned char*>(p + size - 8)))) == 0;
}

// The text from_chars reads for the second try: the entry itself, or its short ASCII form
// after steps 1 and 2 in `ascii`; empty when the entry is for the reader alone.
std::string_view plain_text(std::string_view entry, char* ascii) {
    if (entry.size() > shortcut_length) return {};
    if (needs_no_mapping(entry)) return entry;
    if (entry.size() > mapped_shortcut_length) return {};
    return {ascii, character_mapper::map_whole(entry, ascii)};
}

}  // namespace

bool read_plain_text_with_from_chars(std::string_view entry, double& value) {
    char ascii[mapped_shortcut_length];
    return read_with_from_chars(plain_text(entry, ascii), value);
}

}  // namespace greatest
