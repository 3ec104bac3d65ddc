// Presence through the presence-server proxy: sequence numbers, the server records of a look-up
// answer, the bad-server memory, and scenarios against the super-node double with further
// doubles standing in as presence servers (each answers custom messages with 200 unless told
// to stay silent). The manager's ticks are driven by the test (on_timeout), the heartbeat times
// by the client's clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ClientScenarioSupport.h"
#include "FakeClock.h"
#include "log/Log.h"
#include "services/Presence.h"
#include "services/PresenceCmd.h"
#include "services/PresenceSequence.h"
#include "services/ResourceMgr.h"
#include "services/UCSProxyMgr.h"
#include "services/UcsRecords.h"
#include "services/ValueStoreHooks.h"
#include "testing/presence/PresenceServerDouble.h"

namespace clienttest {
namespace {

using lumavo::doubles::SnLookupAnswer;
using lumavo::doubles::SnLookupResponse;

// Drives presence through the client calls that start it, stop it and send texts, and checks what
// reaches server doubles on loopback. The first tests take the sequence counter, the record reader
// and the bad-server memory alone. The scenarios join a client to a super-node double, publish
// server records there and let initPresence look them up; texts then go to the main server and
// heartbeats to the backups too. tick() moves the client's clock and runs the manager's handler on
// the test thread, so searches and switches fall on exact ticks. Network answers come in their own
// time, so tests wait for a condition before they check it.
constexpr int kJoin1 = SuperNodeDouble::kJoin1;
constexpr int kJoin2 = SuperNodeDouble::kJoin2;
constexpr int kServerNode = SuperNodeDouble::kRemotePeer;

// ---- Sequence numbers ----------------------------------------------------------------------

TEST(PresenceSequenceNumbers, RunUpToBelowTheTopThenGoOnFromTheBase) {
    PresenceSequence sequence;
    EXPECT_EQ(sequence.next(), 0xfe000001u);
    // Together with the first call this draws 16777214 numbers, which counting by one takes to
    // 0xfefffffe. The next call is already back at the base, so 0xfeffffff is not handed out.
    for (uint32_t n = 2; n < 16777215u; ++n) sequence.next();
    EXPECT_EQ(sequence.next(), 0xfe000000u) << "the 16777215th";
    EXPECT_EQ(sequence.next(), 0xfe000001u);
    PresenceSequence heartbeats;
    EXPECT_EQ(heartbeats.next(), 0xfe000001u) << "each user counts apart";
}

// ---- Server records ------------------------------------------------------------------------

class UcsRecordReader : public ::testing::Test {
protected:
    // Flattens each record to name|owner|address|ip|port, so that a whole answer is compared with
    // a list of strings at once and a mismatch prints readably.
    std::vector<std::string> read(const std::string& text, const std::string& key = "") {
        std::vector<std::string> out;
        for (const UcsRecord& r : read_ucs_records(text.data(), text.size(), key, log)) {
            out.push_back(r.name + "|" + r.owner + "|" + r.address + "|" + r.ip + "|" +
                          std::to_string(r.port));
        }
        return out;
    }
    Logger log{"UCSProxyMgr"};
};

// Writes one record as JSON. A null owner or key leaves that member out altogether, which is how
// the cases for missing members are made. Nothing is escaped, so the arguments must not contain
// quotes or backslashes.
std::string item(const std::string& value, const char* owner = "o1",
                 const char* key = "UCService") {
    std::string text = "{";
    if (key) text += std::string(R"("key":")") + key + "\",";
    if (owner) text += std::string(R"("owner":")") + owner + "\",";
    return text + R"("value":")" + value + "\"}";
}

// The comma goes in front of each item but the first, and an empty list gives {"resource":[]}.
std::string resources(const std::vector<std::string>& items) {
    std::string text = R"({"resource":[)";
    for (size_t i = 0; i < items.size(); ++i) text += (i ? "," : "") + items[i];
    return text + "]}";
}

TEST_F(UcsRecordReader, ReadsAddressesAndSkipsWhatCannotBeUsed) {
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> expected;
    } cases[] = {
        {"relay kind dropped, lower case",
         resources({item("Relay:UDP:10.0.0.5:7000")}),
         {"UCService|o1|udp:10.0.0.5:7000|10.0.0.5|7000"}},
        {"no kind",
         resources({item("udp:10.0.0.6:7001")}),
         {"UCService|o1|udp:10.0.0.6:7001|10.0.0.6|7001"}},
        {"one spelling per server",
         resources({item(":UDP:10.0.0.5:07000")}),
         {"UCService|o1|udp:10.0.0.5:7000|10.0.0.5|7000"}},
        {"no colon", resources({item("udp10.0.0.5")}), {}},
        {"no owner", resources({item("udp:10.0.0.5:7000", nullptr)}), {}},
        {"no key", resources({item("udp:10.0.0.5:7000", "o1", nullptr)}), {}},
        {"no value", resources({R"({"key":"UCService","owner":"o1"})"}), {}},
        {"port 0", resources({item("udp:10.0.0.5:0")}), {}},
        {"port x", resources({item("udp:10.0.0.5:x")}), {}},
        {"port 70000", resources({item("udp:10.0.0.5:70000")}), {}},
        {"no ip", resources({item("udp::7000")}), {}},
        {"not json", "UCS{", {}},
        {"no resource", R"({"other":[]})", {}},
        {"empty resource", R"({"resource":[]})", {}},
        {"one address twice",
         resources({item("udp:10.0.0.5:7000"), item("host:UDP:10.0.0.5:7000", "o2")}),
         {"UCService|o1|udp:10.0.0.5:7000|10.0.0.5|7000"}},
    };
    for (const auto& c : cases) EXPECT_EQ(read(c.text), c.expected) << c.name;
}

