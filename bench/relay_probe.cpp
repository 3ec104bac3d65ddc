// The bandwidth probe against a shaped relay double: measured rate over the double's cap when
// sending at the cap and 25 % above it (goal 0.95 to 1.05 in a 2 s test). One detection round
// over six relays against the step arithmetic of the detector (goal: within 10 %).
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "overlay/services/tests/FakeRelayBridge.h"
#include "platform/bandwidth/ProbeService.h"
#include "services/DetectRelayServerThread.h"
#include "services/RelayTiming.h"
#include "testing/relay/RelayDouble.h"

using namespace VYNFramework;
using lumavo::bandwidth::ProbeParams;
using lumavo::bandwidth::ProbeReport;
using lumavo::bandwidth::ProbeService;
using lumavo::doubles::RelayDouble;
using lumavo::doubles::RelayShape;

namespace {

// Runs one UDP test for each iteration and compares the reported rate with the relay's cap, not
// with the sending rate. So when sending 25 % above the cap, a ratio near 1 still is the goal.
void BM_ProbeRateOverCap(benchmark::State& state) {
    const int cap = static_cast<int>(state.range(0));
    const int over = static_cast<int>(state.range(1));
    RelayShape shape;
    shape.cap_kbit = cap;
    RelayDouble relay("127.0.0.2", shape);
    ProbeService service;
    double ratio = 0;
    for (auto _ : state) {
        std::mutex lock;
        std::condition_variable done;
        ProbeReport got;
        bool have = false;
        // Multiplies before dividing to stay exact in integers: a cap of 256 with 25 % on top
        // gives 32000 / 100 = 320.
        ProbeParams p{"bench", relay.Ip(), relay.ProbePort(), 1, 2, cap * (100 + over) / 100, 1400};
        int id = -1;
        service.StartUdp(p, [&](const ProbeReport& r) {
            std::lock_guard<std::mutex> guard(lock);
            got = r;
            have = true;
            // Notified while the lock is held: the waiter cannot leave the iteration, and so
            // destroy `done`, before this call has returned.
            done.notify_all();
        }, &id);
        std::unique_lock<std::mutex> guard(lock);
        // The callback refers to locals of this iteration, so the iteration must not end before
        // the report has come.
        done.wait(guard, [&] { return have; });
        // The cap is in units of 1024 bits and the reported rate is compared in bytes per second:
        // a cap of 256 is 32768, so a report of "32768" gives 1.0.
        ratio = std::atof(got.rate_text.c_str()) / (cap * 1024.0 / 8.0);
    }
    state.counters["ratio"] = ratio;
}
// Four caps by two sending rates make eight rows. Each runs a single test, since one test already
// takes seconds.
BENCHMARK(BM_ProbeRateOverCap)
    ->ArgsProduct({{256, 2048, 16384, 81920}, {0, 25}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Forwards to the process probe and notes when each test started.
class TimedProbe : public RelayProbe {
public:
    // Not forwarded, unlike the other calls; it only reports success.
    int InitIPerf(int, int, const std::string&, int, const LogConf&) override { return 0; }
    int DoIPerfUDPOperate(const ProbeParams& p, lumavo::bandwidth::ProbeReportFn report,
                          int* id) override {
        {
            std::lock_guard<std::mutex> guard(lock);
            // Noted before the test is forwarded, so its set-up time does not shift the start. The
            // lock covers only this block and is free again when the process probe is called.
            starts.push_back(std::chrono::steady_clock::now());
            changed.notify_all();
        }
        return RelayProbe::process()->DoIPerfUDPOperate(p, std::move(report), id);
    }
    int DoStopIPerfOperate(int id) override { return RelayProbe::process()->DoStopIPerfOperate(id); }
    int StopIPerfService() override { return RelayProbe::process()->StopIPerfService(); }

    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::chrono::steady_clock::time_point> starts;
};

void BM_DetectionRound(benchmark::State& state) {
    constexpr int kSecondMs = 20;
    constexpr int kInterval = 5;  // a test every 5 x (ceil(5/5) + 1) = 10 s
    // Shortens the relay code's second to 20 ms, so a step of 10 s takes 200 ms. The setting
    // outlives this function, hence the reset to 1000 at the end.
    set_relay_second_ms(kSecondMs);
    const auto folder = std::filesystem::temp_directory_path() / "bench_detection_round";
    std::filesystem::create_directories(folder);
    std::vector<std::unique_ptr<RelayDouble>> relays;
    for (int i = 0; i < 6; ++i)
        relays.push_back(std::make_unique<RelayDouble>("127.0.0." + std::to_string(2 + i)));
    double ratio = 0;
    for (auto _ : state) {
        FakeRelayBridge bridge;
        RelayManager manager(&bridge);
        RelayLists fetched;
        for (const auto& relay : relays)
            fetched[kSameAreaSameOperator].push_back(std::make_unique<RelayServer>(
                relay->Ip(), "BEIJING", kIspDianxin, relay->ProbePort(), 9000));
        manager.SetRelayServerLists(fetched);
        TimedProbe probe;
        // Declared after the manager and the probe it uses, so it is destroyed before them.
        DetectRelayServerThread detector(manager, &probe);
        // Comes before the write below, which asks the detector for this path.
        detector.set_host_cache_path((folder / "HOSTCACHE").string());
        UpLoadBandRecord fresh{static_cast<int32_t>(std::time(nullptr)), 3, 800, 800, 1};
        UpLoadBandFile::Write(detector.host_cache_path(), fresh);
        DetectSettings s;
        s.local_user = "bench";
        s.buff_len = 500;
        s.band_width = 64;
        s.time_len = 5;
        s.display_interval = 1;
        s.detect_interval = kInterval;
        s.detect_continue = true;
        detector.Initialise(s, LogConf{});
        detector.start(nullptr, 1000);
        {
            std::unique_lock<std::mutex> guard(probe.lock);
            // Seven starts enclose six full steps, one for each relay.
            probe.changed.wait(guard, [&] { return probe.starts.size() >= 7; });
        }
        // The stop is requested before the wake-up, so that a detector roused from its sleep finds
        // the request.
        detector.request_stop();
        detector.Wake();
        detector.WaitForStop(10000);
        // Reads the starts without the lock, so it has to stay behind the wait for the detector's
        // end.
        const double measured = std::chrono::duration<double, std::milli>(probe.starts[6] -
                                                                          probe.starts[0]).count();
        // 6 steps x 5 x (5 / 5 + 1) x 20 ms = 1200 ms. The integer division matches the rounding
        // up in kInterval's comment only for multiples of 5: an interval of 7 would give 2 here
        // instead of 3.
        const double expected = 6 * 5.0 * (kInterval / 5 + 1) * kSecondMs;
        ratio = measured / expected;
    }
    state.counters["ratio"] = ratio;
    set_relay_second_ms(1000);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_DetectionRound)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

