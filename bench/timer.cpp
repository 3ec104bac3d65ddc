// Timer engine: schedule and cancel, cancel of stale ids, expiry, allocations in steady state.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "timer/TimerWheel.h"
#include "timer/VYNTimer.h"

using namespace VYNFramework;

namespace {

std::atomic<long> g_allocations{0};

class NullTask : public VYNTimerTask {
public:
    int on_timeout(const TimeValue&, void*) override { return 0; }
};

// Delays as the transaction timers use them: 500 ms to 32 s.
std::vector<int32_t> delays(size_t n) {
    std::mt19937 gen(11);
    std::vector<int32_t> d(n);
    for (auto& v : d) v = 500 + static_cast<int32_t>(gen() % 31500);
    return d;
}

// N timers (100k, and fewer for the scaling) scheduled on a facade, then all cancelled.
void BM_ScheduleCancel(benchmark::State& state) {
    VYNTimer timer("Bench");
    NullTask task;
    const auto d = delays(static_cast<size_t>(state.range(0)));
    std::vector<int32_t> ids(d.size());
    for (auto _ : state) {
        for (size_t i = 0; i < d.size(); ++i) ids[i] = timer.schedule(&task, d[i], nullptr, false);
        for (int32_t id : ids) timer.cancel(id, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(d.size()));
}
BENCHMARK(BM_ScheduleCancel)->Arg(100000)->Arg(10000)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Cancel of ids that are no longer pending while 10k timers are, on the same spokes.
void BM_CancelStaleWith10kPending(benchmark::State& state) {
    VYNTimer timer("Bench");
    NullTask task;
    const auto d = delays(10000);
    for (int32_t delay : d) timer.schedule(&task, delay, nullptr, false);
    std::vector<int32_t> stale;
    for (int32_t delay : d) {
        const int32_t id = timer.schedule(&task, delay, nullptr, false);
        timer.cancel(id, nullptr);
        stale.push_back(id);
    }
    size_t i = 0;
    for (auto _ : state) {
        timer.cancel(stale[i], nullptr);
        i = (i + 1) % stale.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CancelStaleWith10kPending);

// Expiry of 100k one-shot timers spread over 32 s, driven by a test clock in 10 ms steps.
void BM_ExpiryThroughput(benchmark::State& state) {
    NullTask task;
    const auto d = delays(100000);
    for (auto _ : state) {
        state.PauseTiming();
        int64_t now_us = 0;
        TimerWheel wheel(1024, 100, 0, nullptr, [&] { return TimeValue(0, now_us); });
        for (int32_t delay : d)
            wheel.schedule_timer(&task, nullptr, TimeValue::from_msec(delay), TimeValue());
        state.ResumeTiming();
        while (!wheel.is_empty()) {
            now_us += 10000;
            wheel.expire_due();
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(d.size()));
}
BENCHMARK(BM_ExpiryThroughput)->Unit(benchmark::kMillisecond);

// Heap allocations per schedule+cancel once the pool holds enough nodes (10k pending).
void BM_SteadyStateAllocations(benchmark::State& state) {
    VYNTimer timer("Bench");
    NullTask task;
    const auto d = delays(10000);
    std::vector<int32_t> ids;
    for (int32_t delay : d) ids.push_back(timer.schedule(&task, delay, nullptr, false));
    size_t i = 0;
    const long before = g_allocations.load();
    for (auto _ : state) {
        timer.cancel(ids[i], nullptr);
        ids[i] = timer.schedule(&task, d[i], nullptr, false);
        i = (i + 1) % ids.size();
    }
    state.counters["allocs_per_op"] = static_cast<double>(g_allocations.load() - before) /
                                      static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SteadyStateAllocations);

}  // namespace

// Counting replacement of the global allocation functions. GCC takes the free() of memory from a
// replaced operator new for a mismatch once both are inlined; they are a matched pair here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop
