// Converts one corpus a given number of times with one function, and nothing else, so
// that two runs under callgrind (R and 2R rounds) give the instructions per item.
//
//   conversion_work parse_number|from_chars|exact_decimal|format_number|to_chars CORPUS ITEMS ROUNDS
//   conversion_work --corpora
//
// The second form lists the corpora of corpora.hpp, one a line: the label, then "plain"
// or "decorated" (the plain ones hold values to format too), for scripts that go through
// them all (instructions.sh).
//
// exact_decimal is the fast path for short entries with std::from_chars behind it for
// the entries it leaves, on the plain text: what parse_number will cost on them.

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "corpora.hpp"
#include "exact_decimal.hpp"
#include "number_text.hpp"

namespace {

// Keeps the results alive without a call the compiler can see through.
volatile double value_sink;
volatile std::size_t size_sink;

void parse_all(const bench::text_corpus& texts, bool ours) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string_view text = texts[i];
        double value = -1.0;
        if (ours) {
            value = greatest::parse_number(text).value_or(-1.0);
        } else {
            std::from_chars(text.data(), text.data() + text.size(), value);
        }
        value_sink = value;
    }
}

void exact_decimal_all(const bench::text_corpus& texts) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string_view text = texts[i];
        double value = -1.0;
        if (const auto fast = greatest::exact_decimal(text)) {
            value = *fast;
        } else {
            std::from_chars(text.data(), text.data() + text.size(), value);
        }
        value_sink = value;
    }
}

void format_all(const std::vector<double>& values, bool ours) {
    char out[32];
    for (const double value : values) {
        if (ours) {
            size_sink = greatest::format_number(value).size;
        } else {
            size_sink = static_cast<std::size_t>(std::to_chars(out, out + sizeof out, value).ptr - out);
        }
    }
}

const bench::corpus_case* find_case(std::string_view label) {
    for (const auto& c : bench::cases) {
        if (label == c.label) return &c;
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--corpora") {
        for (const auto& c : bench::cases) std::printf("%s %s\n", c.label, bench::is_plain(c) ? "plain" : "decorated");
        return 0;
    }
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: %s parse_number|from_chars|exact_decimal|format_number|to_chars CORPUS ITEMS ROUNDS\n"
                     "       %s --corpora\n",
                     argv[0], argv[0]);
        return 2;
    }
    const std::string_view function = argv[1];
    const bench::corpus_case* const c = find_case(argv[2]);
    if (c == nullptr) {
        std::fprintf(stderr, "no corpus %s\n", argv[2]);
        return 2;
    }
    // Exactly ITEMS items, long ones included, so that the counts divide evenly.
    const bench::corpus corpus = bench::make_corpus(*c, std::strtoull(argv[3], nullptr, 10) * c->size_divisor);
    const unsigned long rounds = std::strtoul(argv[4], nullptr, 10);
    for (unsigned long round = 0; round < rounds; ++round) {
        if (function == "parse_number") parse_all(corpus.entries, true);
        else if (function == "from_chars") parse_all(corpus.plain, false);
        else if (function == "exact_decimal") exact_decimal_all(corpus.plain);
        else if (function == "format_number") format_all(corpus.values, true);
        else if (function == "to_chars") format_all(corpus.values, false);
        else return 2;
    }
}