TEST_F(UcsRecordReader, TheWholeAnswerIsReadAndTheLookupKeyCanNameThem) {
    std::vector<std::string> items;
    // The addresses must differ, as equal ones would be merged and the count would fall below 60.
    // The answer comes to 3724 bytes, so a reader that stopped at 2800 would return fewer records.
    for (int i = 0; i < 60; ++i) items.push_back(item("udp:10.0.0." + std::to_string(i) + ":7000"));
    const std::string text = resources(items);
    ASSERT_GT(text.size(), 2800u);
    ASSERT_LT(text.size(), kMaxUcsAnswer);
    EXPECT_EQ(read(text).size(), 60u) << "servers past byte 2800";
    // The same record without a key is dropped when no look-up key is given. With one, it takes
    // that key as its name.
    EXPECT_EQ(read(resources({item("udp:10.0.0.5:7000", "o1", nullptr)}), "UCS").front(),
              "UCS|o1|udp:10.0.0.5:7000|10.0.0.5|7000");
}

// ---- Bad servers ---------------------------------------------------------------------------

TEST(UcsBadServers, ASixthPushesOutTheSmallestAndEachIsForgottenAfterSixtyTicks) {
    UCSProxyMgr* manager = UCSProxyMgr::instance();
    std::vector<std::unique_ptr<UCSProxy>> servers;
    for (int i = 1; i <= 6; ++i) {
        UcsRecord record;
        record.address = "udp:10.0.0." + std::to_string(i) + ":7000";
        record.owner = "o" + std::to_string(i);
        servers.push_back(std::make_unique<UCSProxy>(record, 10));
    }
    EXPECT_EQ(manager->store_bad_ucs(nullptr), NULL_POINTER);
    // With no bad server remembered, make_strategy must return NO_DATA and leave the caller's
    // string as it was.
    std::string condition = "unchanged";
    EXPECT_EQ(manager->make_strategy(&condition), NO_DATA);
    EXPECT_EQ(condition, "unchanged");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(manager->store_bad_ucs(servers[i].get()), SUCCESS);
    EXPECT_EQ(manager->store_bad_ucs(servers[2].get()), ALREADY_EXIST);
    EXPECT_EQ(manager->store_bad_ucs(servers[5].get()), SUCCESS);
    const std::vector<std::string> kept = manager->bad_addresses();
    ASSERT_EQ(kept.size(), 5u);
    EXPECT_EQ(kept.front(), "udp:10.0.0.2:7000") << "the smallest was pushed out";
    EXPECT_EQ(manager->make_strategy(&condition), SUCCESS);
    EXPECT_EQ(condition, R"({"key":"UCService"})");
    // These are 59 ticks, after which all five are still remembered. They were stored before the
    // first tick, so the 60th forgets them together.
    for (int tick = 1; tick < 60; ++tick) manager->on_timeout(TimeValue(), nullptr);
    EXPECT_EQ(manager->bad_addresses().size(), 5u);
    manager->on_timeout(TimeValue(), nullptr);
    EXPECT_TRUE(manager->bad_addresses().empty()) << "forgotten at the 60th tick";
    // The manager is a single shared instance, so it is released here to keep its state from
    // reaching the next test.
    UCSProxyMgr::release();
    EXPECT_FALSE(UCSProxyMgr::exists());
}

// ---- Scenarios -----------------------------------------------------------------------------

// Values recorded by one thread and read by another.
template <class T>
class Recorded {
public:
    void add(T value) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_values.push_back(std::move(value));
    }
    // Returns a copy made under the lock, so the caller can walk through it while the other thread
    // goes on adding.
    std::vector<T> all() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_values;
    }

private:
    std::mutex m_mutex;
    std::vector<T> m_values;
};

// A recording answer callback of presence texts.
class TextAnswers : public ISendMessageCallBack {
public:
    // Pointers are not kept, only what was learned from them: from_peer says whether a peer was
    // given, and message_id is -1 when no id was passed.
    struct Answer {
        bool from_peer;
        int success;
        int message_id;
        std::string reply;
    };
    // The reply is copied by its length during the call. Null data is recorded as an empty reply,
    // so the two cannot be told apart afterwards; success has to be checked as well.
    int OnSendMessageResponse(NodeName*, PeerAddress* peer, int success, unsigned, int* message_id,
                              const char* data, int length, bool, bool*) override {
        m_answers.add({peer != nullptr, success, message_id ? *message_id : -1,
                       data ? std::string(data, static_cast<size_t>(length)) : ""});
        return 0;
    }
    std::vector<Answer> answers() { return m_answers.all(); }

private:
    Recorded<Answer> m_answers;
};

class PresenceScenario : public ClientScenario {
protected:
    // One main server and two backups, the fewest with which a choice between backups can be seen.
    static constexpr int kServers = 3;

    // The order matters. The manager gets its time source before the client is set up, the value
    // store hooks are in place before the join, and the join has settled before a test looks up
    // servers. The tests do not advance this clock, so ticks come from their own on_timeout calls.
    void SetUp() override {
        UCSProxyMgr::set_time_source(wheel.source());
        ClientScenario::SetUp();
        value_store = std::make_unique<ValueStoreHooks>(*ResourceMgr::instance());
        // The hooks are installed as a plain pointer; value_store goes on owning the object for as
        // long as the fixture lives.
        ServiceHooks::install(value_store.get());
        for (auto& server : servers) ASSERT_TRUE(server.Ready());
        ASSERT_EQ(join(), SUCCESS);
        ASSERT_TRUE(settle());
    }
    // The time source refers to a member of this fixture. It is taken back after the client is
    // torn down and before the clock is destroyed, so the manager is not left with a dead one.
    void TearDown() override {
        ClientScenario::TearDown();
        UCSProxyMgr::set_time_source(nullptr);
    }

