// The inbound router over real loopback sockets against the super-node double: repeated
// requests, late and foreign responses, wrapped keep-alives, refused classes, methods and
// senders.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "NetTestSupport.h"
#include "ProbeTransaction.h"
#include "ScopedMaker.h"
#include "protocol/StatusMgr.h"
#include "testing/supernode/SuperNodeDouble.h"
#include "transaction/TransactionFactory.h"
#include "transaction/TransactionTerminateCmd.h"
#include "transport/UdpSocket.h"

using namespace VYNFramework;
using namespace enginetest;
using lumavo::doubles::SnAnswer;
using lumavo::doubles::SnDatagram;
using lumavo::doubles::SuperNodeDouble;

namespace {

// Hands every datagram to the router and records its result.
class ResultRouter : public InboundRouter {
public:
    // The router runs before the lock is taken, so a result becomes visible to wait_for only when
    // the router has finished with that datagram, and a slow router call never blocks a waiting
    // test.
    int on_message(const char* data, int length, const char* ip, uint16_t port, int transport,
                   bool wrapped) override {
        const int result =
            StatusMgr::instance()->on_message(data, length, ip, port, transport, wrapped);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_results.push_back(result);
        m_changed.notify_all();
        return result;
    }
    // The results once there are `n` (after at most 5 s).
    std::vector<int> wait_for(size_t n) {
        // On a timeout the shorter list is returned as it is, so the caller's comparison fails and
        // shows which results did arrive. The copy is made under the lock because further
        // datagrams may still append to the vector.
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_results.size() >= n; });
        return m_results;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int> m_results;
};

// The application's envelope: "WRAP" before the datagram.
extern "C" int strip_envelope(char* data, int* length, sockaddr_in*, int*, int) {
    // Returning 0 leaves the buffer and length untouched, which is how a bare datagram passes
    // through. The length test comes first so that memcmp never reads beyond a datagram of fewer
    // than four bytes.
    if (*length < 4 || std::memcmp(data, "WRAP", 4) != 0) return 0;
    // Source and target overlap within the same buffer, which memcpy would not allow.
    std::memmove(data, data + 4, static_cast<size_t>(*length - 4));
    *length -= 4;
    return 3;
}
// `out` must have room for *length + 4 bytes and must not overlap `data`, since both copies use
// memcpy.
extern "C" void add_envelope(char* out, const char* data, int* length) {
    std::memcpy(out, "WRAP", 4);
    std::memcpy(out + 4, data, static_cast<size_t>(*length));
    *length += 4;
}

// A command kind that records that it ran.
class CommandProbe : public Transaction_Template<VYN_Param_Common_Request> {
public:
    // Static because make() takes no arguments and so cannot hand a recorder to the object it
    // creates. The fixture sets it before the transport starts.
    static inline Recorder* recorder = nullptr;
    std::string get_name() const override { return "CommandProbe"; }
    int check_state(LocalNode*) override { return SUCCESS; }
    int excute() override { return SUCCESS; }
    int run() override {
        // The event is recorded before the object deletes itself; after `delete this` no member
        // may be touched. This is also why make() must create the object on the heap.
        recorder->record(0, "command");
        delete this;
        return SUCCESS;
    }
    static Transaction* make() { return new CommandProbe(); }
};

class Router : public ::testing::Test {
protected:
    // The order matters: the socket is added before its port can be read, and the router is
    // installed before the transport starts, so the first datagram to arrive already finds it.
    // release() gives up ownership on this side, leaving the socket with the transport.
    Router() {
        CommandProbe::recorder = &recorder;  // before any thread that may run a command
        engine.node.super_nodes = {{SuperNodeDouble::Ip(), sn.Port(SuperNodeDouble::kJoin1)}};
        g_transport.add_socket(nettest::open_udp().release());
        port = g_transport.get_socket(UDP)->get_local_port();
        InboundRouter::install(&router);
        g_transport.start(nullptr, 10000);
    }
    // The transport stops first, so that no receive is under way when the router is removed. The
    // engine is shut down here rather than by member destruction, because `recorder`, `router` and
    // `command_maker` are destroyed before `engine` and its transactions may still use them.
    ~Router() override {
        g_transport.stop(5000);
        InboundRouter::install(nullptr);
        engine.shutdown();
        g_transport.clear_sockets();
        StatusMgr::release();
    }

