// The transaction base on real workers with its timers on a fake clock: retransmission
// schedules and copy counts, time-out, the 401 and 410 paths, acknowledgements, termination
// and chains, recursion, and that one transaction's work stays on one thread.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "EngineTestSupport.h"
#include "NetTestSupport.h"
#include "ProbeTransaction.h"
#include "ScopedMaker.h"
#include "transaction/EventHandler.h"
#include "transaction/TransactionExpiresIndication.h"
#include "transaction/TransactionFactory.h"
#include "transaction/TransactionRetransmitIndication.h"
#include "transaction/TransactionTerminateCmd.h"

using namespace VYNFramework;
using namespace enginetest;

namespace {

// Runs probe transactions on the engine's worker threads while the tests move a fake clock by
// hand, and checks what the probes report. A test dispatches a probe with start(), waits for its
// "sent" event, then advances the clock to fire timers or posts a response, acknowledgement or
// command to the same transaction. Results come back as events in the shared recorder and as
// datagrams counted at the target socket. Workers run alongside the test thread, so a test waits
// for an event before it reads counts or moves the clock again. CancelRecorder gathers cancel
// answers in the same waiting style under its own mutex.
class CancelRecorder : public ICancelCallback {
public:
    int OnCancel(unsigned id, int result) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.emplace_back(id, result);
        m_changed.notify_all();
        return 0;
    }
    // The calls once there are `n` (after at most 5 s).
    std::vector<std::pair<unsigned, int>> wait_for(size_t n) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate also counts answers that came in before the wait began. On a time-out the
        // calls so far are returned, so a missing answer fails the caller's comparison instead of
        // hanging the test.
        m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_calls.size() >= n; });
        return m_calls;
    }
    // Zero calls are there from the start, so this takes a snapshot without waiting.
    std::vector<std::pair<unsigned, int>> calls() { return wait_for(0); }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::pair<unsigned, int>> m_calls;
};

class TransactionBase : public ::testing::Test {
protected:
    TransactionBase() {
        g_transport.add_socket(nettest::open_udp().release());
        ServiceHooks::install(&hooks);
        engine.node.set_application(&app);
        LoginProbe::recorder = &recorder;
    }
    ~TransactionBase() override {
        // The workers have to stop before the sockets are cleared and the static recorder pointer
        // is reset, because running transactions use both. One test has already shut the engine
        // down by now, so a second shutdown() must do no harm.
        engine.shutdown();
        g_transport.clear_sockets();
        LoginProbe::recorder = nullptr;
        // The list of started logins is static and outlives the fixture; left filled, it would
        // upset the next test that counts its entries.
        std::lock_guard<std::mutex> lock(LoginProbe::mutex);
        LoginProbe::started.clear();
    }

    struct Start {
        uint16_t port = 0;  // 0: the target socket
        // Handed to the probe's constructor; a value other than SUCCESS, such as INVALID_STATE,
        // makes the probe refuse its start.
        int state = SUCCESS;
        uint32_t id = 0;  // 0: a new id
        int type = LOCAL_KEEP_ALIVE;
    };
    // Dispatches a probe toward 127.0.0.1 and returns its id.
    uint32_t start(Start how) {
        auto* probe = new Probe(recorder, how.state);
        auto* param = new VYN_Param();
        param->set_ip("127.0.0.1");
        param->set_port(how.port ? how.port : target.port());
        // The id is fixed before dispatch() and is all the caller gets back: a worker may already
        // have run and deleted the probe by the time this method returns.
        const uint32_t id = how.id ? how.id : TransactionMgr::next_transaction_id();
        param->set_transaction_id(id);
        probe->set_param(param);
        probe->set_type(how.type);
        VYNDispatcher::instance()->dispatch(probe);
        return id;
    }
    // An overload rather than a default argument: GCC and Clang reject Start{} there, as the
    // nested struct's member initialisers are not usable until the enclosing class is complete.
    uint32_t start() { return start(Start{}); }

