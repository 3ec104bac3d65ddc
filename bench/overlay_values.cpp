// Publish and lookup against the super-node double on loopback: the whole road of a value
// transaction (create, dispatch, request, the double's answers, the router, counting, the
// lookup's decompression and filtering, the callbacks). Lookups per second, and the p50 and p99
// latency from the start of a transaction to its final callback (counters in microseconds).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "api/VYNClient.h"
#include "log/LogLevel.h"
#include "node/AppCallbacks.h"
#include "overlay/tests/NetTestSupport.h"
#include "overlay/tests/ValueObjects.h"
#include "protocol/Method.h"
#include "src/worker/VYNDispatcher.h"
#include "testing/supernode/SuperNodeDouble.h"
#include "transaction/Transaction.h"
#include "transaction/TransactionMgr.h"

using namespace VYNFramework;
using lumavo::doubles::SnAnswer;
using lumavo::doubles::SuperNodeDouble;
using Clock = std::chrono::steady_clock;

namespace {

// Both the scripted publish answer and the port of each request use this one node of the double,
// so the two have to change together.
constexpr int kNode = SuperNodeDouble::kJoin1;

// Does nothing in its callbacks: joinVYN takes an application object, but the benchmarks take
// their results from Timings alone.
class QuietApp : public IDHTApplication {
public:
    int OnMessage(int, const char*, int, char*, int*, bool*, PeerAddress*) override { return 0; }
    int OnError(int, const char*, int, IDHTNode*, bool*) override { return 0; }
    int OnCommand(int, const char*, int, char*, int*, bool*) override { return 0; }
};

// Times each transaction from its dispatch to its final callback.
class Timings : public ISetValueCallBack, public IGetValueCallBack {
public:
    // Has to run before the transaction is dispatched. An id that finishes before it is noted here
    // would be dropped by finished(), and wait_for() would then come up one short.
    void started(unsigned id) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_started[id] = Clock::now();
    }
    int OnSetValueResponse(const char*, PeerAddress*, int, bool last, unsigned id, bool*) override {
        // Only the call flagged as last ends the timing; earlier answers for the same id leave the
        // clock running.
        if (last) finished(id);
        return 0;
    }
    int OnGetValueResponse(const char*, const char*, int, int status, NodeName*, unsigned id,
                           bool*) override {
        // Status 1 marks the lookup's final callback; calls with another status are passed over,
        // so a lookup adds one sample however many answers it gets.
        if (status == 1) finished(id);
        return 0;
    }
    // Waits until `count` transactions have finished; false after 5 s.
    bool wait_for(size_t count) {
        // `count` is a running total since this object was made, because m_micros is never
        // emptied: with batches of 64 the second iteration waits for 128.
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5),
                                  [&] { return m_micros.size() >= count; });
    }
    void report(benchmark::State& state) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_micros.empty()) return;
        // Sorts in place. The order of arrival is lost, which does no harm as only the size and
        // the percentiles are used.
        std::sort(m_micros.begin(), m_micros.end());
        const auto at = [&](double q) {
            // Index q * n rounded down, held to the last element. With 64 samples p50 reads index
            // 32 and p99 index 63 (from 63.36); with one sample both read index 0.
            return m_micros[std::min(m_micros.size() - 1, size_t(q * double(m_micros.size())))];
        };
        state.counters["p50_us"] = at(0.50);
        state.counters["p99_us"] = at(0.99);
    }

private:
    void finished(unsigned id) {
        // The clock is read before the lock is taken, so time spent waiting for other callbacks
        // does not count as latency.
        const auto now = Clock::now();
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_started.find(id);
        // Unknown ids are ignored. As the entry is erased below, a second final callback for the
        // same id cannot add another sample.
        if (it == m_started.end()) return;
        m_micros.push_back(std::chrono::duration<double, std::micro>(now - it->second).count());
        m_started.erase(it);
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Transactions still under way, by id; an entry leaves when its final callback comes.
    std::map<unsigned, Clock::time_point> m_started;
    // One latency in microseconds for each finished transaction; its size is also the count that
    // wait_for() watches.
    std::vector<double> m_micros;
};

