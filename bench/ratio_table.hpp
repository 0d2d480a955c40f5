// Collects each benchmark's median time per item while Google Benchmark reports it, so
// that a run can end with a table of ratios measured in that same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// Every benchmark here converts a whole corpus per iteration and says how many items
// that is; the time per item is what the tables compare.
inline void count_items(benchmark::State& state, std::size_t items) {
    state.counters["items"] = static_cast<double>(items);
    state.counters["per_item"] =
        benchmark::Counter(static_cast<double>(items), benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

class per_item_collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // With repetitions only the median counts; a single run stands for itself.
            const bool single = run.repetitions <= 1 && run.run_type == Run::RT_Iteration;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!single && !median) continue;
            const auto items = run.counters.find("items");
            if (items == run.counters.end() || items->second.value <= 0) continue;
            const double seconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            nanoseconds_[run.run_name.function_name] =
                seconds * 1e9 / items->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The median CPU time per item of a benchmark, or 0 when it did not run.
    double nanoseconds(const std::string& name) const {
        const auto found = nanoseconds_.find(name);
        return found == nanoseconds_.end() ? 0.0 : found->second;
    }

private:
    std::map<std::string, double> nanoseconds_;
};

// Takes "--items=N" out of the arguments (Google Benchmark rejects flags it does not know).
inline std::size_t take_items_flag(int& argc, char** argv, std::size_t fallback) {
    std::size_t items = fallback;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.substr(0, 8) == "--items=") {
            items = std::strtoull(argv[i] + 8, nullptr, 10);
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return items;
}

inline std::string ratio_text(double ours, double reference) {
    if (ours <= 0 || reference <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", ours / reference);
    return text;
}

inline std::string time_text(double nanoseconds) {
    if (nanoseconds <= 0) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", nanoseconds);
    return text;
}

}  // namespace bench