    // Posts a response from `ip`:`port` to the transaction of `id`, as the router would.
    void respond(uint32_t id, int status, const std::string& ip, uint16_t port,
                 const char* session = nullptr, bool ack = false) {
        auto* m = new VYNPMessage();
        m->msg_class = CLASS_RESPONSE;
        m->ack = ack;
        m->method = METHOD_KEEP_ALIVE;
        m->transaction_id = id;
        m->status = static_cast<uint16_t>(status);
        // Bytes 0 to 19, the same pattern the manager tests expect in hex as the node id at the
        // front of a transaction id text.
        for (int i = 0; i < 20; ++i) m->originator_id[i] = static_cast<unsigned char>(i);
        m->originator_id_length = 20;
        m->peer_info.clear();
        m->peer_info.present = true;
        fill_address_list(m->peer_info.addresses, {{ip, port, UDP, HOST}});
        if (session) {
            m->peer_info.session.length = static_cast<int32_t>(std::strlen(session));
            // Copied without the terminating zero; the length set above marks the end of the text.
            std::memcpy(m->peer_info.session.data, session, std::strlen(session));
            m->peer_info.session.present = true;
        }
        // The two handler types are siblings, so each arm is cast to the common base to give the
        // conditional a single type.
        Message_Event_Handler* handler =
            ack ? static_cast<Message_Event_Handler*>(new Ack_Handler())
                : static_cast<Message_Event_Handler*>(new Response_Ack_Handler());
        handler->set_message(m);
        VYNDispatcher::instance()->dispatch(handler);
    }

    // Returns once the worker of transaction `id` has run everything posted to it before.
    void settle(uint32_t id) {
        // A failed ASSERT leaves only this helper, not the test that called it; the test carries
        // on with the failure recorded.
        ASSERT_TRUE(
            enginetest::settle(recorder, TransactionMgr::instance()->make_transaction_id(id)));
    }

    // Reads the datagrams that arrive at the target: exactly `expected` more, none after.
    int arrived(int expected) {
        // The first loop waits long for each expected datagram and gives up at the first one
        // missing; the second waits briefly for surplus ones. With 2 expected, 1 sent gives 1 and
        // 3 sent gives 3, so both kinds of error show in the count.
        int n = 0;
        std::string data;
        while (n < expected && target.receive(data, 2000)) ++n;
        while (target.receive(data, 30)) ++n;
        return n;
    }

    // Members are destroyed in reverse order after the destructor body, so login_maker goes first
    // and the engine last.
    Engine engine;
    nettest::RawUdp target;
    Recorder recorder;
    RecordingHooks hooks;
    RecordingApp app;
    std::optional<ScopedMaker> login_maker;  // gives the maker back after the engine stopped
};

}  // namespace

TEST_F(TransactionBase, StepScheduleDoublesCopiesUpToTheCap) {
    engine.node.timer_mode = STEP;
    engine.node.retransmit_mode = FLOOD;
    // The copy counts in the table below hold for a cap of 8, so a different default stops the
    // test here.
    ASSERT_EQ(TransactionMgr::instance()->get_copies_cap(), 8);
    const uint32_t id = start();
    ASSERT_TRUE(recorder.wait_for("sent"));
    EXPECT_EQ(arrived(1), 1);

    // Intervals armed after each send, and the copies of the send at their end.
    const std::pair<int, int> steps[] = {{500, 2}, {1000, 4}, {2000, 8}, {4000, 8}};
    size_t resent = 0;
    for (const auto& [interval, copies] : steps) {
        // advance() returns how many timers fell due, so stopping one millisecond short and then
        // stepping over the deadline pins the interval exactly.
        EXPECT_EQ(engine.advance(interval - 1), 0) << "nothing falls due early";
        EXPECT_EQ(engine.advance(1), 1);
        // Without this wait the clock could move on before the worker has armed its next timer,
        // which would shift the following deadline.
        ASSERT_TRUE(recorder.wait_for("resent", ++resent));
        EXPECT_EQ(arrived(copies), copies) << "at " << engine.clock.now().msec() << " ms";
    }
    EXPECT_EQ(engine.clock.now().msec(), 7500u);
    EXPECT_EQ(engine.advance(3999), 0);
    EXPECT_EQ(engine.advance(1), 1);
    ASSERT_TRUE(recorder.wait_for("timeout"));
    EXPECT_EQ(recorder.last("timeout"), TIMEOUT);
    EXPECT_EQ(engine.clock.now().msec(), 11500u);
    ASSERT_TRUE(recorder.wait_for("deleted"));
    // Lets the worker finish what was posted to it, so that a timer armed late would be seen by
    // the advance below.
    settle(id);
    EXPECT_EQ(engine.advance(60000), 0) << "nothing armed after the time-out";
}

TEST_F(TransactionBase, CopyCountsOfFloodWithTheFrameworkCapAndOfSlow) {
    struct Case {
        int mode;
        int cap;
        int send_copies;
        std::vector<int> copies;
    };
    // Flooding under a cap of 2 goes from 1 copy to 2 and stays there, as the next doubling to 4
    // is cut back. In SLOW mode the count stays at the send copies, here 2, and the cap of 8 plays
    // no part.
    const Case cases[] = {{FLOOD, 2, 1, {1, 2, 2, 2, 2}}, {SLOW, 8, 2, {2, 2, 2, 2, 2}}};
    for (const Case& c : cases) {
        engine.node.timer_mode = STEP;
        engine.node.retransmit_mode = c.mode;
        TransactionMgr::instance()->set_copies_cap(c.cap);
        TransactionMgr::instance()->set_send_copies(c.send_copies);
        // Both cases share one recorder, so each waits for counts relative to those it started
        // with.
        const size_t resent = recorder.count("resent");
        const size_t sent = recorder.count("sent");
        const size_t timeouts = recorder.count("timeout");
        start();
        ASSERT_TRUE(recorder.wait_for("sent", sent + 1));
        std::vector<int> seen{arrived(c.copies[0])};
        for (int interval : {500, 1000, 2000, 4000}) {
            engine.advance(interval);
            // The first send is already in `seen`, so its size is the number of resends due by
            // now, 1 after the 500 ms step and 4 after the last. It is also the index of the next
            // expected count.
            ASSERT_TRUE(recorder.wait_for("resent", resent + seen.size()));
            seen.push_back(arrived(c.copies[seen.size()]));
        }
        EXPECT_EQ(seen, c.copies) << "mode " << c.mode;
        // Running the transaction to its time-out leaves no timer behind to fire during the next
        // case.
        engine.advance(4000);
        ASSERT_TRUE(recorder.wait_for("timeout", timeouts + 1));
    }
}

TEST_F(TransactionBase, ShortScheduleContinuesWithFourSecondIntervals) {
    engine.node.timer_mode = AVERAGE;
    // Ten intervals of 1000 ms reach 10000 ms. The remaining 500 ms do not become a shortened
    // interval: a full 4000 ms follows, so the time-out comes at 14000 ms and not at 10500. The
    // value is set before the probe starts.
    TransactionMgr::instance()->set_global_transaction_timeout(10500);
    start();
    ASSERT_TRUE(recorder.wait_for("sent"));
    for (int second = 1; second <= 10; ++second) {
        EXPECT_EQ(engine.advance(1000), 1);
        ASSERT_TRUE(recorder.wait_for("resent", static_cast<size_t>(second)));
    }
    EXPECT_EQ(engine.advance(3999), 0);
    EXPECT_EQ(recorder.count("timeout"), 0u);
    EXPECT_EQ(engine.advance(1), 1);
    ASSERT_TRUE(recorder.wait_for("timeout"));
    EXPECT_EQ(engine.clock.now().msec(), 14000u);
}

TEST_F(TransactionBase, ASecondTransactionWithABoundIdIsDeletedUnrun) {
    LogCapture log;
    const uint32_t id = TransactionMgr::next_transaction_id();
    start({.id = id});
    // Once the first probe has sent, the id is bound to it, so the outcome does not depend on
    // which worker is quicker.
    ASSERT_TRUE(recorder.wait_for("sent"));
    start({.id = id});
    // This deletion is the second probe's; the first goes on, as its retransmission timer shows at
    // the end.
    ASSERT_TRUE(recorder.wait_for("deleted"));
    EXPECT_EQ(recorder.count("run"), 1u);
    EXPECT_EQ(arrived(1), 1);
    EXPECT_EQ(log.count("Send Probe buffer to"), 1u);
    EXPECT_EQ(log.count("already exists,maybe re-transmited"), 1u);
    EXPECT_EQ(engine.advance(500), 1) << "one timer only";
}

