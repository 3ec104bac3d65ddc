// Agent processes (testing/agentpeer on libMorvik.so: the real SIP stack and the overlay
// library) on 127.0.0.1 with the super-node, presence and relay doubles: each joins, publishes
// its contacts, registers and logs in; one calls another by number, over real SIP.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "agent/tests/HeldUdpPort.h"
#include "platform/crash/DumpReader.h"
#include "protocol/Method.h"
#include "testing/presence/PresenceServerDouble.h"
#include "testing/process/ChildProcess.h"
#include "testing/relay/RelayDouble.h"
#include "testing/supernode/SuperNodeDouble.h"

namespace morvik::test {
namespace {

using lumavo::doubles::ChildProcess;
using lumavo::doubles::PresenceServerDouble;
using lumavo::doubles::RelayDouble;
using lumavo::doubles::SuperNodeDouble;

class AgentPeers : public testing::Test {
protected:
    struct Agent {
        std::string number;
        std::unique_ptr<ChildProcess> process;
    };

    AgentPeers() {
        signal(SIGPIPE, SIG_IGN);
        const char* base = std::getenv("LUMAVO_TEST_TMP");
        m_root = std::filesystem::path(base ? base : "/tmp") /
                 ("agentpeers-" + std::to_string(getpid()));
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root);
        lumavo::doubles::SnAnswer login;
        login.public_address = true;  // the agent learns its address, which commands name
        for (int node = 0; node < SuperNodeDouble::kNodeCount; ++node) {
            m_sn.Script(node, VYNFramework::METHOD_PUBLISH_OBJECT, SuperNodeDouble::StoredAnswer());
            m_sn.Script(node, VYNFramework::METHOD_AUTHENTICATE, login);
            m_sn.Script(node, VYNFramework::METHOD_TRY_AUTHENTICATE, login);
        }
        m_sn.Put("SignalTraverser", "signal-1", "udp:127.0.0.1:3478");
        m_sn.Put("MediaTraverser", "relay-1", m_relay.PublishedItem("BJ", "DIANXIN", 9000));
        m_ucs.PublishIn(m_sn, "ucs-1");
    }
    ~AgentPeers() override {
        for (Agent& agent : m_agents) {
            agent.process->WriteLine("quit");
            agent.process->Wait(std::chrono::seconds(20));
            if (HasFailure())
                for (const std::string& line : agent.process->Lines())
                    std::fprintf(stderr, "%s: %s\n", agent.number.c_str(), line.c_str());
        }
        if (!HasFailure()) std::filesystem::remove_all(m_root);  // kept for its logs
    }

