// Runs every benchmark, then reports each one's time per iteration as a
// multiple of the floor measured in the same run: a 64000-byte memcpy, the
// least that putting one frame on the screen can cost.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* floor_name = "floor/memcpy64000";

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            times_.emplace_back(run.benchmark_name(),
                                run.GetAdjustedRealTime() /
                                    benchmark::GetTimeUnitMultiplier(run.time_unit));
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        double floor = 0;
        for (const auto& [name, seconds] : times_)
            if (name == floor_name) floor = seconds;
        if (floor <= 0) return;
        std::printf("\n%-40s %12s %10s\n", "per frame, against the floor", "time", "x memcpy");
        for (const auto& [name, seconds] : times_)
            std::printf("%-40s %9.2f us %10.2f\n", name.c_str(), seconds * 1e6, seconds / floor);
    }

  private:
    std::vector<std::pair<std::string, double>> times_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