TEST_F(TransactionBase, RefusedStartDeletesWithoutSending) {
    start({.state = INVALID_STATE});
    ASSERT_TRUE(recorder.wait_for("deleted"));
    EXPECT_EQ(recorder.count("sent"), 0u);
    // A whole schedule ends long before 60000 ms, so a timer armed in spite of the refusal would
    // fire here.
    EXPECT_EQ(engine.advance(60000), 0);
    EXPECT_EQ(arrived(0), 0);
}

TEST_F(TransactionBase, Status401LogsInAgainOnlyThroughAConnectedAccessSuperNode) {
    login_maker.emplace(AUTHENTICATE_TO_SN, &LoginProbe::make);
    engine.node.set_authen_msg("digest", 6);
    struct Case {
        bool listed;
        bool connected;
        bool access;
        bool login;
    };
    // The first row has no listed node, the second lacks the access flag and the third the
    // connection; only the last meets all conditions. The probe reports NOT_AUTHENTICATED in all
    // four, so the rows differ only in whether a login follows.
    const Case cases[] = {{false, false, false, false},
                          {true, true, false, false},
                          {true, false, true, false},
                          {true, true, true, true}};
    size_t responses = 0;
    size_t logins_seen = 0;
    for (const Case& c : cases) {
        engine.node.candidates.clear();
        if (c.listed) engine.node.candidates.push_back({"127.0.0.1", 4000, c.connected, c.access});
        // Set anew in each round, so that the check after the login proves that this 401 cleared
        // it.
        engine.node.set_authenticated(true);
        const uint32_t id = start();
        ASSERT_TRUE(recorder.wait_for("sent", responses + 1));
        // The sender named here matches the listed candidate on port 4000, although the probe
        // itself was sent to the target's port.
        respond(id, 401, "127.0.0.1", 4000);
        ASSERT_TRUE(recorder.wait_for("response", ++responses));
        EXPECT_EQ(recorder.last("response"), NOT_AUTHENTICATED);
        if (c.login) {
            ASSERT_TRUE(recorder.wait_for("login", ++logins_seen));
            EXPECT_FALSE(engine.node.is_authenticated());
        }
    }
    std::lock_guard<std::mutex> lock(LoginProbe::mutex);
    // One entry after four rounds also proves that the first three started no login. The login
    // goes to the target's port, where the request went, not to the port 4000 named in the
    // response.
    ASSERT_EQ(LoginProbe::started.size(), 1u);
    EXPECT_EQ(LoginProbe::started[0], "alice|digest|127.0.0.1:" + std::to_string(target.port()));
}

TEST_F(TransactionBase, Status410LogsOffOnlyForAForeignSession) {
    engine.node.add_session_history("own-session");
    struct Case {
        int type;
        const char* session;
        int result;
    };
    // No session, a session from the node's own history, and a foreign session answering a login
    // are all harmless. Only a foreign session on a keep-alive forces the log-off.
    const Case cases[] = {{LOCAL_KEEP_ALIVE, nullptr, SUCCESS},
                          {LOCAL_KEEP_ALIVE, "own-session", SUCCESS},
                          {AUTHENTICATE_TO_SN, "foreign-session", SUCCESS},
                          {LOCAL_KEEP_ALIVE, "foreign-session", FORCE_LOGOFF}};
    size_t responses = 0;
    for (const Case& c : cases) {
        // Every round starts connected, and the counters below add up over all four, so a value of
        // 1 means that only the last round logged off.
        engine.node.store_state(PCONNECTED);
        const uint32_t id = start({.type = c.type});
        ASSERT_TRUE(recorder.wait_for("sent", responses + 1));
        respond(id, 410, "127.0.0.1", 4000, c.session);
        ASSERT_TRUE(recorder.wait_for("response", ++responses));
        EXPECT_EQ(recorder.last("response"), c.result) << c.session;
    }
    EXPECT_EQ(engine.node.get_state(), PDISCONNECTED);
    EXPECT_EQ(engine.node.cleared.load(), 1);
    EXPECT_EQ(hooks.presence_stops.load(), 1);
    EXPECT_EQ(hooks.table_clears.load(), 1);
    std::lock_guard<std::mutex> lock(app.mutex);
    EXPECT_EQ(app.errors, std::vector<int>{USER_KICKED});
}

