// The client's resident memory with 1,000 values in its publish table: the framework joined
// through the super-node double on loopback, each value published through the value store and
// answered by the double. Counters (KB): resident size before and after, and the growth.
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

void BM_ResidentWithPublishedValues(benchmark::State& state) {
    nettest::RawUdp holder;
    SuperNodeDouble sn;
    sn.SetRecording(false);
    SnAnswer kept;
    kept.fill = [](const VYNPMessage&, VYNPMessage& out) {
        out.attr39.present = true;
        out.attr39.last_response = 1;
    };
    for (int node : {SuperNodeDouble::kJoin1, SuperNodeDouble::kJoin2}) {
        sn.Script(node, METHOD_PUBLISH_OBJECT, kept);
    }
    LogConf quiet;
    quiet.flags = LOG_TO_CALLBACK;
    PeerAddress bootstrap;
    std::strcpy(bootstrap.address.udp_ip, SuperNodeDouble::Ip());
    bootstrap.address.udp_port = sn.Port(SuperNodeDouble::kBootstrap);
    SilentApp app;
    IDHTNode* node = nullptr;
    if (initVYNFramework("127.0.0.1", holder.port(), nullptr, 0, &quiet) != SUCCESS ||
        joinVYN("0123456789abcdef0123456789abcdef", 32, 0, &bootstrap, 1, 0, &app, "bench",
                &node) != SUCCESS) {
        state.SkipWithError("the overlay could not be joined");
        destroyVYNFramework();
        return;
    }
    ResourceMgr* store = ResourceMgr::instance();
    for (auto _ : state) {
        store->clear_publish_table();
        wait_until_no_transaction();
        const double before = resident_kb();
        for (int i = 0; i < kValues; ++i) {
            const std::string key = "user" + std::to_string(i);
            const std::string text = contact(i);
            unsigned id = 0;
            store->publish(key.c_str(), static_cast<int>(key.size()), text.c_str(),
                           static_cast<int>(text.size()), &id, nullptr);
        }
        if (!wait_until_no_transaction() || store->table().size() != kValues) {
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

BENCHMARK(BM_ResidentWithPublishedValues)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
