// parse_number against what it stands on (std::from_chars) and the usual alternatives
// (fast_float, strtod), corpus by corpus; then a table of the ratios of this run.

#include <benchmark/benchmark.h>
#include <fast_float/fast_float.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "corpora.hpp"
#include "number_text.hpp"
#include "ratio_table.hpp"

namespace {

using bench::corpus;
using bench::text_corpus;

// An entry that parse_number does not accept counts as -1.0 and is still timed; nothing here
// reports it.
double parse_with_number_text(const text_corpus& texts, std::size_t i) {
    return greatest::parse_number(texts[i]).value_or(-1.0);
}

// The parsers take the corpus and an index, not a string_view, because strtod needs the C string
// that only the corpus can give. As above, a failed conversion leaves -1.0.
double parse_with_from_chars(const text_corpus& texts, std::size_t i) {
    const std::string_view text = texts[i];
    double value = -1.0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

double parse_with_fast_float(const text_corpus& texts, std::size_t i) {
    const std::string_view text = texts[i];
    double value = -1.0;
    fast_float::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// strtod is given no length: it stops at the NUL that text_corpus::add puts after each text.
// Without that NUL it could read on into the digits of the next entry.
double parse_with_strtod(const text_corpus& texts, std::size_t i) { return std::strtod(texts.c_str(i), nullptr); }

using parse_function = double (*)(const text_corpus&, std::size_t);

// One iteration parses the whole corpus, so a long-entry corpus, which holds a single text, counts
// as one item here.
void run_parse(benchmark::State& state, const text_corpus& texts, parse_function parse) {
    for (auto _ : state) {
        for (std::size_t i = 0; i < texts.size(); ++i) benchmark::DoNotOptimize(parse(texts, i));
    }
    bench::count_items(state, texts.size());
}

struct parser {
    const char* name;
    parse_function parse;
    bool reads_entries;  // the decorated entry; the others read the plain ASCII text
};

// The order matters: register_long_entry_benchmarks takes the first two rows by index, and its
// results are looked up as parse_number and from_chars. A new row belongs after them.
constexpr parser parsers[] = {
    {"parse_number", parse_with_number_text, true},
    {"from_chars", parse_with_from_chars, false},
    {"fast_float", parse_with_fast_float, false},
    {"strtod", parse_with_strtod, false},
};

// Expects corpora in the order of bench::cases, one for each case, since both are read with the
// same index.
void register_corpus_benchmarks(const std::vector<corpus>& corpora) {
    for (std::size_t c = 0; c < bench::case_count; ++c) {
        for (const parser& p : parsers) {
            // On decorated corpora only parse_number reads something new; from_chars on
            // the plain twin is the reference of the ratio.
            const bool plain = bench::is_plain(bench::cases[c]);
            if (!plain && p.parse != parse_with_number_text && p.parse != parse_with_from_chars) continue;
            // Both branches name an existing corpus, so nothing is copied. The lambda below
            // captures the corpus this reference is bound to, not the local name, so it stays
            // valid after the loop as long as the vector is neither resized nor destroyed.
            const text_corpus& texts = p.reads_entries ? corpora[c].entries : corpora[c].plain;
            const std::string name = std::string(p.name) + "/" + bench::cases[c].label;
            benchmark::RegisterBenchmark(name.c_str(), [&texts, parse = p.parse](benchmark::State& state) {
                run_parse(state, texts, parse);
            });
        }
    }
}

// One entry of many digits: the time must grow with the length, and no faster.
void register_long_entry_benchmarks(const std::vector<text_corpus>& long_entries) {
    for (const text_corpus& entry : long_entries) {
        const std::string size = std::to_string(entry[0].size());
        // The braces copy the two rows into a temporary list, which is gone when the benchmarks
        // run; the lambda therefore takes the function pointer by value.
        for (const parser& p : {parsers[0], parsers[1]}) {
            const std::string name = std::string(p.name) + "/long_digits_" + size;
            benchmark::RegisterBenchmark(name.c_str(), [&entry, parse = p.parse](benchmark::State& state) {
                run_parse(state, entry, parse);
                // These come after run_parse because its count is 1, the whole entry, while the
                // table for long entries wants the time of one digit.
                state.counters["items"] = static_cast<double>(entry[0].size());  // per digit
                // The rate is digits times iterations over the time, and kInvert turns it into
                // seconds per digit. With 1,000,000 digits and 10 iterations in 0.02 s, that is
                // 500,000,000 digits a second, or 2 ns a digit.
                state.counters["per_item"] = benchmark::Counter(static_cast<double>(entry[0].size()),
                                                                benchmark::Counter::kIsIterationInvariantRate |
                                                                    benchmark::Counter::kInvert);
            })->Unit(benchmark::kMillisecond);
        }
    }
}

void print_ratio_table(const bench::per_item_collector& times, const std::vector<text_corpus>& long_entries) {
    std::printf("\nparse: median CPU time per entry (ns) and ratio to std::from_chars on the plain text\n");
    std::printf("%-26s %13s %11s %11s %9s %12s\n", "corpus", "parse_number", "from_chars", "fast_float", "strtod",
                "ours/from_c");
    for (const auto& c : bench::cases) {
        const std::string label = c.label;
        const double ours = times.nanoseconds("parse_number/" + label);
        const double reference = times.nanoseconds("from_chars/" + label);
        // On decorated rows fast_float and strtod were never registered, so those two lookups ask
        // for benchmarks that did not run.
        std::printf("%-26s %13s %11s %11s %9s %12s\n", c.label, bench::time_text(ours).c_str(),
                    bench::time_text(reference).c_str(),
                    bench::time_text(times.nanoseconds("fast_float/" + label)).c_str(),
                    bench::time_text(times.nanoseconds("strtod/" + label)).c_str(),
                    bench::ratio_text(ours, reference).c_str());
    }
    std::printf("\nlong entries: median CPU time per digit (ns)\n");
    std::printf("%-26s %13s %11s %12s\n", "digits", "parse_number", "from_chars", "ours/from_c");
    for (const text_corpus& entry : long_entries) {
        const std::string size = std::to_string(entry[0].size());
        const double ours = times.nanoseconds("parse_number/long_digits_" + size);
        const double reference = times.nanoseconds("from_chars/long_digits_" + size);
        // Three decimals are printed directly, since the cost of one digit can be well below a
        // nanosecond.
        std::printf("%-26s %13.3f %11.3f %12s\n", size.c_str(), ours, reference, bench::ratio_text(ours, reference).c_str());
    }
    std::printf("goals: docs/performance.md\n");
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t items = bench::take_items_flag(argc, argv, 1'000'000);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    std::vector<corpus> corpora;
    // Each case is built, decorated ones too, so that its plain texts can serve from_chars as the
    // reference.
    for (const auto& c : bench::cases) corpora.push_back(bench::make_corpus(c, items));
    // 1, 10 and 100 bytes per item: 100 MB of digits at the full size.
    std::vector<text_corpus> long_entries(3);
    // With the default items the lengths are 1,000,000, 10,000,000 and 100,000,000 digits; a
    // smaller count shrinks the three together.
    for (std::size_t i = 0, length = items; i < long_entries.size(); ++i, length *= 10) {
        long_entries[i].add(bench::long_digits(length));
    }

    // From here until the benchmarks have run, corpora and long_entries must stay as they are: the
    // registered lambdas refer to their elements.
    register_corpus_benchmarks(corpora);
    register_long_entry_benchmarks(long_entries);
    bench::per_item_collector times;
    benchmark::RunSpecifiedBenchmarks(&times);
    print_ratio_table(times, long_entries);
    benchmark::Shutdown();
}