TEST_F(TransactionBase, AcknowledgementStopsRetransmissionAndTimeout) {
    const uint32_t id = start();
    ASSERT_TRUE(recorder.wait_for("sent"));
    respond(id, 200, "127.0.0.1", target.port(), nullptr, true);
    ASSERT_TRUE(recorder.wait_for("ack"));
    // Both the next resend and the time-out would fall within this span; zero means that the
    // acknowledgement removed the pending timer.
    EXPECT_EQ(engine.advance(60000), 0);
    EXPECT_EQ(recorder.count("resent"), 0u);
    EXPECT_EQ(recorder.count("timeout"), 0u);
    EXPECT_EQ(arrived(1), 1);
}

TEST_F(TransactionBase, CancelAnswersOnceOutsideChains) {
    // This recorder is local and is destroyed before the fixture stops the workers, so the test
    // has to collect both answers before it returns.
    CancelRecorder cancelled;
    TransactionMgr* mgr = TransactionMgr::instance();
    const uint32_t id = start();
    ASSERT_TRUE(recorder.wait_for("sent"));
    VYNDispatcher::instance()->dispatch(
        new Transaction_Terminate_Cmd(mgr->make_transaction_id(id), id, &cancelled));
    ASSERT_TRUE(recorder.wait_for("deleted"));
    settle(id);
    EXPECT_EQ(engine.advance(60000), 0) << "its timer went with it";

    // An id that was never started is answered with 0 as well, so the result does not tell a
    // caller whether anything was ended. The first cancel has been settled by now, which fixes the
    // order of the two answers.
    const uint32_t unknown = TransactionMgr::next_transaction_id();
    VYNDispatcher::instance()->dispatch(
        new Transaction_Terminate_Cmd(mgr->make_transaction_id(unknown), unknown, &cancelled));
    EXPECT_EQ(cancelled.wait_for(2),
              (std::vector<std::pair<unsigned, int>>{{id, 0}, {unknown, 0}}));
}

TEST_F(TransactionBase, CancelOfAChainWhoseFirstMemberEndedReachesTheTail) {
    CancelRecorder cancelled;
    TransactionMgr* mgr = TransactionMgr::instance();
    const uint32_t first = TransactionMgr::next_transaction_id();
    const uint32_t second = TransactionMgr::next_transaction_id();
    const uint32_t third = TransactionMgr::next_transaction_id();
    uint32_t chain = 0;
    // The chain takes its number from the id it is created with, so a cancel naming the first
    // member can still find the chain after that member has left it.
    ASSERT_EQ(mgr->create_chain(first, &chain), SUCCESS);
    for (uint32_t member : {first, second, third}) mgr->add_in_chain(chain, member);
    mgr->delete_from_chain(chain, first);  // the first member has finished

    auto make = [&](uint32_t id) {
        auto* probe = new Probe(recorder);
        auto* param = new VYN_Param();
        param->set_ip("127.0.0.1");
        param->set_port(target.port());
        param->set_transaction_id(id);
        probe->set_param(param);
        probe->set_in_chain(1);
        probe->set_chain_id(chain);
        return probe;
    };
    Probe* tail = make(third);
    Probe* middle = make(second);
    middle->set_next(tail);  // not dispatched: the middle member owns it
    middle->set_next_id(third);
    VYNDispatcher::instance()->dispatch(middle);
    ASSERT_TRUE(recorder.wait_for("sent"));

    VYNDispatcher::instance()->dispatch(
        new Transaction_Terminate_Cmd(mgr->make_transaction_id(first), first, &cancelled));
    EXPECT_EQ(cancelled.wait_for(1), (std::vector<std::pair<unsigned, int>>{{chain, 0}}));
    // Two deletions: the running middle member and the tail, which was never dispatched.
    ASSERT_TRUE(recorder.wait_for("deleted", 2));
    // The 5 is no real member; adding it only tests whether the chain still exists.
    EXPECT_EQ(mgr->add_in_chain(chain, 5), NOT_FOUND) << "the chain went with its last member";
    EXPECT_EQ(cancelled.calls().size(), 1u) << "answered once";
}

