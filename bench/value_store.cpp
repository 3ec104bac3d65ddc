// The client with 1,000 values in its publish table, the framework joined through the
// super-node double on loopback, each value published through the value store and answered by
// the double: its resident memory (counters in KB: before, after, growth), and the time
// leaveVYN takes to withdraw them all and leave.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "api/VYNClient.h"
#include "node/AppCallbacks.h"
#include "overlay/tests/NetTestSupport.h"
#include "protocol/Method.h"
#include "services/ResourceMgr.h"
#include "testing/supernode/SuperNodeDouble.h"
#include "transaction/TransactionMgr.h"

using namespace VYNFramework;
using lumavo::doubles::SnAnswer;
using lumavo::doubles::SuperNodeDouble;

namespace {

constexpr int kValues = 1000;

class SilentApp : public IDHTApplication {
public:
    int OnMessage(int, const char*, int, char*, int*, bool*, PeerAddress*) override { return 0; }
    int OnError(int, const char*, int, IDHTNode*, bool*) override { return 0; }
    int OnCommand(int, const char*, int, char*, int*, bool*) override { return 0; }
};

// Resident set size from /proc/self/statm, in KB, after returning free heap to the system.
double resident_kb() {
    malloc_trim(0);
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0;
}

// A value as the call agent publishes its contact.
std::string contact(int n) {
    const std::string user = "user" + std::to_string(n);
    return R"({"key":")" + user + R"(","value":"sip:)" + user + R"(@10.0.0.7:5060","owner":")" +
           user +
           R"(","type":"sip","sub_type":"new","service_type":"client","expires":"3600",)"
           R"("from":{"tt":"host","ht":"UDP","ip":"10.0.0.7","port":"5060"}})";
}

bool wait_until_no_transaction() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (TransactionMgr::instance()->transaction_count() != 0) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Answers every publication as the last response, so that each set transaction ends at once.
void answer_publications(SuperNodeDouble& sn) {
    SnAnswer kept;
    kept.fill = [](const VYNPMessage&, VYNPMessage& out) {
        out.attr39.present = true;
        out.attr39.last_response = 1;
    };
    for (int node : {SuperNodeDouble::kJoin1, SuperNodeDouble::kJoin2}) {
        sn.Script(node, METHOD_PUBLISH_OBJECT, kept);
    }
}

// The framework started quietly on `port` (once per benchmark).
bool start_framework(uint16_t port) {
    LogConf quiet;
    quiet.flags = LOG_TO_CALLBACK;
    return initVYNFramework("127.0.0.1", port, nullptr, 0, &quiet) == SUCCESS;
}

bool join(const SuperNodeDouble& sn, IDHTApplication& app) {
    PeerAddress bootstrap;
    std::strcpy(bootstrap.address.udp_ip, SuperNodeDouble::Ip());
    bootstrap.address.udp_port = sn.Port(SuperNodeDouble::kBootstrap);
    IDHTNode* node = nullptr;
    return joinVYN("0123456789abcdef0123456789abcdef", 32, 0, &bootstrap, 1, 0, &app, "bench",
                   &node) == SUCCESS;
}

// Publishes kValues contacts and waits until every publication has been answered.
bool publish_values(ResourceMgr* store) {
    for (int i = 0; i < kValues; ++i) {
        const std::string key = "user" + std::to_string(i);
        const std::string text = contact(i);
        unsigned id = 0;
        store->publish(key.c_str(), static_cast<int>(key.size()), text.c_str(),
                       static_cast<int>(text.size()), &id, nullptr);
    }
    return wait_until_no_transaction() && store->table().size() == kValues;
}

void BM_ResidentWithPublishedValues(benchmark::State& state) {
    nettest::RawUdp holder;
    SuperNodeDouble sn;
    sn.SetRecording(false);
    answer_publications(sn);
    SilentApp app;
    if (!start_framework(holder.port()) || !join(sn, app)) {
        state.SkipWithError("the overlay could not be joined");
        destroyVYNFramework();
        return;
    }
    ResourceMgr* store = ResourceMgr::instance();
    for (auto _ : state) {
        store->clear_publish_table();
        wait_until_no_transaction();
        const double before = resident_kb();
        if (!publish_values(store)) {
            state.SkipWithError("the values were not all published");
            break;
        }
        const double after = resident_kb();
        state.counters["rss_before_kb"] = before;
        state.counters["rss_after_kb"] = after;
        state.counters["rss_growth_kb"] = after - before;
        state.counters["values"] = static_cast<double>(store->table().size());
    }
    store->clear_publish_table();
    leaveVYN();
    destroyVYNFramework();
}

// The time leaveVYN takes to return with kValues published values: each withdrawal is sent
// before the Leave.
void BM_LeaveWithPublishedValues(benchmark::State& state) {
    nettest::RawUdp holder;
    SuperNodeDouble sn;
    sn.SetRecording(false);
    answer_publications(sn);
    SilentApp app;
    if (!start_framework(holder.port())) {
        state.SkipWithError("the framework could not start");
        return;
    }
    ResourceMgr* store = ResourceMgr::instance();
    for (auto _ : state) {
        state.PauseTiming();
        const bool ready = join(sn, app) && publish_values(store);
        state.ResumeTiming();
        if (!ready) {
            state.SkipWithError("the values were not all published");
            break;
        }
        leaveVYN();
        state.PauseTiming();
        state.counters["left_in_table"] = static_cast<double>(store->table().size());
        wait_until_no_transaction();
        state.ResumeTiming();
    }
    destroyVYNFramework();
}

BENCHMARK(BM_ResidentWithPublishedValues)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeaveWithPublishedValues)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
