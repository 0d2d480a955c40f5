// The exact fast path for short entries (exact_decimal) against std::from_chars, on the
// plain text of each plain corpus: the fast path alone, the fast path with from_chars
// behind it for what it leaves (what parse_number will cost once it calls it), and
// from_chars; then a table of the ratios of this run and the share of entries taken.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <string>

#include "corpora.hpp"
#include "exact_decimal.hpp"
#include "ratio_table.hpp"

namespace {

using bench::text_corpus;

// An entry the fast path declines comes back as -1.0, so its time here is the cost of declining,
// not of a conversion.
double fast_path_only(std::string_view text) { return greatest::exact_decimal(text).value_or(-1.0); }

// Starts from -1.0 because std::from_chars leaves the value untouched when it fails; the error
// code is not looked at.
double from_chars_value(std::string_view text) {
    double value = -1.0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// An entry the fast path declines pays for both attempts, so this row can be slower than
// from_chars alone where few entries are taken.
double fast_path_then_from_chars(std::string_view text) {
    if (const auto fast = greatest::exact_decimal(text)) return *fast;
    return from_chars_value(text);
}

using parse_function = double (*)(std::string_view);

struct parser {
    const char* name;
    parse_function parse;
};

// main builds its lookup keys from these same names, so a rename here has to be made there too.
constexpr parser parsers[] = {
    {"exact_decimal", fast_path_only},
    {"exact_then_from_chars", fast_path_then_from_chars},
    {"from_chars", from_chars_value},
};

// One iteration goes through the whole corpus; texts.size() is handed to count_items so that times
// can be given per entry.
void run_parse(benchmark::State& state, const text_corpus& texts, parse_function parse) {
    for (auto _ : state) {
        for (std::size_t i = 0; i < texts.size(); ++i) benchmark::DoNotOptimize(parse(texts[i]));
    }
    bench::count_items(state, texts.size());
}

// Counts in a separate, untimed pass: 3 entries taken out of 4 give 0.75, which main shows as 75%.
// An empty corpus gives 0.0 instead of a division by zero.
double share_taken(const text_corpus& texts) {
    std::size_t taken = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) taken += greatest::exact_decimal(texts[i]).has_value() ? 1u : 0u;
    return texts.size() == 0 ? 0.0 : static_cast<double>(taken) / static_cast<double>(texts.size());
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t items = bench::take_items_flag(argc, argv, 1'000'000);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    std::vector<text_corpus> texts;
    for (const auto& c : bench::cases) {
        // A decorated case gets an empty corpus, so that texts[c] and bench::cases[c] stay the
        // same case.
        texts.push_back(bench::is_plain(c) ? bench::make_corpus(c, items).plain : text_corpus{});
    }
    for (std::size_t c = 0; c < bench::case_count; ++c) {
        if (!bench::is_plain(bench::cases[c])) continue;
        for (const parser& p : parsers) {
            const std::string name = std::string(p.name) + "/" + bench::cases[c].label;
            // The lambda keeps a reference into texts and runs only in RunSpecifiedBenchmarks, so
            // texts must be complete before this loop and must not grow after it.
            benchmark::RegisterBenchmark(name.c_str(), [&corpus = texts[c], parse = p.parse](benchmark::State& state) {
                run_parse(state, corpus, parse);
            });
        }
    }
    bench::per_item_collector times;
    benchmark::RunSpecifiedBenchmarks(&times);

    std::printf("\nexact_decimal: median CPU time per entry (ns) and ratio to std::from_chars\n");
    std::printf("%-14s %7s %14s %22s %11s %12s\n", "corpus", "taken", "exact_decimal", "exact_then_from_chars",
                "from_chars", "ratio");
    for (std::size_t c = 0; c < bench::case_count; ++c) {
        if (!bench::is_plain(bench::cases[c])) continue;
        const std::string label = bench::cases[c].label;
        // The ratio uses the combined parser, because the fast path alone does not convert the
        // entries it declines.
        const double both = times.nanoseconds("exact_then_from_chars/" + label);
        const double reference = times.nanoseconds("from_chars/" + label);
        std::printf("%-14s %6.0f%% %14s %22s %11s %12s\n", label.c_str(), 100 * share_taken(texts[c]),
                    bench::time_text(times.nanoseconds("exact_decimal/" + label)).c_str(),
                    bench::time_text(both).c_str(), bench::time_text(reference).c_str(),
                    bench::ratio_text(both, reference).c_str());
    }
    benchmark::Shutdown();
}