TEST_F(TransactionBase, RepeatedRequestOfALocalTransactionEndsItOnlyWhenItLoopsBack) {
    // A probe sent to the engine's own UDP port would come back to the node itself, which is what
    // makes the repeated request a recursion.
    const uint16_t own_port = g_transport.get_socket(UDP)->get_local_port();
    const uint32_t looping = start({.port = own_port});
    const uint32_t elsewhere = start();
    ASSERT_TRUE(recorder.wait_for("sent", 2));
    TransactionMgr* mgr = TransactionMgr::instance();
    for (uint32_t id : {elsewhere, looping}) {
        auto* indication = new Transaction_Retransmit_Indication();
        // Both indications carry nothing but the id, so the different results stem from where each
        // transaction had sent.
        indication->set_id(mgr->make_transaction_id(id));
        VYNDispatcher::instance()->dispatch(indication);
    }
    ASSERT_TRUE(recorder.wait_for("recursion", 2));
    std::map<uint32_t, int> results;
    for (const Event& e : recorder.events()) {
        if (e.what == "recursion") results[e.id] = e.result;
    }
    EXPECT_EQ(results[looping], RECURSIVE);
    EXPECT_EQ(results[elsewhere], SHOULD_NOT_BE_HERE);
    EXPECT_FALSE(mgr->has_transaction(mgr->make_transaction_id(looping)));
    EXPECT_TRUE(mgr->has_transaction(mgr->make_transaction_id(elsewhere)));
}

TEST_F(TransactionBase, ExpiryOfAnEndedTransactionIsLoggedAndDropped) {
    // Capturing starts before the dispatch, because the line is logged from another thread.
    LogCapture log;
    VYNDispatcher::instance()->dispatch(new Transaction_Expires_Indication("gone4261412865"));
    EXPECT_TRUE(
        log.wait_for("Can't not find transaction by id gone4261412865,may be lost or "
                     "completed"));
}

TEST_F(TransactionBase, OneTransactionsWorkStaysOnOneThread) {
    engine.node.retransmit_mode = SLOW;
    std::vector<uint32_t> ids;
    for (int i = 0; i < 24; ++i) ids.push_back(start());
    ASSERT_TRUE(recorder.wait_for("sent", ids.size()));
    size_t resent = 0;
    for (int interval : {500, 1000, 2000}) {
        engine.advance(interval);
        resent += ids.size();
        ASSERT_TRUE(recorder.wait_for("resent", resent));
    }
    // Even positions get an acknowledgement and odd ones a response, 12 of each, so both paths are
    // included in the thread check.
    for (size_t i = 0; i < ids.size(); ++i) {
        respond(ids[i], 200, "127.0.0.1", target.port(), nullptr, i % 2 == 0);
    }
    ASSERT_TRUE(recorder.wait_for("response", ids.size() / 2));
    ASSERT_TRUE(recorder.wait_for("ack", ids.size() / 2));

    std::map<uint32_t, std::set<std::thread::id>> threads;
    std::set<std::thread::id> all;
    for (const Event& e : recorder.events()) {
        if (e.what == "deleted") continue;  // the test thread may delete at shutdown
        threads[e.id].insert(e.thread);
        all.insert(e.thread);
    }
    // All 24 ids must appear, or the loop below would pass over missing ones unnoticed.
    ASSERT_EQ(threads.size(), ids.size());
    for (const auto& [id, used] : threads) EXPECT_EQ(used.size(), 1u) << id;
    // With a single worker the check above would hold trivially.
    EXPECT_GT(all.size(), 1u) << "the probes were spread over several workers";
}

TEST_F(TransactionBase, ReleaseOfTheManagerDeletesWhatIsStillRegistered) {
    start();
    start();
    ASSERT_TRUE(recorder.wait_for("sent", 2));
    EXPECT_EQ(TransactionMgr::instance()->transaction_count(), 2u);
    // The counts are read right after this call without waiting, so the deletions must be complete
    // when it returns.
    engine.shutdown();
    EXPECT_EQ(recorder.count("deleted"), 2u);
    EXPECT_FALSE(TransactionMgr::exists());
}
