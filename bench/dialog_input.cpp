// Writes the input of a throughput run: CYCLES cycles of three ordinary numbers and "y",
// then "n". With --expected it writes instead the digest of the exact output the dialog
// must give for that input (output_digest.hpp), worked out from the texts alone.
//
// The numbers are integers and decimals of up to 7 significant digits whose last digit is
// not zero ("42", "-7", "3.5", "-1234.567"): their shown text is the typed text, with
// ".0" after an integer, so the expected output needs no conversion of its own.
//
// With --wide it writes instead the input of a second, wider corpus of what people type
// (input only: its expected output would need the conversions it measures): whole numbers
// of up to 12 digits, decimals of up to 17 significant digits, exponents of both signs
// and either letter, a '+', leading zeros, a trailing '.', and negative zero, mixed. With a
// shape after --wide, only entries of that shape, to see what each costs: whole, decimal,
// exponent, plus, leading_zeros, trailing_point or zero; or fifteen, numbers of 15
// significant digits, whole or decimal, which the mix holds only among its decimals.
//
//   dialog_input CYCLES [--expected | --wide [SHAPE]]

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "output_digest.hpp"

namespace {

struct ordinary_number {
    std::string typed;
    std::string shown;
    std::int64_t thousandths;  // the exact value, for the comparison
};

class number_source {
public:
    ordinary_number next() {
        const unsigned decimals = below(4);
        std::int64_t scaled = static_cast<std::int64_t>(below(2'000'000)) - 1'000'000;
        if (decimals > 0 && scaled % 10 == 0) scaled += scaled < 0 ? -1 : 1;  // last digit not zero
        ordinary_number number;
        number.typed = text_of(scaled, decimals);
        number.shown = decimals == 0 ? number.typed + ".0" : number.typed;
        number.thousandths = scaled * power_of_ten(3 - decimals);
        return number;
    }

    // One entry of the wider corpus, its shape chosen at random, or `only` (0 to 8, in the
    // order of the cases; 1 and 2 are both decimals, and 8 is never chosen at random). (Built by appending: GCC 12 warns
    // falsely of overlapping copies in `"." + text`.)
    std::string next_wide(int only = -1) {
        std::string text = below(3) == 0 ? "-" : "";
        switch (only >= 0 ? static_cast<unsigned>(only) : below(8)) {
            case 0: append_digits(text, 1 + below(12), false); break;  // a whole number
            case 1:
            case 2: {  // a decimal of up to 17 significant digits
                const unsigned count = 2 + below(16);
                const unsigned before_point = 1 + below(count - 1);
                append_digits(text, before_point, false);
                text += '.';
                append_digits(text, count - before_point, true);
                break;
            }
            case 3: {  // an exponent of either sign
                const unsigned count = 1 + below(6);
                append_digits(text, 1, false);
                if (count > 1) {
                    text += '.';
                    append_digits(text, count - 1, true);
                }
                text += below(4) == 0 ? 'E' : 'e';
                const char* const exponent_signs[] = {"", "-", "+", "-"};
                text += exponent_signs[below(4)];
                text += std::to_string(below(40));
                break;
            }
            case 4:  // a '+'
                text.assign(1, '+');
                append_digits(text, 1 + below(6), false);
                text += '.';
                append_digits(text, 1 + below(4), true);
                break;
            case 5:  // leading zeros
                text.append(1 + below(3), '0');
                append_digits(text, 1 + below(5), false);
                if (below(2) == 0) {
                    text += '.';
                    append_digits(text, 1 + below(3), true);
                }
                break;
            case 6:  // a trailing '.'
                append_digits(text, 1 + below(8), false);
                text += '.';
                break;
            case 7: {  // zero, negative or not
                const char* const zeros[] = {"-0", "-0.0", "0", "-0.", "0.0"};
                text.assign(zeros[below(5)]);
                break;
            }
            default: {  // 15 significant digits, whole or not: asked for by name only, not in the mix
                if (below(2) == 0) {
                    append_digits(text, 15, false);
                } else {
                    const unsigned before_point = 1 + below(14);
                    append_digits(text, before_point, false);
                    text += '.';
                    append_digits(text, 15 - before_point, true);
                }
            }
        }
        return text;
    }

private:
    std::uint64_t state_ = 0x9e3779b97f4a7c15;