    uint16_t server_port(int i) const { return servers[i].Port(kServerNode); }
    std::string address(int i) const { return "udp:127.0.0.1:" + std::to_string(server_port(i)); }
    // The look-up answer listing `which` servers, in that order.
    std::string records(const std::vector<int>& which) const {
        std::vector<std::string> items;
        for (int i : which) {
            items.push_back(item("Relay:UDP:127.0.0.1:" + port_text(i), owner(i).c_str()));
        }
        return resources(items);
    }
    // Publishes server `i` under the presence key, as its own owner, after those published.
    void publish(int i) { sn.Put("UCService", owner(i), "Relay:UDP:127.0.0.1:" + port_text(i)); }
    void publish(const std::vector<int>& which) {
        for (int i : which) publish(i);
    }
    // The record is found by key and owner, so owner(i) must give the same name here as in
    // publish(). A failed ASSERT leaves only this helper, not the test that called it.
    void withdraw(int i) { ASSERT_TRUE(sn.Withdraw("UCService", owner(i))); }
    static std::string owner(int i) { return "owner" + std::to_string(i); }
    std::string port_text(int i) const { return std::to_string(server_port(i)); }
    // Look-ups of the join nodes are answered when the test releases them.
    void hold_lookups() {
        SnLookupAnswer held = SuperNodeDouble::StoredLookup();
        held.hold = true;
        // Both join nodes are scripted, since a look-up may go to either of them.
        for (int node : {kJoin1, kJoin2}) sn.ScriptLookup(node, held);
    }
    // Custom messages server `i` received, each counted once (copies aside).
    size_t received(int i) const {
        std::set<uint32_t> ids;
        for (const SnDatagram& d :
             servers[i].Select(request(kServerNode, METHOD_SEND_CUSTOM_MESSAGE))) {
            ids.insert(d.transaction_id);
        }
        return ids.size();
    }
    // Waits for at least n, so a further message that arrives in the meantime does not make the
    // wait fail.
    bool wait_received(int i, size_t n) const {
        return log.wait_until([this, i, n] { return received(i) >= n; });
    }
    // One manager tick a second on the client's clock.
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            // The clock moves before the handler runs, so a heartbeat that falls due in this
            // second goes out in this very tick.
            advance(1);
            UCSProxyMgr::instance()->on_timeout(TimeValue(), nullptr);
        }
    }
    // Counts repeats, so a test can ask for exactly one report, where has_error() would accept
    // several.
    size_t reports(int code) {
        size_t n = 0;
        for (const auto& e : app.errors()) n += e.code == code;
        return n;
    }
    // Addresses sort as text, where port 10000 comes before 9000. The server with the lowest index
    // is therefore not always the smallest, and the expected order has to be worked out at run
    // time.
    std::vector<std::string> sorted_backups(std::vector<int> which) const {
        std::vector<std::string> out;
        for (int i : which) out.push_back(address(i));
        std::sort(out.begin(), out.end());
        return out;
    }

    VYNFramework::testing::FakeClock wheel;
    std::unique_ptr<ValueStoreHooks> value_store;
    SuperNodeDouble servers[kServers];
};

TEST_F(PresenceScenario, FoundServersCarryTextsAndHeartbeats) {
    // The order of publishing matters: the first record becomes the main server and the others
    // become backups.
    publish({0, 1, 2});
    ASSERT_EQ(initPresence("UCService", 3000), SUCCESS);
    UCSProxyMgr* manager = UCSProxyMgr::instance();
    EXPECT_EQ(manager->main_address(), address(0)) << "the first record";
    EXPECT_EQ(manager->backup_addresses(), sorted_backups({1, 2}));
    const int32_t timer = manager->get_timer_id();
    EXPECT_GT(timer, 0);
    EXPECT_TRUE(manager->is_running());
    EXPECT_EQ(initPresence("UCService", 3000), SUCCESS);
    EXPECT_EQ(manager->get_timer_id(), timer) << "a second start adds no timer";
    EXPECT_EQ(manager->backup_addresses().size(), 2u) << "known servers are not added again";

    TextAnswers answers;
    // The id is set by the caller and must come through unchanged, first in the message the server
    // receives and then in the answer callback.
    int message_id = 7;
    const std::string text = R"(UCS8{"token":"secret-token"})";
    ASSERT_EQ(g_client.SendMsg("UCService", &message_id, text.data(), static_cast<int>(text.size()),
                               &answers, true, nullptr),
              SUCCESS);
    ASSERT_TRUE(wait_received(0, 1));
    const VYNPMessage sent = SuperNodeDouble::Decode(
        servers[0].Select(request(kServerNode, METHOD_SEND_CUSTOM_MESSAGE)).front());
    EXPECT_EQ(std::string(sent.attr36.text1, sent.attr36.len1), text) << "verbatim";
    EXPECT_EQ(static_cast<int>(sent.attr36.number), 7);
    ASSERT_TRUE(log.wait_until([&] { return answers.answers().size() == 1; }));
    // The answer may be recorded before its command is dropped, so the empty command list is
    // waited for separately.
    ASSERT_TRUE(log.wait_until([] { return PresenceCmdMgr::instance()->size() == 0; }));
    EXPECT_TRUE(answers.answers()[0].from_peer);
    EXPECT_EQ(answers.answers()[0].message_id, 7);
    EXPECT_EQ(received(1) + received(2), 0u) << "texts go to the main server only";

    ASSERT_EQ(setPresenceHeartbeat("UCS7{}", 10), SUCCESS);
    // The first heartbeat goes out at once to all three servers. The main one already has the text
    // and so reaches 2, while the backups reach 1.
    for (int i = 0; i < kServers; ++i) EXPECT_TRUE(wait_received(i, i == 0 ? 2 : 1)) << i;
    // Nine ticks must bring no second heartbeat and the tenth must, which fixes the interval of 10
    // from both sides.
    tick(9);
    EXPECT_EQ(received(1), 1u) << "not before 10 s";
    tick(1);
    for (int i = 0; i < kServers; ++i) EXPECT_TRUE(wait_received(i, i == 0 ? 3 : 2)) << i;
    EXPECT_EQ(log.count("secret-token"), 0u) << "texts carry tokens: never logged";
}

