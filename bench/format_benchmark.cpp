// format_number against std::to_chars shortest (its test oracle, and the time to beat),
// {fmt}'s "{}" and snprintf("%.17g"), over the values of the plain corpora; then a table
// of the ratios.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <string>

#include "corpora.hpp"
#include "number_text.hpp"
#include "ratio_table.hpp"

namespace {

// Each function makes the text and gives its length; the peers write it into `out`,
// format_number into the struct it returns.
std::size_t format_with_number_text(double value, char*) {
    const greatest::formatted_number text = greatest::format_number(value);
    // Only the size is returned, so without this the compiler could skip work that makes the
    // characters.
    benchmark::DoNotOptimize(text);
    return text.size;
}

// The 32 bytes are enough: the shortest text of a double has at most 24 characters, as in
// "-2.2250738585072014e-308". to_chars writes no NUL, so the distance from out to ptr is the
// length.
std::size_t format_with_to_chars(double value, char* out) {
    return static_cast<std::size_t>(std::to_chars(out, out + 32, value).ptr - out);
}

// The same shortest digits, always in exponent form.
std::size_t format_with_to_chars_scientific(double value, char* out) {
    // Gives an exponent even where plain to_chars would pick fixed notation: 1.5 becomes
    // "1.5e+00".
    return static_cast<std::size_t>(std::to_chars(out, out + 32, value, std::chars_format::scientific).ptr - out);
}

// format_to gets a bare pointer and no end, so it relies on the caller's buffer being long enough.
std::size_t format_with_fmt(double value, char* out) {
    return static_cast<std::size_t>(fmt::format_to(out, "{}", value) - out);
}

// Rounds to 17 significant digits instead of finding the shortest text, so 0.1 comes out as
// "0.10000000000000001". The NUL it adds is not in the returned length but needs room in out.
std::size_t format_with_snprintf(double value, char* out) {
    return static_cast<std::size_t>(std::snprintf(out, 32, "%.17g", value));
}

using format_function = std::size_t (*)(double, char*);

struct formatter {
    const char* name;
    format_function format;
};

// The names become the first half of the benchmark names, and print_ratio_table spells them out
// again to find the times.
constexpr formatter formatters[] = {
    {"format_number", format_with_number_text},
    {"to_chars", format_with_to_chars},
    {"to_chars_scientific", format_with_to_chars_scientific},
    {"fmt", format_with_fmt},
    {"snprintf", format_with_snprintf},
};

void run_format(benchmark::State& state, const std::vector<double>& values, format_function format) {
    char out[32];
    for (auto _ : state) {
        for (const double value : values) {
            // DoNotOptimize keeps the length alive; ClobberMemory makes the compiler treat the
            // characters in out as needed before the next value overwrites them.
            benchmark::DoNotOptimize(format(value, out));
            benchmark::ClobberMemory();
        }
    }
    bench::count_items(state, values.size());
}

void print_ratio_table(const bench::per_item_collector& times) {
    std::printf("\nformat: median CPU time per value (ns) and ratio to std::to_chars shortest\n");
    std::printf("%-14s %14s %9s %11s %7s %9s %13s\n", "values", "format_number", "to_chars", "scientific", "fmt",
                "snprintf", "ours/to_chars");
    for (const auto& c : bench::cases) {
        if (!bench::is_plain(c)) continue;
        const std::string label = c.label;
        const double ours = times.nanoseconds("format_number/" + label);
        const double reference = times.nanoseconds("to_chars/" + label);
        std::printf("%-14s %14s %9s %11s %7s %9s %13s\n", c.label, bench::time_text(ours).c_str(),
                    bench::time_text(reference).c_str(),
                    bench::time_text(times.nanoseconds("to_chars_scientific/" + label)).c_str(),
                    bench::time_text(times.nanoseconds("fmt/" + label)).c_str(),
                    bench::time_text(times.nanoseconds("snprintf/" + label)).c_str(),
                    bench::ratio_text(ours, reference).c_str());
    }
    std::printf("goals: docs/performance.md\n");
}

}  // namespace

int main(int argc, char** argv) {
    // Our own flag is read before the library's checks, because ReportUnrecognizedArguments ends
    // the run on an argument that Initialize did not take.
    const std::size_t items = bench::take_items_flag(argc, argv, 1'000'000);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    // The decorated corpora hold the same values as their plain twins.
    std::vector<std::vector<double>> values;
    for (const auto& c : bench::cases) {
        // Only the doubles are kept, so a digits_100 item is formatted from its rounded binary64
        // value, not from its 100 digits. The empty vectors keep values[c] in step with
        // bench::cases[c].
        values.push_back(bench::is_plain(c) ? bench::make_corpus(c, items).values : std::vector<double>{});
    }
    for (std::size_t c = 0; c < bench::case_count; ++c) {
        if (!bench::is_plain(bench::cases[c])) continue;
        for (const formatter& f : formatters) {
            const std::string name = std::string(f.name) + "/" + bench::cases[c].label;
            // Holds a reference to values[c] until the benchmarks run, so the outer vector must
            // not be resized after this point.
            benchmark::RegisterBenchmark(name.c_str(), [&corpus = values[c], format = f.format](benchmark::State& state) {
                run_format(state, corpus, format);
            });
        }
    }
    bench::per_item_collector times;
    benchmark::RunSpecifiedBenchmarks(&times);
    print_ratio_table(times);
    benchmark::Shutdown();
}
