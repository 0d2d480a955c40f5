// An entry as the dialog hands its lines to parse_number: in a buffer that may be read
// past the entry's end (entry_in_buffer), with bytes there that a read past the end must
// not take in.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string_view>

#include "number_text.hpp"

namespace greatest {

// What may follow an entry in the buffer: a line end and the next line, digits, a point,
// an exponent with its sign, NUL.
inline constexpr std::string_view bytes_after_entries[] = {"\n", "\r\n-7\n", "99999999", ".5e+5.5e", {"\0", 1}};

// The entry in a buffer of its own that holds entry_in_buffer::readable bytes from its
// start and not one more, so that the address sanitizer of the test builds catches a
// read past what the entry promises; `after`, over and over, fills the rest.
class entry_buffer {
public:
    entry_buffer(std::string_view entry, std::string_view after)
        : size_(entry.size()), bytes_(std::make_unique<char[]>(std::max(entry.size(), entry_in_buffer::readable))) {
        std::copy(entry.begin(), entry.end(), bytes_.get());
        for (std::size_t i = entry.size(); i < entry_in_buffer::readable; ++i) {
            bytes_[i] = after[(i - entry.size()) % after.size()];
        }
    }

    std::string_view text() const { return {bytes_.get(), size_}; }
    entry_in_buffer entry() const { return {text()}; }

private:
    std::size_t size_;
    std::unique_ptr<char[]> bytes_;
};

}  // namespace greatest