    // A probe toward `node` of the double, dispatched; its id.
    uint32_t probe_to(int node) {
        auto* probe = new Probe(recorder);
        auto* param = new VYN_Param();
        param->set_ip(SuperNodeDouble::Ip());
        // Nodes of the double are addressed by one shared IP and a port of their own, so the port
        // is what tells one node from another.
        param->set_port(sn.Port(node));
        const uint32_t id = TransactionMgr::next_transaction_id();
        // The id is chosen here and kept in a local, so the test can match datagrams by it without
        // touching the probe after dispatch, when it may already have run and gone.
        param->set_transaction_id(id);
        probe->set_param(param);
        VYNDispatcher::instance()->dispatch(probe);
        return id;
    }

    // `kind` is a member function such as &SnDatagram::is_ack, so one helper serves requests,
    // responses and acknowledgements. Inbound is seen from the double: it means a datagram that
    // the engine under test sent.
    static std::function<bool(const SnDatagram&)> inbound(bool (SnDatagram::*kind)() const,
                                                          uint32_t id) {
        return [kind, id](const SnDatagram& d) {
            return d.inbound && (d.*kind)() && d.transaction_id == id;
        };
    }

    Engine engine;
    SuperNodeDouble sn;
    ResultRouter router;
    Recorder recorder;
    uint16_t port = 0;
    std::optional<ScopedMaker> command_maker;  // gives the maker back after the engine stopped
};

}  // namespace

TEST_F(Router, RepeatedRequestIsIndicatedToItsTransactionNotServedTwice) {
    ASSERT_TRUE(sn.Ready());
    LogCapture log;
    sn.SetAcknowledge(false);  // the answer stays unacknowledged: its transaction lives on
    const uint32_t id =
        sn.SendRequest(SuperNodeDouble::kJoin1, METHOD_KEEP_ALIVE, "127.0.0.1", port);
    ASSERT_TRUE(sn.WaitFor(inbound(&SnDatagram::is_response, id)));
    // Passing the first request's id back in makes this a repeat of the same request instead of a
    // new one.
    sn.SendRequest(SuperNodeDouble::kJoin1, METHOD_KEEP_ALIVE, "127.0.0.1", port, {}, false, id);
    ASSERT_TRUE(sn.WaitFor(inbound(&SnDatagram::is_response, id), 2)) << "answered again";

    // The second result is TRANSC_ID_EXIST although a second answer went out: the repeat reached
    // the transaction that was already there. The single "Add a transc" line and the transaction
    // count of 1 confirm that no second one was created.
    EXPECT_EQ(router.wait_for(2), (std::vector<int>{SUCCESS, TRANSC_ID_EXIST}));
    EXPECT_EQ(log.count("Add a transc(Remote_Keep_Alive)"), 1u);
    EXPECT_EQ(TransactionMgr::instance()->transaction_count(), 1u);
    const auto answers = sn.Select(inbound(&SnDatagram::is_response, id));
    EXPECT_EQ(answers[0].status, 200);
    // The first datagram that is not inbound is the request itself, so this checks that the answer
    // carries the key of its request.
    EXPECT_EQ(answers[0].key, sn.Select([](const SnDatagram& d) { return !d.inbound; })[0].key);
}

TEST_F(Router, AcknowledgedAnswerEndsTheRemoteTransaction) {
    const uint32_t id =
        sn.SendRequest(SuperNodeDouble::kBootstrap, METHOD_KEEP_ALIVE, "127.0.0.1", port);
    // The double acknowledges by default, so its outgoing ack is awaited first; the router then
    // has two datagrams to report, the request and this ack.
    ASSERT_TRUE(sn.WaitFor([&](const SnDatagram& d) { return !d.inbound && d.is_ack(); }));
    EXPECT_EQ(router.wait_for(2), (std::vector<int>{SUCCESS, SUCCESS})) << "request, then ack";
    // The key is read from the recorded answer, since the remote transaction was created inside
    // the engine and the test holds no pointer to it.
    ASSERT_TRUE(settle(recorder, sn.Select(inbound(&SnDatagram::is_response, id))[0].key));
    EXPECT_EQ(TransactionMgr::instance()->transaction_count(), 0u);
    // A timer left behind by the transaction would fire in this span and send the answer again;
    // the count of one response below would then fail as well.
    EXPECT_EQ(engine.advance(60000), 0) << "no retransmission left";
    EXPECT_EQ(sn.Select(inbound(&SnDatagram::is_response, id)).size(), 1u);
}

