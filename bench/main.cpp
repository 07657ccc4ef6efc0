// Runs every chosen benchmark, each repetition right after a repetition of
// the floor (a 64000-byte memcpy, the least that putting one frame on the
// screen can cost), and reports each as a multiple of the floor measured
// just before it: on a busy machine both see the same moment, so the
// ratios carry from one run, and one machine, to the next.
//   mode13_bench [--benchmark_filter=REGEX] [--benchmark_repetitions=N] ...
// Other flags are Google Benchmark's; --benchmark_list_tests lists as usual;
// --benchmark_out is refused.
#include "program_host.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view floor_name = "floor/memcpy64000";

// Keeps each run: its time a frame, its counters, or why it failed; the
// lines are main's, one a pair of runs.
class KeepingReporter : public benchmark::BenchmarkReporter {
  public:
    struct Kept {
        double seconds = -1; // -1: failed
        std::string error;
        benchmark::UserCounters counters;
    };
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            last = {run.error_occurred ? -1
                                       : run.GetAdjustedRealTime() /
                                             benchmark::GetTimeUnitMultiplier(run.time_unit),
                    run.error_message, run.counters};
        }
    }
    Kept last;
};

// "name=value" for each counter, as yardsticks.sh reads them.
std::string counter_text(const benchmark::UserCounters& counters) {
    std::string text;
    for (const auto& [name, counter] : counters) {
        char value[64];
        std::snprintf(value, sizeof value, " %s=%.17g", name.c_str(), counter.value);
        text += value;
    }
    return text;
}

std::string load_average() {
    std::FILE* file = std::fopen("/proc/loadavg", "r");
    char text[64] = "?";
    if (file != nullptr) {
        if (std::fscanf(file, "%63s", text) != 1) text[0] = '?', text[1] = 0;
        std::fclose(file);
    }
    return text;
}

// Google Benchmark's flags take the form --NAME=VALUE.
std::string flag_value(int argc, char** argv, std::string_view name) {
    const std::string prefix = "--" + std::string(name) + "=";
    std::string value;
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]).starts_with(prefix)) value = argv[i] + prefix.size();
    return value;
}

bool has_flag(int argc, char** argv, std::string_view name) {
    const std::string prefix = "--" + std::string(name);
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]).starts_with(prefix)) return true;
    return false;
}

// Sets Google Benchmark's flags again, as if given on the command line.
void set_flags(const char* program, std::initializer_list<const char*> flags) {
    std::vector<char*> args{const_cast<char*>(program)};
    for (const char* flag : flags) args.push_back(const_cast<char*>(flag));
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
}

// The names of the benchmarks the filter picks, in the order they run.
std::vector<std::string> chosen_names(const char* program, const std::string& filter) {
    set_flags(program, {"--benchmark_list_tests=true"});
    std::ostringstream listing, errors;
    benchmark::ConsoleReporter lister;
    lister.SetOutputStream(&listing);
    lister.SetErrorStream(&errors);
    benchmark::RunSpecifiedBenchmarks(&lister, filter);
    set_flags(program, {"--benchmark_list_tests=false"});
    std::vector<std::string> names;
    std::istringstream lines(listing.str());
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line != floor_name) names.push_back(line);
    return names;
}

// A filter that matches `name` alone.
std::string exactly(std::string_view name) {
    std::string pattern = "^";
    for (const char c : name) {
        if (std::string_view(".[]{}()\\*+?^$|").find(c) != std::string_view::npos) pattern += '\\';
        pattern += c;
    }
    return pattern + "$";
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    pc::use_program_host();
    const bool listing = has_flag(argc, argv, "benchmark_list_tests");
    if (has_flag(argc, argv, "benchmark_out")) {
        // Each benchmark is a run of its own, which would start the file again.
        std::fprintf(stderr, "mode13_bench: --benchmark_out is not taken: the lines on standard "
                             "output are the record\n");
        return 2;
    }
    const std::string asked_repetitions = flag_value(argc, argv, "benchmark_repetitions");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (listing) {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }
    const int repetitions = std::max(1, std::atoi(asked_repetitions.c_str()));
    const std::vector<std::string> names = chosen_names(argv[0], benchmark::GetBenchmarkFilter());
    set_flags(argv[0], {"--benchmark_repetitions=1"});

    struct Row {
        std::string name;
        std::vector<double> seconds, floors, ratios;
    };
    std::vector<Row> rows;
    KeepingReporter reporter;
    const std::string floor_filter = exactly(floor_name);
    std::printf("load average %s; each benchmark right after the floor, %d time(s)\n",
                load_average().c_str(), repetitions);
    for (const std::string& name : names) {
        Row row{name, {}, {}, {}};
        for (int r = 0; r < repetitions; ++r) {
            benchmark::RunSpecifiedBenchmarks(&reporter, floor_filter);
            const KeepingReporter::Kept floor = reporter.last;
            benchmark::RunSpecifiedBenchmarks(&reporter, exactly(name));
            const KeepingReporter::Kept& kept = reporter.last;
            if (floor.seconds <= 0 || kept.seconds < 0) {
                std::printf("%-44s not run: %s\n", name.c_str(),
                            floor.seconds <= 0 ? ("the floor: " + floor.error).c_str()
                                               : kept.error.c_str());
                continue;
            }
            std::printf("%-44s %11.3f us  floor %7.3f us%s %8.2f x%s\n", name.c_str(),
                        kept.seconds * 1e6, floor.seconds * 1e6,
                        counter_text(floor.counters).c_str(), kept.seconds / floor.seconds,
                        counter_text(kept.counters).c_str());
            std::fflush(stdout);
            row.seconds.push_back(kept.seconds);
            row.floors.push_back(floor.seconds);
            row.ratios.push_back(kept.seconds / floor.seconds);
        }
        rows.push_back(std::move(row));
    }

    std::printf("\n%-44s %12s %10s %10s %15s\n", "per frame, against the floor just before", "time",
                "floor", "x memcpy", "x range");
    for (const Row& row : rows) {
        if (row.ratios.empty()) {
            std::printf("%-44s %12s\n", row.name.c_str(), "not run");
            continue;
        }
        const auto [low, high] = std::minmax_element(row.ratios.begin(), row.ratios.end());
        std::printf("%-44s %9.2f us %7.2f us %10.2f %7.2f-%-7.2f\n", row.name.c_str(),
                    median(row.seconds) * 1e6, median(row.floors) * 1e6, median(row.ratios), *low,
                    *high);
    }
    std::printf("(medians of %d; load average %s at the end)\n", repetitions,
                load_average().c_str());
    benchmark::Shutdown();
}