TEST_F(PresenceScenario, ASilentMainServerIsReplacedByTheSmallestBackup) {
    publish({0, 1, 2});
    ASSERT_EQ(initPresence("UCService", 3000), SUCCESS);
    // The main server still receives custom messages but no longer answers them, while the backups
    // keep answering.
    SnAnswer silent_answer;
    silent_answer.silent = true;
    servers[0].Script(kServerNode, METHOD_SEND_CUSTOM_MESSAGE, silent_answer);
    ASSERT_EQ(setPresenceHeartbeat("UCS7{}", 10), SUCCESS);
    UCSProxyMgr* manager = UCSProxyMgr::instance();
    // The backups answer each round of heartbeats (one at once, then every 10 ticks).
    const auto answered = [&](size_t rounds) {
        return log.wait_for("heartbeat responded", 2 * rounds);
    };
    ASSERT_TRUE(answered(1));
    // Ticks run much faster than answers travel. Waiting at each tenth tick lets the backups'
    // answers arrive, so that they do not look silent too. After the loop 49 ticks have passed and
    // nothing may have changed yet.
    for (int i = 1; i < 50; ++i) {
        tick();
        if (i % 10 == 0) {
            ASSERT_TRUE(answered(static_cast<size_t>(i / 10 + 1))) << i;
        }
    }
    EXPECT_EQ(manager->main_address(), address(0));
    EXPECT_EQ(reports(SWITCH_UCS), 0u);
    tick();
    const std::string smallest = sorted_backups({1, 2}).front();
    EXPECT_EQ(manager->main_address(), smallest) << "given up at the 50th tick";
    EXPECT_EQ(reports(SWITCH_UCS), 1u);
    EXPECT_EQ(manager->bad_addresses(), std::vector<std::string>{address(0)});

    // Finds out which double stands behind the new main address. It has already had heartbeats, so
    // the text is looked for on top of the count taken now.
    const int next = smallest == address(1) ? 1 : 2;
    const size_t before = received(next);
    int message_id = 0;
    ASSERT_EQ(g_client.SendMsg("UCService", &message_id, "UCS2{}", 6, nullptr, true, nullptr),
              SUCCESS);
    EXPECT_TRUE(wait_received(next, before + 1));
}

TEST_F(PresenceScenario, NoServerAtStartIsFoundLaterAndReportedAsSwitched) {
    EXPECT_EQ(initPresence("UCService", 2000), NOT_FOUND) << "nothing published";
    UCSProxyMgr* manager = UCSProxyMgr::instance();
    EXPECT_GT(manager->get_timer_id(), 0) << "the timer runs to keep looking";
    int message_id = 0;
    EXPECT_EQ(g_client.SendMsg("UCService", &message_id, "UCS2{}", 6, nullptr, true, nullptr),
              INVALID_STATE);
    publish(1);
    // Without a backup the manager searches at every 40th tick, so 39 ticks must find nothing
    // although a server is already published.
    tick(39);
    EXPECT_EQ(manager->main_address(), "");
    tick(1);
    // The 40th tick only starts the look-up. The address appears when the answer arrives, so it is
    // waited for and not read at once.
    ASSERT_TRUE(log.wait_until([&] { return manager->main_address() == address(1); }));
    // The first server found after a failed start is reported as a switch, although there was no
    // main server before it.
    EXPECT_TRUE(log.wait_until([&] { return reports(SWITCH_UCS) == 1; }));
}

TEST_F(PresenceScenario, AfterTheStopSendsAndStartsAreRefused) {
    publish(0);
    // The record is published under "UCService", so a null key can find it only if that is the
    // default.
    ASSERT_EQ(initPresence(nullptr, 3000), SUCCESS) << "the default key";
    ASSERT_EQ(uninitPresence(), SUCCESS);
    UCSProxyMgr* manager = UCSProxyMgr::instance();
    EXPECT_FALSE(manager->is_running());
    EXPECT_EQ(manager->main_address(), "");
    int message_id = 0;
    EXPECT_EQ(g_client.SendMsg("UCService", &message_id, "UCS2{}", 6, nullptr, true, nullptr),
              INVALID_STATE);
    leaveVYN();
    // The Leave takes effect some time after the call returns. Without this wait, the start below
    // could still find the node connected.
    ASSERT_TRUE(log.wait_until([] { return g_client.get_state() != PCONNECTED; }))
        << "the Leave disconnects the node";
    EXPECT_EQ(initPresence("UCService", 3000), INVALID_STATE);
    EXPECT_EQ(setPresenceHeartbeat("UCS7{}", 10), INVALID_STATE);
    EXPECT_EQ(received(0), 0u) << "nothing reached the server";
}