TEST_F(Router, WrappedKeepAliveIsAnsweredWrapped) {
    SocketImplement* socket = g_transport.get_socket(UDP);
    // The two callbacks mirror each other: one strips the marker from what arrives, the other puts
    // it before what is sent. The double is given the same marker, so it can wrap its request and
    // recognise a wrapped answer.
    socket->set_parse_callback(strip_envelope);
    socket->set_indication_callback(add_envelope);
    sn.SetEnvelope("WRAP");
    const uint32_t id =
        sn.SendRequest(SuperNodeDouble::kJoin2, METHOD_KEEP_ALIVE, "127.0.0.1", port, {}, true);
    ASSERT_TRUE(sn.WaitFor(inbound(&SnDatagram::is_response, id)));
    EXPECT_TRUE(sn.Select(inbound(&SnDatagram::is_response, id))[0].wrapped);
}

TEST_F(Router, LateResponseIsAcknowledgedThenDropped) {
    LogCapture log;
    SnAnswer late;
    // The delay leaves time to terminate the transaction while its answer is still outstanding.
    // The request must have reached the double before the terminate command is dispatched,
    // otherwise there might be no late answer at all.
    late.delay = std::chrono::milliseconds(150);
    sn.Script(SuperNodeDouble::kJoin1, METHOD_KEEP_ALIVE, late);
    const uint32_t id = probe_to(SuperNodeDouble::kJoin1);
    ASSERT_TRUE(sn.WaitFor(inbound(&SnDatagram::is_request, id)));
    TransactionMgr* mgr = TransactionMgr::instance();
    VYNDispatcher::instance()->dispatch(
        new Transaction_Terminate_Cmd(mgr->make_transaction_id(id), id, nullptr));
    // Waiting for the deletion makes sure the answer meets no live transaction; if it came sooner
    // it would be delivered as an ordinary response.
    ASSERT_TRUE(recorder.wait_for("deleted"));

    ASSERT_TRUE(sn.WaitFor(inbound(&SnDatagram::is_ack, id))) << "the late answer is acknowledged";
    EXPECT_EQ(router.wait_for(1), std::vector<int>{TRANSC_NOT_EXIST});
    EXPECT_EQ(log.count("Can't not find transaction workthread:" + mgr->make_transaction_id(id)),
              1u);
    EXPECT_EQ(recorder.count("response"), 0u);
}

TEST_F(Router, ResponseFromAForeignAddressIsDroppedUnacknowledged) {
    SnAnswer foreign;
    // The request goes to kJoin1 but the answer leaves from kJoin2, so id and key fit and only the
    // sender's address is wrong.
    foreign.from_node = SuperNodeDouble::kJoin2;  // knows the key, is not the peer asked
    sn.Script(SuperNodeDouble::kJoin1, METHOD_KEEP_ALIVE, foreign);
    const uint32_t id = probe_to(SuperNodeDouble::kJoin1);
    EXPECT_EQ(router.wait_for(1), std::vector<int>{SHOULD_NOT_BE_HERE});
    EXPECT_EQ(recorder.count("response"), 0u);

    // The peer asked answers itself: taken and acknowledged to it.
    VYNPMessage answer;
    // The answer is built by hand because the scripted one was already spent on the foreign
    // sender. It reuses the probe's id, which works only if the dropped response left the
    // transaction waiting.
    answer.msg_class = CLASS_RESPONSE;
    answer.method = METHOD_KEEP_ALIVE;
    answer.status = 200;
    answer.transaction_id = id;
    for (int i = 0; i < 20; ++i) answer.originator_id[i] = static_cast<unsigned char>(i);
    answer.originator_id_length = 20;
    answer.responder_id_length = 20;
    answer.peer_info = sn.PeerInfo(SuperNodeDouble::kJoin1);
    sn.SendMessage(SuperNodeDouble::kJoin1, answer, "127.0.0.1", port);
    ASSERT_TRUE(recorder.wait_for("response"));
    EXPECT_EQ(recorder.last("response"), SUCCESS);
    // Without this wait the loop below could run over an empty selection and check nothing.
    ASSERT_TRUE(sn.WaitFor(inbound(&SnDatagram::is_ack, id)));
    for (const SnDatagram& ack : sn.Select(inbound(&SnDatagram::is_ack, id))) {
        EXPECT_EQ(ack.node, SuperNodeDouble::kJoin1) << "no acknowledgement to the foreign node";
    }
}

