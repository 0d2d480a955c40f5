// Arbitrary bytes as an entry: where the fast path for plain entries gives a value, by one
// exact operation or by the 128-bit product, std::from_chars must read the same text as a
// whole and give the same bits; and the path must never give a value for a text that
// parse_number rejects.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "exact_decimal.hpp"
#include "fuzz_support.hpp"
#include "number_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace greatest::fuzz;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto fast = greatest::exact_decimal(input);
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