TEST_F(PresenceScenario, ATextOverFourteenHundredBytesIsRefusedAndNothingSent) {
    publish(0);
    ASSERT_EQ(initPresence("UCService", 3000), SUCCESS);
    // 2000 bytes are well above the limit of 1400. The refusal must come before a command is kept,
    // so the command list stays empty as well.
    const std::string text(2000, 'u');
    int message_id = 0;
    EXPECT_EQ(g_client.SendMsg("UCService", &message_id, text.data(), static_cast<int>(text.size()),
                               nullptr, true, nullptr),
              INVALID_PARAM);
    EXPECT_EQ(PresenceCmdMgr::instance()->size(), 0u);
    EXPECT_EQ(received(0), 0u);
}

TEST_F(PresenceScenario, AStopDuringABlockingStartWakesItWith19AndStartsNoTimer) {
    SnLookupAnswer silence;  // no response at all
    // Both join nodes stay silent, so the start can end only by its timeout or by being woken.
    for (int node : {kJoin1, kJoin2}) sn.ScriptLookup(node, silence);
    std::atomic<int> result{-1};
    std::thread start([&] { result = initPresence("UCService", 20000); });
    // The stop must hit a start that has its look-up under way. This log entry shows that the
    // other thread has got that far.
    ASSERT_TRUE(log.wait_for("Add a get ucs operation"));
    EXPECT_EQ(destroyVYNFramework(), SUCCESS);
    // The result is read only after the join, when the start has certainly returned and left the
    // manager.
    start.join();
    EXPECT_EQ(result.load(), SHOULD_NOT_BE_HERE);
    EXPECT_FALSE(UCSProxyMgr::exists()) << "released after the start left it";
    EXPECT_EQ(log.count("Got terminate event"), 1u);
}

TEST_F(PresenceScenario, AnswersOfNoPendingLookupBringNoServer) {
    publish(0);
    ASSERT_EQ(initPresence("UCService", 3000), SUCCESS);
    // The start and stop leave a manager that exists but has no look-up pending.
    ASSERT_EQ(uninitPresence(), SUCCESS);
    UCSProxyMgr* manager = UCSProxyMgr::instance();
    const std::string text = records({1});
    NodeName owner{};
    bool proceed = true;
    // The answer itself is well formed and names a running server, so it must be turned away for
    // its state or id and not for its content. The handler is called directly, once with 0 and
    // once with an id no look-up was given.
    for (unsigned id : {0u, 12345u}) {
        manager->OnGetValueResponse("UCService", text.data(), static_cast<int>(text.size()), 0,
                                    &owner, id, &proceed);
    }
    EXPECT_EQ(manager->main_address(), "");
    EXPECT_TRUE(manager->backup_addresses().empty());
}

TEST_F(PresenceScenario, LateAnswersOfLookupsStartedBeforeTheStopBringNoServer) {
    publish(0);
    // The server is published and the answers are held, so the late answer does carry a usable
    // record. An empty main address then shows that the answer was ignored.
    hold_lookups();
    UCSProxyMgr* manager = UCSProxyMgr::instance();
    const auto answers_released = [&] {
        // The entries are counted before the release, and one more is waited for. Without this the
        // checks could run before the late answer was handled and pass for the wrong reason.
        const size_t ends = log.count("end transaction");
        sn.ReleaseHeld();
        return log.wait_for("end transaction", ends + 1);
    };

    // The blocking look-up of a start on another thread.
    std::atomic<int> result{-1};
    std::thread start([&] { result = initPresence("UCService", 20000); });
    // The stop may come only after the look-up has reached the double. The outcomes are kept in
    // variables and asserted after the join, because an ASSERT that returned earlier would destroy
    // a running std::thread and end the whole program.
    const bool asked = sn.WaitHeld();
    const int stopped = uninitPresence();
    const bool released = answers_released();
    start.join();
    ASSERT_TRUE(asked);
    ASSERT_EQ(stopped, SUCCESS);
    ASSERT_TRUE(released);
    EXPECT_EQ(result.load(), NOT_FOUND);
    EXPECT_EQ(manager->main_address(), "");
}

TEST_F(PresenceScenario, LateAnswersOfTheTimersLookupStartedBeforeTheStopBringNoServer) {
    ASSERT_EQ(initPresence("UCService", 2000), NOT_FOUND) << "nothing published: the timer runs";
    publish(0);
    // Look-ups are held only after the start has returned; otherwise the start's own look-up would
    // be held instead of the timer's.
    hold_lookups();
    UCSProxyMgr* manager = UCSProxyMgr::instance();
    const auto answers_released = [&] {
        const size_t ends = log.count("end transaction");
        sn.ReleaseHeld();
        return log.wait_for("end transaction", ends + 1);
    };
    // The timer's look-up (no backup: every 40th tick).
    tick(40);
    ASSERT_TRUE(sn.WaitHeld());
    ASSERT_EQ(uninitPresence(), SUCCESS);
    ASSERT_TRUE(answers_released());
    EXPECT_EQ(manager->main_address(), "");
    EXPECT_TRUE(manager->backup_addresses().empty());
    EXPECT_EQ(reports(SWITCH_UCS), 0u);
}

// A handler that logs in again (sends a text to the presence key) when told the server was
// switched, as the call agent does.
class LoginAgainApp : public TestApp {
public:
    // -1 means that nothing was sent yet. The value is atomic because the handler may run on
    // another thread than the test.
    std::atomic<int> sent{-1};
    // The base class records the code first, so has_error() works as usual. The text is sent from
    // inside the report and succeeds only if the new main server is already in place when the
    // handler is called.
    int OnError(int code, const char* text, int length, IDHTNode* node, bool* handled) override {
        TestApp::OnError(code, text, length, node, handled);
        if (code == SWITCH_UCS) {
            int message_id = 0;
            sent = g_client.SendMsg("UCService", &message_id, "UCS4{}", 6, nullptr, true, nullptr);
        }
        return 0;
    }
};