TEST_F(Router, RefusedClassesAndMethodsGetNoAnswer) {
    LogCapture log;
    struct Case {
        uint8_t msg_class;
        bool ack;
        uint8_t method;
        int result;
    };
    // Class 2 without the ack flag and class 1 fail on their class. Class 2 with the flag gets as
    // far as the lookup and fails because no transaction has id 99. The class 0 rows are requests
    // whose method is not served.
    const Case cases[] = {
        {2, false, METHOD_KEEP_ALIVE, MESSAGE_ERROR},
        {1, false, METHOD_KEEP_ALIVE, MESSAGE_ERROR},
        {2, true, METHOD_KEEP_ALIVE, TRANSC_NOT_EXIST},
        {0, false, METHOD_PUBLISH_OBJECT, OPERATION_NOT_SUPPORTED},
        {0, false, METHOD_BOOTSTRAP, OPERATION_NOT_SUPPORTED},
        {0, false, 30, OPERATION_NOT_SUPPORTED},
    };
    std::vector<int> expected;
    for (const Case& c : cases) {
        VYNPMessage m;
        m.msg_class = c.msg_class;
        m.ack = c.ack;
        m.method = c.method;
        m.transaction_id = 99;
        m.originator_id_length = c.method == METHOD_BOOTSTRAP ? 4 : 20;
        // Only classes from 2 up carry a responder id, with the same length as the originator's:
        // 20 for the class 2 rows, 0 for the class 0 and 1 rows.
        m.responder_id_length = c.msg_class >= 2 ? m.originator_id_length : 0;
        sn.SendMessage(SuperNodeDouble::kJoin1, m, "127.0.0.1", port);
        expected.push_back(c.result);
        // Waiting after each send keeps the results in the order of the table, and comparing the
        // whole list also exposes a surplus result from an earlier row.
        EXPECT_EQ(router.wait_for(expected.size()), expected);
    }
    EXPECT_TRUE(sn.Select([](const SnDatagram& d) { return d.inbound; }).empty());
    EXPECT_EQ(log.count("StatusMgr::on_request(Unknown) enter"), 1u);
    EXPECT_EQ(TransactionMgr::instance()->transaction_count(), 0u);
}

TEST_F(Router, CommandsAreTakenOnlyFromSuperNodes) {
    // From here on an accepted command creates a CommandProbe, so the "command" event proves that
    // it was really run and not merely accepted.
    command_maker.emplace(COMMON_REQUEST_FROM_SN, &CommandProbe::make);
    // The fixture lists only kJoin1 as a super node, so kRemotePeer is an unknown sender here.
    sn.SendRequest(SuperNodeDouble::kRemotePeer, METHOD_COMMON_REQUEST, "127.0.0.1", port);
    EXPECT_EQ(router.wait_for(1), std::vector<int>{SHOULD_NOT_BE_HERE});
    sn.SendRequest(SuperNodeDouble::kJoin1, METHOD_COMMON_REQUEST, "127.0.0.1", port);
    EXPECT_EQ(router.wait_for(2), (std::vector<int>{SHOULD_NOT_BE_HERE, SUCCESS}));
    ASSERT_TRUE(recorder.wait_for("command"));
    EXPECT_EQ(recorder.count("command"), 1u);
    // Keep-alives stay open to any sender.
    sn.SendRequest(SuperNodeDouble::kRemotePeer, METHOD_KEEP_ALIVE, "127.0.0.1", port);
    EXPECT_EQ(router.wait_for(3).back(), SUCCESS);
}
