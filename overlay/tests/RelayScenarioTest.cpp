// The relay services end to end on loopback: the super-node double answers "MediaTraverser" with
// six shaped relay doubles of different kinds; the relay manager fetches, measures the upload
// band and each relay, drops the silent one and chooses relays in the expected order.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ClientScenarioSupport.h"
#include "api/VYNRelay.h"
#include "services/DetectRelayServerThread.h"
#include "services/GetRelayServerThread.h"
#include "services/RelayManager.h"
#include "services/RelayTiming.h"
#include "services/ResourceMgr.h"
#include "services/ValueStoreHooks.h"
#include "testing/relay/RelayDouble.h"

namespace clienttest {
namespace {

using lumavo::doubles::RelayDouble;
using lumavo::doubles::RelayShape;
using lumavo::doubles::SnLookupAnswer;
using lumavo::doubles::SnLookupResponse;

constexpr int kJoin1 = SuperNodeDouble::kJoin1;
constexpr int kJoin2 = SuperNodeDouble::kJoin2;

struct RelayPlan {
    const char* ip;
    const char* domain;
    const char* isp;
    RelayShape shape;
};

// The client is in "north" with "DIANXIN"; one relay of each kind.
const RelayPlan kPlans[] = {
    {"127.0.0.2", "north", "DIANXIN", {5, 10, 0, 400, false}},  // capped: the upload band
    {"127.0.0.3", "south", "DIANXIN", {}},
    {"127.0.0.4", "north", "BGP", {}},
    {"127.0.0.5", "south", "BGP", {0, 0, 0, 0, true}},  // silent
    {"127.0.0.6", "north", "LIANTONG", {0, 0, 20, 0, false}},
    {"127.0.0.7", "south", "LIANTONG", {40, 0, 0, 0, false}},
};

class RelayScenario : public ClientScenario {
protected:
    void SetUp() override {
        ClientScenario::SetUp();
        SnAnswer login = login_accepted();
        login.json = R"({"domain":"north","isp":"DIANXIN"})";
        for (int node : {kJoin1, kJoin2}) {
            sn.Script(node, METHOD_AUTHENTICATE, login);
            sn.Script(node, METHOD_TRY_AUTHENTICATE, login);
        }
        value_hooks = std::make_unique<ValueStoreHooks>(*ResourceMgr::instance());
        ServiceHooks::install(value_hooks.get());
        folder = std::filesystem::path(std::getenv("LUMAVO_TEST_TMP") ? std::getenv("LUMAVO_TEST_TMP")
                                                                     : "/tmp") /
                 ("relay_scenario_" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        DetectRelayServerThread::instance()->set_host_cache_path((folder / "HOSTCACHE").string());
        set_relay_second_ms(25);
    }
    void TearDown() override {
        StopRelayManager();
        ClientScenario::TearDown();
        value_hooks.reset();
        set_relay_second_ms(1000);
        std::filesystem::remove_all(folder);
    }
    void publish_relays() {
        std::string text = R"({"resource":[)";
        for (size_t i = 0; i < relays.size(); ++i)
            text += (i ? "," : "") + relays[i]->PublishedItem(kPlans[i].domain, kPlans[i].isp,
                                                             9000 + static_cast<int>(i));
        text += "]}";
        SnLookupResponse item;
        item.response_id = 1;
        item.text = text;
        SnLookupResponse end;
        end.response_id = 2;
        end.last = true;
        end.proceed = false;
        for (int node : {kJoin1, kJoin2}) sn.ScriptLookup(node, SnLookupAnswer{{item, end}, false});
    }
    std::vector<std::string> reports_sent() {
        std::vector<std::string> out;
        for (const auto& d : sn.Select([](const SnDatagram& d) {
                 return d.inbound && d.is_request() && d.method == METHOD_COMMON_REQUEST;
             })) {
            const VYNPMessage m = SuperNodeDouble::Decode(d);
            out.emplace_back(reinterpret_cast<const char*>(m.attr41.data), m.attr41.length);
        }
        return out;
    }
    size_t reports_with(const std::string& prefix) {
        size_t n = 0;
        for (const auto& r : reports_sent()) n += r.rfind(prefix, 0) == 0;
        return n;
    }
    static size_t measured() {
        size_t count = 0;
        for (int kind = 0; kind < kRelayKindCount; ++kind)
            for (const auto& relay : RelayManager::instance()->Snapshot(static_cast<RelayKind>(kind)))
                count += relay.detect_times() >= 1;
        return count;
    }
    static bool all_measured() { return measured() == 5 && RelayManager::instance()->RelayCount() == 5; }
    // Starts the relay manager with one fetch every `fetch_seconds` and a relay test every other
    // 5 s step, its log to the callback.
    static bool start_manager(int fetch_seconds) {
        LogConf conf;
        conf.flags = LOG_TO_CALLBACK;
        return InitRelayManager("1001", "BJ", 500, 200, 20, 5, 9999, "127.0.0.1", fetch_seconds, 5, 0, 0, 2,
                                true, &conf) &&
               StartRelayManager();
    }

    std::unique_ptr<ValueStoreHooks> value_hooks;
    std::filesystem::path folder;
    std::vector<std::unique_ptr<RelayDouble>> relays;
};

TEST_F(RelayScenario, ARoundMeasuresTheRelaysDropsTheSilentOneAndChoosesByKindAndScore) {
    for (const auto& plan : kPlans) {
        relays.push_back(std::make_unique<RelayDouble>(plan.ip, plan.shape));
        ASSERT_TRUE(relays.back()->Ready()) << plan.ip;
    }
    publish_relays();
    ASSERT_EQ(join(), SUCCESS);
    ASSERT_TRUE(settle());

    ASSERT_TRUE(start_manager(600));  // one fetch in the test's time

    ASSERT_TRUE(log.wait_until(
        [&] { return reports_with("[rm] detect error del relay 127.0.0.5:") >= 1; }, 30000))
        << "the silent relay is removed with its report";
    ASSERT_TRUE(log.wait_until([&] { return all_measured(); }, 30000)) << "every other relay measured";

    int current = 0, maximum = 0;
    EXPECT_EQ(GetUpBandWidth(&current, &maximum), current);
    // The upload test goes to the best relay of the moment: the capped one (400 K) when it ranks
    // first, else (a loaded machine reorders the early scores) an uncapped one at the probe's 800 K.
    EXPECT_GE(current, 300) << "the capped relay's 400 K at least";
    EXPECT_LE(current, 880) << "at most the probe's 800 K";
    EXPECT_EQ(relays[0]->Served().front().test_id > 0, true);
    EXPECT_EQ(std::filesystem::file_size(folder / "HOSTCACHE"), 360u);

    const char* none[] = {nullptr};
    VYNFramework::iRelayServer out[20];
    int count = 0;
    ASSERT_TRUE(GetRelayServer(none, 0, out, 20, &count));
    std::vector<std::string> order;
    for (int i = 0; i < count; ++i) order.push_back(out[i].szIP);
    EXPECT_EQ(order, (std::vector<std::string>{"127.0.0.4", "127.0.0.2", "127.0.0.3", "127.0.0.7",
                                               "127.0.0.6"}));
    EXPECT_EQ(out[1].nVYNPort, 9000);
    EXPECT_EQ(out[1].nPort, relays[0]->ProbePort());
    EXPECT_GT(out[1].dDelay, 0);
    ASSERT_TRUE(GetRelayServer(none, 0, out, 1, &count));
    EXPECT_EQ(count, 1) << "the BGP relay and the best same-operator one, cut by max";
    EXPECT_STREQ(out[0].szIP, "127.0.0.4");
    EXPECT_FALSE(GetRelayServer(nullptr, 0, out, 20, &count));
    EXPECT_EQ(count, 0);

    ASSERT_TRUE(StopRelayManager());
    EXPECT_EQ(RelayManager::instance()->RelayCount(), 0u);
    EXPECT_FALSE(DetectRelayServerThread::instance()->is_running());
    EXPECT_FALSE(GetRelayServerThread::instance()->is_running());
    EXPECT_TRUE(log.wait_until([&] { return reports_with("[rm] detect error del relay ") >= 6; }))
        << "one removal report per relay left";

    // The super node's command 10009 sets the record's days through the detector.
    sn.SendCommand(kJoin1, "127.0.0.1", local_port, 10009,
                   sn.CommandText("127.0.0.1", local_port, "7"));
    EXPECT_TRUE(log.wait_until([&] {
        std::ifstream in(folder / "HOSTCACHE", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        return bytes.size() == 360 && bytes[344] == 7 && bytes[348] != 0;
    })) << "days replaced, the band kept";
}

}  // namespace
}  // namespace clienttest

namespace clienttest {
namespace {

TEST_F(RelayScenario, RelayThreadsRunningAcrossTheFrameworkStopMeetOnlyRefusals) {
    relays.push_back(std::make_unique<RelayDouble>("127.0.0.2"));
    publish_relays();
    ASSERT_EQ(join(), SUCCESS);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(start_manager(5));
    ASSERT_TRUE(log.wait_until([] { return RelayManager::instance()->RelayCount() == 1; }));
    leaveVYN();
    destroyVYNFramework();
    ServiceHooks::install(nullptr);
    // Fetches and reports keep coming from both threads for a few steps.
    const size_t before = log.count("VYNModule GetValue Error");
    EXPECT_TRUE(log.wait_until([&] { return log.count("VYNModule GetValue Error") > before; }));
    EXPECT_TRUE(StopRelayManager());
    EXPECT_EQ(RelayManager::instance()->RelayCount(), 0u);
    EXPECT_FALSE(DetectRelayServerThread::instance()->is_running());
}

}  // namespace
}  // namespace clienttest

namespace clienttest {
namespace {

// A stop while the upload test waits for its silent relay leaves nothing behind: the next start
// measures its band and goes on to the relay tests.
TEST_F(RelayScenario, AStopDuringTheUploadTestHoldsNothingOfTheNextStart) {
    relays.push_back(std::make_unique<RelayDouble>("127.0.0.5", RelayShape{0, 0, 0, 0, true}));
    publish_relays();
    ASSERT_EQ(join(), SUCCESS);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(start_manager(600));
    ASSERT_TRUE(log.wait_until([&] { return log.count("DetectUpLoadBand nBand=") >= 1; }));
    ASSERT_TRUE(StopRelayManager());

    relays.clear();
    relays.push_back(std::make_unique<RelayDouble>("127.0.0.3"));
    publish_relays();
    ASSERT_TRUE(start_manager(600));
    EXPECT_TRUE(log.wait_until([] { return measured() == 1; }, 20000))
        << "the second start's upload check ends and its relay is tested";
}

}  // namespace
}  // namespace clienttest