TEST_F(PresenceScenario, AllServersLostIsReportedAndARepublishedOneIsFoundAgain) {
    LoginAgainApp agent;
    g_client.set_application(&agent);
    publish(0);
    ASSERT_EQ(initPresence("UCService", 2000), SUCCESS);
    SnAnswer silent_answer;
    silent_answer.silent = true;
    servers[0].Script(kServerNode, METHOD_SEND_CUSTOM_MESSAGE, silent_answer);
    // The server is silent and its record is gone too, so the search that follows its loss cannot
    // bring it back.
    withdraw(0);
    UCSProxyMgr* manager = UCSProxyMgr::instance();
    // With no backup to take over, the loss at the 50th tick is reported as NO_UCS and not as a
    // switch.
    tick(50);
    EXPECT_TRUE(agent.has_error(NO_UCS)) << "no backup and none found";
    EXPECT_FALSE(agent.has_error(SWITCH_UCS));
    EXPECT_EQ(manager->main_address(), "");

    publish(1);
    int ticks = 0;
    while (manager->main_address().empty() && ticks < 40) {
        tick();
        ++ticks;
        // Before the 40th tick this only looks, with a timeout of 0. By the 40th a look-up must
        // have been sent, so its answer gets real time to arrive, up to 3000.
        log.wait_until([&] { return !manager->main_address().empty(); }, ticks % 40 ? 0 : 3000);
    }
    EXPECT_EQ(manager->main_address(), address(1)) << "found within 40 ticks";
    // The address can be visible before the handler has finished sending, so the send result is
    // waited for as well.
    ASSERT_TRUE(log.wait_until([&] { return agent.sent.load() != -1; }));
    EXPECT_EQ(agent.sent.load(), SUCCESS) << "the handler's text went to the new server";
    EXPECT_TRUE(wait_received(1, 1));
    // agent ends with this test, so the fixture's own application is put back before that.
    g_client.set_application(&app);
}

// Records the messages that reach the application, with their sender's address.
class MessageApp : public TestApp {
public:
    struct Message {
        std::string text;
        std::string ip;
        uint16_t port;
    };
    // Text and address are copied during the call. A message without a sender is recorded with an
    // empty ip and port 0.
    int OnMessage(int, const char* text, int length, char*, int*, bool*,
                  PeerAddress* sender) override {
        m_messages.add({std::string(text, static_cast<size_t>(length)),
                        sender ? std::string(sender->address.udp_ip) : "",
                        sender ? sender->address.udp_port : uint16_t{0}});
        return 0;
    }
    std::vector<Message> messages() { return m_messages.all(); }

private:
    Recorded<Message> m_messages;
};

// Presence started with a UCS-speaking server as the only one, which knows account 1001 and
// sends its messages to this client; the messages reach `agent`.
class UcsLogins : public PresenceScenario {
protected:
    // The account, the client's address and the application are set before presence starts, so
    // that no early message is lost. The record is published before initPresence looks it up; as
    // the only one, it becomes the main server.
    void SetUp() override {
        PresenceScenario::SetUp();
        ASSERT_TRUE(ucs.Ready());
        ucs.AddAccount({"1001", "secret", "tok-1001", "u-1001"});
        ucs.SetClient("127.0.0.1", local_port);
        g_client.set_application(&agent);
        ucs.PublishIn(sn, "ucs-owner");
        ASSERT_EQ(initPresence("UCService", 3000), SUCCESS);
    }
    // The fixture's application is put back first, so what the client reports while it is torn
    // down goes there and not to agent.
    void TearDown() override {
        g_client.set_application(&app);
        PresenceScenario::TearDown();
    }
    // Sends without an answer callback, so the tests using it see only what the server sends as
    // messages of its own.
    int send_text(const std::string& text) {
        int message_id = 0;
        return g_client.SendMsg("UCService", &message_id, text.data(),
                                static_cast<int>(text.size()), nullptr, false, nullptr);
    }

    lumavo::doubles::PresenceServerDouble ucs;
    MessageApp agent;
};

TEST_F(UcsLogins, TokenAndDigestLoginsReachTheServerAndItsAnswerTheApplication) {
    // The credential follows the closing brace of the JSON directly, with no separator. The server
    // has to find the end of the JSON to read it.
    ASSERT_EQ(send_text(R"(UCS8{"id":"1001","msgId":0,"extraInfo":"x"})"
                        "tok-1001"),
              SUCCESS);
    ASSERT_EQ(setPresenceHeartbeat(R"(UCS7{"id":"1001"})"
                                   "tok-1001",
                                   10),
              SUCCESS);
    // Texts are counted by the number after "UCS": the login is kind 8 and the heartbeat kind 7,
    // whose first one goes out at once.
    ASSERT_TRUE(log.wait_until([&] { return ucs.Count(8) == 1 && ucs.Count(7) == 1; }));
    for (const auto& text : ucs.Texts()) EXPECT_TRUE(text.credential_ok) << text.kind;
    tick(10);
    EXPECT_TRUE(log.wait_until([&] { return ucs.Count(7) == 2; })) << "every 10 ticks";

    char digest[32];
    int size = sizeof digest;
    ASSERT_EQ(hash("1001", 4, "secret", 6, 2, digest, &size), SUCCESS);
    // The 32 characters fill the array and leave no room for a terminating zero, so the string is
    // built with its length.
    const std::string password(digest, 32);
    // The JSON is written with line breaks and tabs on purpose, to show that the server accepts a
    // login laid out over several lines.
    ASSERT_EQ(send_text("UCS4{\n\t\"mobile\":\t\"1001\",\n\t\"password\":\t\"" + password +
                        "\",\n\t\"salt\":\t\"\"\n}tok-1001"),
              SUCCESS);
    ASSERT_TRUE(log.wait_until([&] { return !agent.messages().empty(); }));
    const MessageApp::Message answer = agent.messages().front();
    EXPECT_EQ(answer.text, R"(UCS5{"status":0,"user":{"uid":"u-1001"}})");
    EXPECT_EQ(answer.ip, "127.0.0.1");
    EXPECT_EQ(answer.port, ucs.Port()) << "from the presence server's address";
    EXPECT_EQ(log.count("tok-1001"), 0u) << "tokens are never logged";
    EXPECT_EQ(log.count(password), 0u) << "digests are never logged";
}

