// The console report of a benchmark program, followed by each of our rows beside its peer's row of
// the same run: both times per iteration and their ratio. The time is the CPU time of the row's
// thread, which a busy machine disturbs least, or the real time for rows that ask for it (threaded
// rows: their throughput); the median when the run has repetitions. Use RunWithRatios as the
// program's main.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace lumavo::bench {

// The name of the peer's row for one of our rows (names as registered), or "" for other rows.
using PeerOf = std::function<std::string(const std::string& ours)>;

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(PeerOf peerOf) : m_peerOf(std::move(peerOf)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median) continue;
            Time& time = m_times[run.run_name.str()];
            const double value = run.run_name.time_type.empty() ? run.GetAdjustedCPUTime()
                                                                : run.GetAdjustedRealTime();
            if (median || !time.median) time = {value, median};
        }
    }

    void Finalize() override {
        std::printf("\n%-60s %12s %12s %10s\n", "ours against the peer (same run)", "ours", "peer",
                    "time ratio");
        for (const auto& [name, time] : m_times) {
            const std::string peerName = m_peerOf(name);
            const auto peer = peerName.empty() ? m_times.end() : m_times.find(peerName);
            if (peer == m_times.end()) continue;
            std::printf("%-60s %12.4g %12.4g %10.3f\n", name.c_str(), time.value,
                        peer->second.value, time.value / peer->second.value);
        }
        std::printf(
            "(CPU time, or real time in real_time rows, per iteration in the rows' unit; "
            "ratio below 1: ours is faster)\n");
        std::fflush(stdout);
        ConsoleReporter::Finalize();
    }

private:
    struct Time {
        double value = 0;
        bool median = false;
    };
    PeerOf m_peerOf;
    std::map<std::string, Time> m_times;  // by row name
};

inline int RunWithRatios(int argc, char** argv, PeerOf peerOf) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter(std::move(peerOf));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace lumavo::bench