    // Starts an agent with token login; it has joined, registered and logged in on return.
    // `more` are further arguments of the program.
    ChildProcess& StartAgent(const std::string& number, const char* program = AGENTPEER_PATH,
                             const std::vector<std::string>& more = {}) {
        m_ucs.AddAccount({number, "pw-" + number, "tok-" + number, "uid-" + number, true});
        HeldUdpPort sip;
        HeldUdpPort vyn;
        std::vector<std::string> argv{
            program, "--home", (m_root / number).string(), "--number", number, "--password",
            "pw-" + number, "--token", "tok-" + number, "--boot-port",
            std::to_string(m_sn.Port(SuperNodeDouble::kBootstrap)), "--sip-port",
            std::to_string(sip.Port()), "--vyn-port", std::to_string(vyn.Port())};
        argv.insert(argv.end(), more.begin(), more.end());
        Agent agent{number, std::make_unique<ChildProcess>(argv)};
        ChildProcess& process = *agent.process;
        m_agents.push_back(std::move(agent));
        EXPECT_TRUE(Saw(process, "start 0", std::chrono::seconds(60)));
        EXPECT_TRUE(Saw(process, "register 0"));
        EXPECT_TRUE(Saw(process, "ucs 0"));
        return process;
    }
    // True when the agent printed `line`, before or within `timeout`.
    static bool Saw(ChildProcess& agent, const std::string& line,
                    std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        for (const std::string& printed : agent.Lines())
            if (printed == line) return true;
        return !agent.WaitForLine([&](const std::string& next) { return next == line; }, timeout)
                    .empty();
    }
    static std::string Wait(ChildProcess& agent, const std::string& prefix) {
        return agent.WaitForPrefix(prefix, std::chrono::seconds(30));
    }
    // True when the agent printed `line` `count` times, before or within `timeout`.
    static bool SawTimes(ChildProcess& agent, const std::string& line, size_t count) {
        auto enough = [&] {
            const auto& lines = agent.Lines();
            return static_cast<size_t>(std::count(lines.begin(), lines.end(), line)) >= count;
        };
        return enough() || !agent
                                .WaitForLine([&](const std::string&) { return enough(); },
                                             std::chrono::seconds(30))
                                .empty();
    }
    // Requests of `method` that the double received.
    static bool IsRequest(const lumavo::doubles::SnDatagram& datagram, int method) {
        return datagram.inbound && datagram.is_request() && datagram.method == method;
    }
    // Requests of `method` (holding `text`) the double received, each counted once: the
    // overlay sends copies of a request under its transaction id, and a copy can arrive after
    // the answer.
    size_t Requests(int method, const std::string& text = "") {
        std::set<uint32_t> transactions;
        for (const auto& datagram : m_sn.Select([&](const auto& datagram) {
                 return IsRequest(datagram, method) &&
                        datagram.bytes.find(text) != std::string::npos;
             }))
            transactions.insert(datagram.transaction_id);
        return transactions.size();
    }
    // Waits until the double received `count` requests as Requests counts them.
    bool WaitForRequests(int method, size_t count, const std::string& text = "") {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        auto any = [](const lumavo::doubles::SnDatagram&) { return true; };
        while (Requests(method, text) < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            m_sn.WaitFor(any, m_sn.Select(any).size() + 1, left);  // the next datagram
        }
        return true;
    }
    // Waits until the agent's relay manager offers a relay (its first fetch).
    static void WaitForRelays(ChildProcess& agent) {
        ASSERT_TRUE(agent.WriteLine("relays 30000"));
        EXPECT_EQ(Wait(agent, "relays "), "relays 1 1");
    }
    // Sends command `type` of the signalling node to the agent at `agentPort`; the status of
    // the agent's answer (0 when none came).
    int Command(uint16_t agentPort, int type) {
        const std::string text = m_sn.CommandText("127.0.0.1", agentPort, "");
        const uint32_t command =
            m_sn.SendCommand(SuperNodeDouble::kJoin1, "127.0.0.1", agentPort, type, text);
        auto answer = [&](const lumavo::doubles::SnDatagram& datagram) {
            return datagram.inbound && datagram.is_response() &&
                   datagram.method == VYNFramework::METHOD_COMMON_REQUEST &&
                   datagram.transaction_id == command;
        };
        if (!m_sn.WaitFor(answer, 1, std::chrono::seconds(10))) return 0;
        return m_sn.Select(answer).front().status;
    }
    void SetUp() override {
        ASSERT_TRUE(m_sn.Ready());
        ASSERT_TRUE(m_ucs.Ready());
        ASSERT_TRUE(m_relay.Ready());
    }
    // `caller` dials `number`, which rings at `callee` as its call `inboundId`.
    static void Ring(ChildProcess& caller, const std::string& callerNumber, ChildProcess& callee,
                     const std::string& number, int callId, int inboundId) {
        EXPECT_EQ(Run(caller, "call " + number), "call 0 " + std::to_string(callId));
        EXPECT_TRUE(Saw(callee, "inbound " + std::to_string(inboundId) + " " + callerNumber + " " +
                                    number + " 4098"));
    }
    // Runs a command and returns its answer line.
    static std::string Run(ChildProcess& agent, const std::string& command) {
        EXPECT_TRUE(agent.WriteLine(command));
        return Wait(agent, command.substr(0, command.find(' ')) + " ");
    }