TEST_F(UcsLogins, ATextWithoutAValidCredentialIsToldUcs6AndAWrongDigestStatusMinus2) {
    ASSERT_EQ(send_text(R"(UCS2{"id":"1001","msgId":1}stale)"), SUCCESS);
    ASSERT_EQ(send_text(R"(UCS4{"mobile":"1001","password":"00000000000000000000000000000000",)"
                        R"("salt":""})"),
              SUCCESS);
    ASSERT_TRUE(log.wait_until([&] { return agent.messages().size() == 2; }));
    std::vector<std::string> texts;
    for (const auto& m : agent.messages()) texts.push_back(m.text);
    // The two answers may arrive in either order. Sorting puts the UCS5 text before the UCS6 one,
    // so a fixed list can be compared.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{R"(UCS5{"status":-2})", R"(UCS6{"status":"-1"})"}));
}

TEST_F(UcsLogins, SubscribingBringsTheFriendsStatesAndAFriendsChangeComesAsUcs0) {
    // Friend 1002 talks to the server from another client: the super-node double's remote peer.
    const int peer = SuperNodeDouble::kRemotePeer;
    ucs.AddAccount({"1002", "pw-1002", "tok-1002", "u-1002"});
    ucs.SetFriends("1001", {"1002", "1003"});
    ucs.SetFriends("1002", {"1001"});
    ucs.SetPresence("1003", 2, "away");
    // Sends as the super-node double's remote peer, so the server sees another address than that
    // of the client under test.
    const auto from_friend = [&](const std::string& text) {
        sn.SendCustomMessage(peer, "127.0.0.1", ucs.Port(), text, 0, "UCService");
    };
    from_friend(R"(UCS1{"id":"1002","pres":1,"extraInfo":"desk"}tok-1002)");
    from_friend(R"(UCS2{"id":"1002","msgId":1234567890}tok-1002)");
    // The UCS2 was sent after the friend's state, so waiting for it gives the server time to know
    // 1002 before the client subscribes.
    ASSERT_TRUE(ucs.WaitFor(2, 1));

    TextAnswers answers;
    const auto send = [&](int message_id, const std::string& text) {
        return g_client.SendMsg("UCService", &message_id, text.data(),
                                static_cast<int>(text.size()), &answers, false, nullptr);
    };
    ASSERT_EQ(send(11, R"(UCS2{"id":"1001","msgId":1234567890}tok-1001)"), SUCCESS);
    ASSERT_TRUE(log.wait_until([&] { return agent.messages().size() == 1; }));
    // The friends come in the order given to SetFriends. The state is sent as a number but comes
    // back as text, so 1 becomes "1".
    EXPECT_EQ(agent.messages()[0].text,
              R"(UCS0{"presence":[{"id":"1002","pres":"1","extraInfo":"desk"},)"
              R"({"id":"1003","pres":"2","extraInfo":"away"}]})");
    EXPECT_EQ(agent.messages()[0].port, ucs.Port());

    from_friend(R"(UCS1{"id":"1002","pres":3,"extraInfo":"car"}tok-1002)");
    ASSERT_TRUE(log.wait_until([&] { return agent.messages().size() == 2; }));
    // A change names only the friend that changed; 1003 is not listed again.
    EXPECT_EQ(agent.messages()[1].text,
              R"(UCS0{"presence":[{"id":"1002","pres":"3","extraInfo":"car"}]})");

    const std::string publication = R"(UCS1{"id":"1001","pres":1,"extraInfo":"x"}tok-1001)";
    ASSERT_EQ(send(12, publication), SUCCESS);
    // Three texts of kind 1 are expected: two from the friend and now the client's own.
    ASSERT_TRUE(ucs.WaitFor(1, 3));
    EXPECT_EQ(ucs.Texts().back().raw, publication) << "byte for byte, token included";
    // Picks out the requests the server itself sent to the friend's node, leaving aside the
    // answers to the friend's texts.
    const auto told_friend = [&](const SnDatagram& d) {
        return d.inbound && d.node == peer && d.is_request() && d.peer_port == ucs.Port();
    };
    ASSERT_TRUE(sn.WaitFor(told_friend, 2));
    // The friend was already sent one notice before this publication, so the one about 1001 is the
    // second, at index 1.
    const VYNPMessage notice = SuperNodeDouble::Decode(sn.Select(told_friend)[1]);
    EXPECT_EQ(std::string(notice.attr36.text1, notice.attr36.len1),
              R"(UCS0{"presence":[{"id":"1001","pres":"1","extraInfo":"x"}]})");

    // Waits until both answers are in and no command is pending, so that an answer forwarded twice
    // would show in the list of ids.
    ASSERT_TRUE(log.wait_until([&] {
        return answers.answers().size() == 2 && PresenceCmdMgr::instance()->size() == 0;
    }));
    std::vector<int> ids;
    for (const auto& answer : answers.answers()) {
        EXPECT_TRUE(answer.from_peer && answer.success);
        ids.push_back(answer.message_id);
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{11, 12})) << "one forward per answer";
    EXPECT_EQ(agent.messages().size(), 2u) << "not told of its own change";
    // The shared beginning matches the tokens of both accounts, so one count covers them.
    EXPECT_EQ(log.count("tok-100"), 0u);
}

