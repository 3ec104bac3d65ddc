// Protocol-engine throughput: transactions through create, dispatch, send, the super node's
// answer, the router's acknowledgement and the end of the transaction, against the super-node
// double on loopback; and the heap taken by one live transaction.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "log/Log.h"
#include "log/LogLevel.h"
#include "overlay/tests/EngineTestSupport.h"
#include "overlay/tests/NetTestSupport.h"
#include "protocol/StatusMgr.h"
#include "protocol/VYNProtocolImp.h"
#include "testing/supernode/SuperNodeDouble.h"
#include "transaction/TransactionTemplate.h"
#include "transport/UdpSocket.h"

using namespace VYNFramework;
using lumavo::doubles::SnAnswer;
using lumavo::doubles::SuperNodeDouble;

namespace {

// Counts ended transactions and lets the benchmark wait for a number of them.
class Ends {
public:
    void add() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_count;
        }
        m_changed.notify_all();  // outside the lock: the waiter does not wake into a held mutex
    }
    bool wait_for(uint64_t count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_count >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    uint64_t m_count = 0;
};

// Sends one Keep-alive request and ends at its response.
class Exchange : public Transaction_Template<VYN_Param> {
public:
    explicit Exchange(Ends& ends) : m_ends(ends) { set_origin(ORIGIN_LOCAL); }
    std::string get_name() const override { return "Exchange"; }
    int check_state(LocalNode*) override { return SUCCESS; }
    int excute() override {
        const int built = VYNProtocolImp::instance()->keep_alive(m_message, id());
        if (built != SUCCESS) return built;
        encode_request();
        return send(true);
    }
    int handle_timeout() override {
        const int result = Transaction::handle_timeout();
        if (result == CONTINUE) return send(true);
        delete this;
        return result;
    }
    int on_response_ack(VYNPMessage* message) override {
        Transaction::on_response_ack(message);
        Ends& ends = m_ends;
        delete this;
        ends.add();
        return SUCCESS;
    }
    uint32_t id() const { return get_param()->get_transaction_id(); }

private:
    Ends& m_ends;
};

// The engine with the router on a loopback socket, and the double.
class Setup {
public:
    Setup() {
        LogConf conf;
        conf.flags = LOG_TO_CALLBACK;
        conf.level = LOG_ERROR;
        log_configure(conf);
        sn.SetRecording(false);
        g_transport.add_socket(nettest::open_udp().release());
        InboundRouter::install(StatusMgr::instance());
        g_transport.start(nullptr, 10000);
    }
    ~Setup() {
        g_transport.stop(5000);
        InboundRouter::install(nullptr);
        engine.shutdown();
        g_transport.clear_sockets();
        StatusMgr::release();
    }

    void start(int node) {
        auto* exchange = new Exchange(ends);
        auto* param = new VYN_Param();
        param->set_ip(SuperNodeDouble::Ip());
        param->set_port(sn.Port(node));
        param->set_transaction_id(TransactionMgr::next_transaction_id());
        exchange->set_param(param);
        VYNDispatcher::instance()->dispatch(exchange);
    }

    enginetest::Engine engine;
    SuperNodeDouble sn;
    Ends ends;
};

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Each iteration runs `batch` transactions at once to their end. "CPU" is the benchmark
// thread's; process_cpu_us is the CPU of every thread (engine, transport, double) per iteration,
// and wall_per_cpu the wall time over it.
void BM_TransactionRoundTrip(benchmark::State& state) {
    Setup setup;
    const int batch = static_cast<int>(state.range(0));
    uint64_t ended = 0;
    const double cpu_start = process_cpu_seconds();
    const auto wall_start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) setup.start(SuperNodeDouble::kJoin1 + i % 2);
        ended += static_cast<uint64_t>(batch);
        if (!setup.ends.wait_for(ended)) {
            state.SkipWithError("transactions did not end");
            break;
        }
    }
    const double cpu = process_cpu_seconds() - cpu_start;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    const double iterations = double(state.iterations() ? state.iterations() : 1);
    state.counters["process_cpu_us"] = cpu * 1e6 / iterations;
    state.counters["wall_per_cpu"] = cpu > 0 ? wall / cpu : 0;
    state.SetItemsProcessed(static_cast<int64_t>(ended));
}
BENCHMARK(BM_TransactionRoundTrip)->Arg(1)->Arg(64)->UseRealTime();

// Heap per transaction that has sent its request and waits for an answer that does not come.
void BM_LiveTransactionMemory(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto setup = std::make_unique<Setup>();
        SnAnswer silent;
        silent.silent = true;
        setup->sn.Script(SuperNodeDouble::kJoin1, METHOD_KEEP_ALIVE, silent);
        const size_t before = mallinfo2().uordblks;
        state.ResumeTiming();
        for (int i = 0; i < count; ++i) setup->start(SuperNodeDouble::kJoin1);
        while (TransactionMgr::instance()->transaction_count() < static_cast<size_t>(count)) {
            std::this_thread::yield();
        }
        state.PauseTiming();
        const size_t after = mallinfo2().uordblks;
        state.counters["bytes_per_transaction"] =
            static_cast<double>(after - before) / static_cast<double>(count);
        setup.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LiveTransactionMemory)->Arg(1000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