    std::filesystem::path m_root;
    SuperNodeDouble m_sn;
    PresenceServerDouble m_ucs;
    RelayDouble m_relay{"127.0.0.2"};
    std::vector<Agent> m_agents;
};

TEST_F(AgentPeers, AnAgentProcessThatCrashesLeavesItsDumpBesideTheProgram) {
    ChildProcess& agent = StartAgent("66000031");
    ASSERT_EQ(::kill(agent.Pid(), SIGSEGV), 0);
    agent.Wait(std::chrono::seconds(20));
    EXPECT_EQ(agent.TermSignal(), SIGSEGV);
    const std::filesystem::path folder = m_root / "66000031" / "crashrpt";
    const auto dump = lumavo::crash::read_dump_file((folder / "CRASH.DMP").string());
    ASSERT_TRUE(dump);
    EXPECT_EQ(dump->signal, SIGSEGV);
    EXPECT_TRUE(std::filesystem::exists(folder / "ERRORLOG.TXT"));
}

TEST_F(AgentPeers, ACallsBByNumberBAnswersAndAHangsUp) {
    m_ucs.SetFriends("1002", {"1001"});
    ChildProcess& a = StartAgent("1001");
    ChildProcess& b = StartAgent("1002");

    EXPECT_EQ(Run(b, "sub"), "sub 0");
    EXPECT_EQ(Run(a, "pub 1"), "pub 0");
    EXPECT_TRUE(Saw(b, "callmsg 5 0 [{\"id\":\"1001\",\"pres\":\"1\",\"extraInfo\":\"\"}]"));

    WaitForRelays(a);
    Ring(a, "1001", b, "1002", 1, 1);
    EXPECT_EQ(Run(b, "answer"), "answer 0");
    EXPECT_TRUE(Saw(b, "inbound 1 1001 1002 4100"));
    EXPECT_TRUE(Saw(a, "inbound 1 1001 1002 4100"));
    // Media flows: after the first network status, B's audio receive info names the codec and
    // a received rate.
    EXPECT_FALSE(Wait(b, "callmsg 25 ").empty());
    int result = -9, lost = -1, jitter = -1, kbps = 0;
    char codec[16] = {};
    EXPECT_EQ(std::sscanf(Run(b, "info 0").c_str(), "info %d %d %15s %d %d", &result, &lost, codec,
                          &jitter, &kbps),
              5);
    EXPECT_EQ(result, 0);
    EXPECT_GT(std::strlen(codec), 0u);
    EXPECT_GT(kbps, 0);
    EXPECT_EQ(Run(b, "info 9"), "info -1 0  0 0");
    EXPECT_EQ(Run(a, "hangup"), "hangup 0");
    EXPECT_TRUE(Saw(a, "disconnect 1 0"));
    EXPECT_TRUE(Saw(b, "disconnect 1 0"));

    EXPECT_EQ(Run(a, "call 1999"), "call 404 0");  // nobody has this number
    EXPECT_TRUE(Saw(a, "callmsg 21 404 (null)"));
}

TEST_F(AgentPeers, AShortMessageToANumberReachesThatAgentsOverlayAsCallMessage24) {
    ChildProcess& a = StartAgent("1001");
    ChildProcess& b = StartAgent("1002");
    // The invitation notice of the friend windows, and the text as the agent hands it on.
    const std::string invitation = "SM3:视频邀请";
    EXPECT_EQ(Run(a, "msg 1002 " + invitation), "msg 0");
    EXPECT_TRUE(Saw(b, "callmsg 24 " + std::to_string(invitation.size()) + " " + invitation));
    EXPECT_EQ(Run(b, "msg 1001 SM4:接受邀请"), "msg 0");
    EXPECT_TRUE(Saw(a, "callmsg 24 16 SM4:接受邀请"));
}

TEST_F(AgentPeers, HangUpByTheCalleeCancelRejectAndBusy) {
    ChildProcess& a = StartAgent("1001");
    ChildProcess& b = StartAgent("1002");
    ChildProcess& c = StartAgent("1003");
    WaitForRelays(a);
    WaitForRelays(c);

    // Answered, then hung up by the callee.
    Ring(a, "1001", b, "1002", 1, 1);
    EXPECT_EQ(Run(b, "answer"), "answer 0");
    EXPECT_TRUE(Saw(a, "inbound 1 1001 1002 4100"));
    EXPECT_EQ(Run(b, "hangup"), "hangup 0");
    EXPECT_TRUE(Saw(b, "disconnect 1 0"));
    EXPECT_TRUE(Saw(a, "disconnect 1 0"));

    // Cancelled by the caller while it rings.
    Ring(a, "1001", b, "1002", 2, 2);
    EXPECT_EQ(Run(a, "hangup"), "hangup 0");
    EXPECT_TRUE(Saw(a, "disconnect 2 0"));
    EXPECT_TRUE(Saw(b, "disconnect 2 487"));

    // Rejected by the callee.
    Ring(a, "1001", b, "1002", 3, 3);
    EXPECT_EQ(Run(b, "hangup"), "hangup 0");
    EXPECT_TRUE(Saw(a, "disconnect 3 603"));

    // Busy: the callee talks to another agent.
    Ring(c, "1003", b, "1002", 1, 4);
    EXPECT_EQ(Run(b, "answer"), "answer 0");
    EXPECT_TRUE(Saw(c, "inbound 1 1003 1002 4100"));
    EXPECT_EQ(Run(a, "call 1002"), "call 0 4");
    EXPECT_TRUE(Saw(a, "disconnect 4 486"));
    EXPECT_EQ(Run(c, "hangup"), "hangup 0");
    EXPECT_TRUE(Saw(b, "disconnect 4 0"));
}

TEST_F(AgentPeers, ACallToAnAgentWhoseProcessEndedTimesOut) {
    // The stack's own call time-out is 32 s; the caller's is short.
    ChildProcess& a = StartAgent("1001", AGENTPEER_PATH, {"--call-timeout", "2000"});
    ChildProcess& c = StartAgent("1003");
    WaitForRelays(a);
    c.Terminate();  // ended without leaving: its contact stays in the overlay

    const auto dialled = std::chrono::steady_clock::now();
    EXPECT_EQ(Run(a, "call 1003"), "call 0 1");
    EXPECT_TRUE(Saw(a, "disconnect 1 408", std::chrono::seconds(20)));
    EXPECT_GE(std::chrono::steady_clock::now() - dialled, std::chrono::milliseconds(2000));
    // The caller is free again: the next call is refused by number, not as busy.
    EXPECT_EQ(Run(a, "call 1999"), "call 404 0");
}

TEST_F(AgentPeers, ScriptedStackReconnectRelaysNewStunAndKeyMessages) {
    ChildProcess& d = StartAgent("1004", AGENTPEER_SCRIPT_PATH);
    WaitForRelays(d);

    // The signalling server is lost: contacts are withdrawn and published again.
    const size_t published = Requests(VYNFramework::METHOD_PUBLISH_OBJECT);
    EXPECT_EQ(Run(d, "event 65537 0"), "event 0");
    EXPECT_TRUE(Saw(d, "callmsg 21 210 (null)"));
    EXPECT_TRUE(Saw(d, "callmsg 16 0 Signaling Stun Error."));
    EXPECT_TRUE(Saw(d, "callmsg 18 0 VYNC Reconnected and Register OK."));
    EXPECT_TRUE(SawTimes(d, "register 0", 2));
    // Two withdrawals and two new records.
    EXPECT_TRUE(WaitForRequests(VYNFramework::METHOD_PUBLISH_OBJECT, published + 4));

    // A new STUN server: a relay not handed out in this call.
    EXPECT_EQ(Run(d, "newstun"), "newstun 1 127.0.0.2 9000");
    // An incoming call's relays reach the stack.
    EXPECT_EQ(Run(d, "event 65539 0"), "event 0");
    ASSERT_TRUE(d.WriteLine("stack sdk_add_relay_server"));
    EXPECT_EQ(Wait(d, "stack ").rfind("stack sdk_add_relay_server 127.0.0.2,9000,0,", 0), 0u);

    // A key message goes to the signalling node as a common request.
    const int common = VYNFramework::METHOD_COMMON_REQUEST;
    EXPECT_EQ(Run(d, "keymsg key-text"), "keymsg 0 0");
    EXPECT_TRUE(WaitForRequests(common, 1, "key-text"));

    // Command 2 of the signalling node switches the key messages off, command 1 on again.
    const auto from = m_sn.Select([](const auto& datagram) {
        return IsRequest(datagram, VYNFramework::METHOD_PUBLISH_OBJECT);
    });
    ASSERT_FALSE(from.empty());
    const uint16_t agentPort = from.back().peer_port;
    EXPECT_EQ(Command(agentPort, 2), 200);
    EXPECT_EQ(Run(d, "keymsg while-off"), "keymsg 0 0");
    EXPECT_EQ(Command(agentPort, 1), 200);
    EXPECT_EQ(Run(d, "keymsg on-again"), "keymsg 0 0");
    EXPECT_TRUE(WaitForRequests(common, 1, "on-again"));
    EXPECT_EQ(Requests(common, "while-off"), 0u);  // sent before the one that arrived
}

}  // namespace
}  // namespace morvik::test