    // xorshift64*: small and the same everywhere.
    unsigned below(unsigned bound) {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return static_cast<unsigned>((state_ * 0x2545f4914f6cdd1d) >> 32) % bound;
    }

    // `count` random digits: the first not zero before a point, the last not zero after
    // one (a typed decimal rarely ends in 0).
    void append_digits(std::string& text, unsigned count, bool after_point) {
        for (unsigned i = 0; i < count; ++i) {
            const bool nonzero = after_point ? i + 1 == count : i == 0;
            text += static_cast<char>('0' + (nonzero ? 1 + below(9) : below(10)));
        }
    }

    static std::int64_t power_of_ten(unsigned n) {
        std::int64_t p = 1;
        while (n-- > 0) p *= 10;
        return p;
    }

    static std::string text_of(std::int64_t scaled, unsigned decimals) {
        const bool negative = scaled < 0;
        std::string digits = std::to_string(negative ? -scaled : scaled);
        if (decimals > 0) {
            if (digits.size() <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
            digits.insert(digits.size() - decimals, 1, '.');
        }
        return negative ? "-" + digits : digits;
    }
};

// The same three tests as the dialog, in the same order.
int greatest_of(const ordinary_number (&nums)[3]) {
    if (nums[0].thousandths > nums[1].thousandths) return nums[0].thousandths > nums[2].thousandths ? 0 : 2;
    if (nums[1].thousandths > nums[2].thousandths) return 1;
    return 2;
}

constexpr std::string_view prompts[] = {"Enter The First Number: ", "Enter The Second Number: ",
                                        "Enter The Third Number: "};
constexpr std::string_view names[] = {"First", "Second", "Third"};

// One cycle of three ordinary numbers: its input, or with `expected` its output.
void cycle_of_ordinary_numbers(const ordinary_number (&nums)[3], bool expected, bench::output_digest& digest,
                               std::string& input) {
    if (!expected) {
        for (const auto& num : nums) input += num.typed + "\n";
        input += "y\n";
        return;
    }
    digest.add("Please, Enter the Numbers you want to compare\n------------------------------\n");
    for (const auto prompt : prompts) digest.add(prompt);
    const int greatest = greatest_of(nums);
    digest.add("------------------------------\nThe ");
    digest.add(names[greatest]);
    digest.add(" number ('");
    digest.add(nums[greatest].shown);
    digest.add("') is the greatest\n-> do you want to perform another password? (y/n)");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strtoull(argv[1], nullptr, 10) == 0) {
        std::fprintf(stderr, "usage: %s CYCLES [--expected | --wide [SHAPE]]\n", argv[0]);
        return 2;
    }
    const unsigned long long cycles = std::strtoull(argv[1], nullptr, 10);
    const bool expected = argc > 2 && std::string_view(argv[2]) == "--expected";
    const bool wide = argc > 2 && std::string_view(argv[2]) == "--wide";
    int only = -1;
    if (wide && argc > 3) {
        constexpr std::string_view shapes[] = {"whole", "decimal", "", "exponent", "plus", "leading_zeros", "trailing_point",
                                               "zero", "fifteen"};
        for (int i = 0; i < 9; ++i) {
            if (!shapes[i].empty() && shapes[i] == argv[3]) only = i;
        }
        if (only < 0) {
            std::fprintf(stderr,
                         "%s: no shape %s (whole, decimal, exponent, plus, leading_zeros, trailing_point, zero, fifteen)\n",
                         argv[0], argv[3]);
            return 2;
        }
    }

    number_source source;
    bench::output_digest digest;
    std::string input;
    for (unsigned long long cycle = 0; cycle < cycles; ++cycle) {
        if (wide) {
            for (int i = 0; i < 3; ++i) (input += source.next_wide(only)) += '\n';
            input += "y\n";
        } else {
            ordinary_number nums[3] = {source.next(), source.next(), source.next()};
            cycle_of_ordinary_numbers(nums, expected, digest, input);
        }
        if (!expected && input.size() > 60'000 && cycle + 1 < cycles) {
            std::fwrite(input.data(), 1, input.size(), stdout);
            input.clear();
        }
    }
    if (expected) {
        // The last answer is "n": no new cycle, the closing line.
        digest.add("program exited\n");
        digest.print(stdout);
        return 0;
    }
    // The last cycle's "y" becomes "n".
    if (cycles > 0) input.replace(input.size() - 2, 1, "n");
    std::fwrite(input.data(), 1, input.size(), stdout);
}
