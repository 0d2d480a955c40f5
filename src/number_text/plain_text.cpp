// parse_number's second and third tries: std::from_chars on the entry trimmed of narrow
// white space, as it is and then, for a short entry that needs them, after steps 1 and 2.
// In a source file of its own so that the compiler keeps them out of parse_number, whose
// first try then needs only a small stack frame.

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
    if (entry.empty() || entry.back() == ')') return false;  // both callers bound the size
    // A non-ASCII byte first or last (other scripts' digits, wide white space) is never read
    // whole: such entries skip a failing from_chars, about 100 instructions.
    if (static_cast<unsigned char>(entry.front()) >= 0x80 || static_cast<unsigned char>(entry.back()) >= 0x80) return false;
    const auto result = std::from_chars(entry.data(), entry.data() + entry.size(), value);
    if (result.ec != std::errc{} || result.ptr != entry.data() + entry.size()) return false;
    // "-nan" is a NaN with its sign bit set, whatever from_chars makes of it.
    if (std::isnan(value)) value = std::copysign(value, entry.front() == '-' ? -1.0 : 1.0);
    return true;
}

// Entries up to this length that need steps 1 and 2 (other scripts' digits, underscores,
// wide white space) are mapped whole for the third try; longer ones go to the reader.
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

}  // namespace

// Steps 1 and 2 are not run first: when from_chars reads all of the trimmed entry, and it
// does not end in ')', the entry holds only characters of from_chars' grammar outside
// "nan(...)", none of them an underscore or a non-ASCII byte, so the steps would leave it
// as it is. Not scanning for them first saves about 30 instructions an entry.
bool read_plain_text_with_from_chars(std::string_view entry, double& value) {
    return entry.size() <= shortcut_length && read_with_from_chars(entry, value);
}

bool read_mapped_text_with_from_chars(std::string_view entry, double& value) {
    // An entry that needs no mapping has been read as it is, by the try before.
    if (entry.size() > mapped_shortcut_length || needs_no_mapping(entry)) return false;
    char ascii[mapped_shortcut_length];
    return read_with_from_chars({ascii, character_mapper::map_whole(entry, ascii)}, value);
}

}  // namespace greatest