// The framework on 127.0.0.1, joined through the double.
class Overlay {
public:
    Overlay() {
        m_sn.SetRecording(false);
        // Scripted before the framework starts, so the answer is in place for the first
        // publication.
        m_sn.Script(kNode, METHOD_PUBLISH_OBJECT, SuperNodeDouble::StoredAnswer());
        LogConf conf;
        conf.flags = LOG_TO_CALLBACK;
        conf.level = LOG_ERROR;
        m_ready = initVYNFramework("127.0.0.1", m_holder.port(), nullptr, 0, &conf) == SUCCESS;
        PeerAddress bootstrap;
        std::strcpy(bootstrap.address.udp_ip, SuperNodeDouble::Ip());
        bootstrap.address.udp_port = m_sn.Port(SuperNodeDouble::kBootstrap);
        IDHTNode* node = nullptr;
        // The join is tried only if the initialisation succeeded. The length 32 is that of the key
        // text before it and has to follow it.
        m_ready = m_ready && joinVYN("0123456789abcdef0123456789abcdef", 32, 0, &bootstrap, 1, 0,
                                     &m_app, "alice", &node) == SUCCESS;
    }
    ~Overlay() {
        // Leaves before destroying the framework. Both run in the destructor's body, while the
        // double and the application object still exist, since members are destroyed only
        // afterwards.
        leaveVYN();
        destroyVYNFramework();
    }
    bool ready() const { return m_ready; }

    void publish(Timings& timings) {
        const std::string text = R"({"key":"bob","value":"sip:bob@10.0.0.7","owner":"bob"})";
        auto* param = new VYN_Param_Publish();
        param->set_object(valuetest::publication("bob", text));
        param->set_callback(&timings);
        start(LOCAL_SET_VALUE, param, timings);
    }

    void lookup(Timings& timings) {
        auto* param = new VYN_Param_Lookup();
        // Asks for the same key that publish() stores, which is why BM_Lookup publishes once
        // first.
        param->set_object(valuetest::value_lookup("bob"));
        param->set_callback(&timings);
        start(LOCAL_GET_VALUE, param, timings);
    }

private:
    // Addresses the request to the double's node and ties three things to one id: the transaction,
    // its parameter and the start time in `timings`. Dispatch comes last, because from then on a
    // worker may run the transaction and call back.
    void start(int32_t type, VYN_Param* param, Timings& timings) {
        param->set_ip(SuperNodeDouble::Ip());
        param->set_port(m_sn.Port(kNode));
        uint32_t id = 0;
        Transaction* transaction = TransactionMgr::instance()->create_transaction(type, &id);
        param->set_transaction_id(id);
        transaction->adopt_param(param);
        timings.started(id);
        VYNDispatcher::instance()->dispatch(transaction);
    }

    nettest::RawUdp m_holder;
    SuperNodeDouble m_sn;
    QuietApp m_app;
    bool m_ready = false;
};

// Each iteration runs `batch` transactions at once to their final callback.
template <class Start>
void run(benchmark::State& state, Overlay& overlay, Start start) {
    Timings timings;
    const int batch = static_cast<int>(state.range(0));
    size_t done = 0;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) start(overlay, timings);
        // Grows in step with the samples in `timings`, which also lives for the whole run.
        done += static_cast<size_t>(batch);
        if (!timings.wait_for(done)) {
            state.SkipWithError("transactions did not end");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(done));
    timings.report(state);
}

void BM_Publish(benchmark::State& state) {
    Overlay overlay;
    if (!overlay.ready()) {
        state.SkipWithError("no join");
        return;
    }
    run(state, overlay, [](Overlay& o, Timings& t) { o.publish(t); });
}
BENCHMARK(BM_Publish)->Arg(1)->Arg(64)->UseRealTime();

void BM_Lookup(benchmark::State& state) {
    Overlay overlay;
    // The preparing publication has its own Timings, so its latency stays out of the lookup
    // percentiles that run() reports.
    Timings published;
    if (!overlay.ready()) {
        state.SkipWithError("no join");
        return;
    }
    overlay.publish(published);
    if (!published.wait_for(1)) {
        state.SkipWithError("no publication");
        return;
    }
    run(state, overlay, [](Overlay& o, Timings& t) { o.lookup(t); });
}
// Arg is the number of transactions in flight at once: 1 shows the latency of a lone lookup, 64
// that under a burst. The work is done on other threads while this one waits, so the rate needs
// wall time.
BENCHMARK(BM_Lookup)->Arg(1)->Arg(64)->UseRealTime();

}  // namespace
