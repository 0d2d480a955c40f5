// Arbitrary bytes as an entry: where the fast path for plain entries gives a value, by one
// exact operation or by the 128-bit product, std::from_chars must read the same text as a
// whole and give the same bits; the path must never give a value for a text that
// parse_number rejects; and it must give the same for the text in a buffer that it may
// read past the text's end.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "entry_buffer.hpp"
#include "exact_decimal.hpp"
#include "fuzz_support.hpp"
#include "number_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace greatest::fuzz;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto fast = greatest::exact_decimal(input);
    // In a buffer that may be read past the text's end, as parse_number reads the dialog's
    // lines, with each of the bytes that may follow it there: the same.
    for (const std::string_view after : greatest::bytes_after_entries) {
        const greatest::entry_buffer buffer(input, after);
        double value;
        const bool read = greatest::read_exact_decimal_in_buffer(buffer.text(), value);
        if (read != fast.has_value() || (read && bits_of(value) != bits_of(*fast))) {
            fail("exact_decimal differs on the text in a buffer", input, "followed by " + escaped(after));
        }
    }
    if (!fast) return 0;

    std::string_view text = input;
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);  // from_chars takes no '+'
    double standard = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), standard);
    if (result.ec != std::errc{} || result.ptr != text.data() + text.size()) {
        fail("exact_decimal gave a value for a text that std::from_chars does not read whole", input);
    }
    if (bits_of(*fast) != bits_of(standard)) {
        fail("exact_decimal and std::from_chars differ", input, hex_bits(*fast) + " against " + hex_bits(standard));
    }
    const auto full = greatest::parse_number(input);
    if (!full || bits_of(*full) != bits_of(*fast)) fail("exact_decimal gave a value that parse_number does not", input);
    return 0;
}
