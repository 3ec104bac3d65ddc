// Call set-up through the overlay: two agent processes (testing/agentpeer on libMorvik.so) with
// the super-node, presence and relay doubles on loopback. Each iteration is one call: the
// caller dials the callee's number (callee look-up in the overlay, then SIP), the callee answers
// when it rings, and the time from the dial to the caller's "connected" event is the iteration's
// time; the caller then hangs up. p50_ms and p99_ms are over the calls of the run.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "agent/tests/HeldUdpPort.h"
#include "protocol/Method.h"
#include "testing/presence/PresenceServerDouble.h"
#include "testing/process/ChildProcess.h"
#include "testing/relay/RelayDouble.h"
#include "testing/supernode/SuperNodeDouble.h"

namespace {

using lumavo::doubles::ChildProcess;
using lumavo::doubles::PresenceServerDouble;
using lumavo::doubles::RelayDouble;
using lumavo::doubles::SuperNodeDouble;
using Clock = std::chrono::steady_clock;

// The doubles, and agents started against them in a folder of their own.
class Overlay {
public:
    Overlay()
        : m_root(std::filesystem::temp_directory_path() /
                 ("bench-call-setup-" + std::to_string(getpid()))) {
        signal(SIGPIPE, SIG_IGN);
        std::filesystem::create_directories(m_root);
        lumavo::doubles::SnAnswer login;
        login.public_address = true;
        for (int node = 0; node < SuperNodeDouble::kNodeCount; ++node) {
            m_sn.Script(node, VYNFramework::METHOD_PUBLISH_OBJECT, SuperNodeDouble::StoredAnswer());
            m_sn.Script(node, VYNFramework::METHOD_AUTHENTICATE, login);
            m_sn.Script(node, VYNFramework::METHOD_TRY_AUTHENTICATE, login);
        }
        m_sn.SetRecording(false);
        m_sn.Put("SignalTraverser", "signal-1", "udp:127.0.0.1:3478");
        m_sn.Put("MediaTraverser", "relay-1", m_relay.PublishedItem("BJ", "DIANXIN", 9000));
        m_ucs.PublishIn(m_sn, "ucs-1");
    }
    ~Overlay() {
        for (auto& agent : m_agents) {
            agent->WriteLine("quit");
            agent->Wait(std::chrono::seconds(20));
        }
        std::filesystem::remove_all(m_root);
    }
    bool Ready() const { return m_sn.Ready() && m_ucs.Ready() && m_relay.Ready(); }

    // An agent with token login that has started, registered and logged in; null when not.
    ChildProcess* StartAgent(const std::string& number) {
        m_ucs.AddAccount({number, "pw-" + number, "tok-" + number, "uid-" + number, true});
        morvik::test::HeldUdpPort sip;
        morvik::test::HeldUdpPort vyn;
        m_agents.push_back(std::make_unique<ChildProcess>(std::vector<std::string>{
            AGENTPEER_PATH, "--home", (m_root / number).string(), "--number", number, "--password",
            "pw-" + number, "--token", "tok-" + number, "--boot-port",
            std::to_string(m_sn.Port(SuperNodeDouble::kBootstrap)), "--sip-port",
            std::to_string(sip.Port()), "--vyn-port", std::to_string(vyn.Port())}));
        ChildProcess& agent = *m_agents.back();
        for (const char* line : {"start 0", "register 0", "ucs 0"})
            if (!Saw(agent, line, std::chrono::seconds(60))) return nullptr;
        agent.WriteLine("relays 30000");  // the media relay the calls use
        return agent.WaitForPrefix("relays ", std::chrono::seconds(40)) == "relays 1 1" ? &agent
                                                                                        : nullptr;
    }
    static bool Saw(ChildProcess& agent, const std::string& line,
                    std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        const auto& lines = agent.Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end() ||
               !agent.WaitForLine([&](const std::string& next) { return next == line; }, timeout)
                    .empty();
    }

private:
    std::filesystem::path m_root;
    SuperNodeDouble m_sn;
    PresenceServerDouble m_ucs;
    RelayDouble m_relay{"127.0.0.2"};
    std::vector<std::unique_ptr<ChildProcess>> m_agents;
};

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(p * double(values.size() - 1))];
}

void BM_DialToConnected(benchmark::State& state) {
    Overlay overlay;
    ChildProcess* caller = overlay.Ready() ? overlay.StartAgent("1001") : nullptr;
    ChildProcess* callee = caller ? overlay.StartAgent("1002") : nullptr;
    if (!callee) {
        state.SkipWithError("the agents did not start");
        return;
    }
    std::vector<double> millis;
    int call = 0;
    for (auto _ : state) {
        ++call;
        const std::string id = std::to_string(call);
        const auto dialled = Clock::now();
        caller->WriteLine("call 1002");
        const bool rang = caller->WaitForPrefix("call ") == "call 0 " + id &&
                          Overlay::Saw(*callee, "inbound " + id + " 1001 1002 4098");
        const bool connected = rang && callee->WriteLine("answer") &&
                               Overlay::Saw(*caller, "inbound " + id + " 1001 1002 4100");
        const std::chrono::duration<double> took = Clock::now() - dialled;
        if (!connected) {
            state.SkipWithError("a call did not connect");
            break;
        }
        state.SetIterationTime(took.count());
        millis.push_back(took.count() * 1e3);
        caller->WriteLine("hangup");
        if (!Overlay::Saw(*caller, "disconnect " + id + " 0") ||
            !Overlay::Saw(*callee, "disconnect " + id + " 0")) {
            state.SkipWithError("a call did not end");
            break;
        }
    }
    state.counters["p50_ms"] = Percentile(millis, 0.50);
    state.counters["p99_ms"] = Percentile(millis, 0.99);
}
BENCHMARK(BM_DialToConnected)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