TEST_F(UcsLogins, ATokenLoginComesOnlineForSubscribedFriendsAndBringsTheirStates) {
    const int peer = SuperNodeDouble::kRemotePeer;
    ucs.AddAccount({"1002", "pw-1002", "tok-1002", "u-1002"});
    ucs.SetFriends("1001", {"1002"});
    ucs.SetFriends("1002", {"1001"});
    // 1002 logs in first, from another client: no friend has a state yet, nobody is told.
    sn.SendCustomMessage(peer, "127.0.0.1", ucs.Port(),
                         R"(UCS8{"id":"1002","msgId":0,"extraInfo":"pc"}tok-1002)", 0, "UCService");
    ASSERT_TRUE(ucs.WaitFor(8, 1));
    EXPECT_TRUE(ucs.Sent().empty());

    // A token login also sets a state: its extraInfo is passed on with "pres" 0. It brings the
    // client its friend's state and tells the friend about the client.
    ASSERT_EQ(send_text(R"(UCS8{"id":"1001","msgId":0,"extraInfo":"x"}tok-1001)"), SUCCESS);
    ASSERT_TRUE(log.wait_until([&] { return agent.messages().size() == 1; }));
    EXPECT_EQ(agent.messages()[0].text, R"(UCS0{"presence":[{"id":"1002","pres":"0","extraInfo":"pc"}]})");
    const auto told_friend = [&](const SnDatagram& d) {
        return d.inbound && d.node == peer && d.is_request() && d.peer_port == ucs.Port();
    };
    ASSERT_TRUE(sn.WaitFor(told_friend, 1));
    // Nothing was sent to the friend before this login, so here its notice is the first, at index
    // 0.
    const VYNPMessage notice = SuperNodeDouble::Decode(sn.Select(told_friend)[0]);
    EXPECT_EQ(std::string(notice.attr36.text1, notice.attr36.len1),
              R"(UCS0{"presence":[{"id":"1001","pres":"0","extraInfo":"x"}]})");
}

TEST_F(UcsLogins, EachAnswerOfATextIsForwardedOnceWhateverItCarries) {
    // A payload holds at most 1400 bytes: 12 of numbers, the reply and the requester's name.
    const size_t longest = 1400 - 12 - std::strlen(kUser);
    const struct {
        const char* name;
        int status;
        std::string reply;
        std::string forwarded;
        bool success;
    } cases[] = {
        {"the longest reply", 200, std::string(longest, 'r'), std::string(longest, 'r'), true},
        {"a reply too long to keep fails", 200, std::string(longest + 1, 'r'), "", false},
        {"an empty reply", 200, "", "", true},
        {"a failure", 500, "", "", false},
    };
    int next_id = 20;
    for (const auto& c : cases) {
        ucs.SetAnswer(c.status, c.reply);
        // Each case has its own callback, which ends with the loop body. The wait below runs until
        // the command is gone, so that no pending command can still refer to it.
        TextAnswers answers;
        const std::string text = R"(UCS2{"id":"1001","msgId":1234567890}tok-1001)";
        // The ids run from 20 to 23. next_id has already moved on when the answer is checked, so
        // the first case sends 20 and compares with 21 - 1.
        int message_id = next_id++;
        ASSERT_EQ(g_client.SendMsg("UCService", &message_id, text.data(),
                                   static_cast<int>(text.size()), &answers, false, nullptr),
                  SUCCESS)
            << c.name;
        ASSERT_TRUE(log.wait_until([&] {
            return !answers.answers().empty() && PresenceCmdMgr::instance()->size() == 0;
        })) << c.name;
        ASSERT_EQ(answers.answers().size(), 1u) << c.name;
        const TextAnswers::Answer answer = answers.answers()[0];
        // An empty reply and a failure both arrive with no text, so only the success flag tells
        // them apart.
        EXPECT_EQ(answer.success != 0, c.success) << c.name;
        EXPECT_EQ(answer.reply, c.forwarded) << c.name;
        EXPECT_EQ(answer.message_id, next_id - 1) << c.name;
    }
    EXPECT_EQ(ucs.Count(2), 4u) << "a failure's text is still read";
}

// A handler that stops presence when told the server was switched.
class StoppingApp : public TestApp {
public:
    // The report is made from inside the manager's own tick, so this stop re-enters the manager
    // while it is switching servers.
    int OnError(int code, const char* text, int length, IDHTNode* node, bool* handled) override {
        TestApp::OnError(code, text, length, node, handled);
        if (code == SWITCH_UCS) uninitPresence();
        return 0;
    }
};

TEST_F(PresenceScenario, AHandlerMayStopPresenceOnTheManagersThread) {
    StoppingApp stopping;
    g_client.set_application(&stopping);
    // One backup is enough for the loss to count as a switch, which is the report the handler
    // reacts to.
    publish({0, 1});
    ASSERT_EQ(initPresence("UCService", 3000), SUCCESS);
    SnAnswer silent_answer;
    silent_answer.silent = true;
    servers[0].Script(kServerNode, METHOD_SEND_CUSTOM_MESSAGE, silent_answer);
    UCSProxyMgr* manager = UCSProxyMgr::instance();
    // The 50th tick switches and calls the handler on this same thread. It must return without
    // blocking itself, and must not bring back the new main server or the timer after the stop.
    tick(50);
    EXPECT_TRUE(stopping.has_error(SWITCH_UCS));
    EXPECT_EQ(manager->main_address(), "") << "the handler stopped presence";
    EXPECT_EQ(manager->get_timer_id(), -1);
    g_client.set_application(&app);
}

}  // namespace
}  // namespace clienttest
