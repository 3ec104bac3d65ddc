// The value store: the value check, the publish table, publication, refresh and withdrawal
// against the super-node double (refreshes driven by the manager's own clock), lookups and
// sends to a key, answers with an expiry, and the kick notice.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "ClientScenarioSupport.h"
#include "FakeClock.h"
#include "comlib/Hash.h"
#include "comlib/HexString.h"
#include "log/Log.h"
#include "node/JsonText.h"
#include "protocol/VYNPMessage.h"
#include "services/KickNotice.h"
#include "services/PublishTable.h"
#include "services/ResourceMgr.h"
#include "services/StoredValue.h"
#include "services/VYNValueComposer.h"
#include "services/ValueCheck.h"
#include "services/ValueStoreHooks.h"
#include "transaction/LObject.h"
#include "transaction/TransactionFactory.h"
#include "transaction/TransactionTemplate.h"

namespace clienttest {
namespace {

using VYNFramework::testing::FakeClock;

constexpr int kJoin1 = SuperNodeDouble::kJoin1;
constexpr int kJoin2 = SuperNodeDouble::kJoin2;
// The address block has all four members the check asks for or reads (tt, ht, ip, port); cases
// that need an incomplete one spell out their own.
constexpr const char* kFrom = R"("from":{"tt":"host","ht":"UDP","ip":"10.0.0.1","port":"5060"})";

// A value with every required member and `extra` members appended.
std::string value_text(const std::string& key, const std::string& extra = "",
                       const std::string& owner = "alice") {
    // The pieces are joined without any escaping, so `extra` has to bring its own leading comma
    // and valid JSON, as in `,"expires":"120"`. It lands after the standard members, which matters
    // when it repeats one of them.
    return R"({"key":")" + key + R"(","value":"sip:alice@10.0.0.1","owner":")" + owner +
           R"(","type":"sip",)" + kFrom + extra + "}";
}

std::string md5(const std::string& text) {
    unsigned char digest[32];
    int32_t length = 0;
    // The digest comes back as raw bytes, not hex, because that is the form resource ids and table
    // keys are compared in. compute_hash reports the real length, and only that part of the
    // 32-byte buffer is used.
    comLib::compute_hash(reinterpret_cast<const unsigned char*>(text.data()),
                         static_cast<int32_t>(text.size()), digest, &length, comLib::HASH_MD5);
    return std::string(reinterpret_cast<const char*>(digest), static_cast<size_t>(length));
}

// The string member `name` of `json` (an object), or "<none>".
std::string member(const std::string& json, const char* name, const char* inner = nullptr) {
    JsonDoc doc = parse_json(json.data(), json.size());
    const cJSON* object = doc.get();
    // With `inner` set, the lookup moves one level down first, so member(text, "isp", "load_info")
    // reads load_info.isp and not a top-level isp.
    if (inner != nullptr) object = cJSON_GetObjectItem(object, inner);
    std::string text;
    return json_string(object, name, &text) ? text : "<none>";
}

std::string text_of_block(const std::string& block) {
    std::string text;
    // A block that cannot be unpacked yields a marker text, so a comparison fails with a readable
    // message and is not mistaken for an empty value.
    return decompress_value(block, &text) ? text : "<damaged>";
}

// ---- The value check ---------------------------------------------------------------------

class ValueCheck : public ::testing::Test {
protected:
    void SetUp() override {
        LogConf conf;
        // Lines go to the collector, which is one instance shared by the whole test program. It is
        // therefore emptied after configuring, so that counts start from zero in each test.
        conf.flags = LOG_TO_CALLBACK;
        conf.level = 9;
        conf.callback = &LineLog::collect;
        log_configure(conf);
        lines.clear();
    }
    void TearDown() override { log_shutdown(); }

    Logger logger{"ResourceMgr"};
    LineLog& lines = LineLog::instance();
};

TEST_F(ValueCheck, TheFirstMissingMemberIsLoggedAndRefused) {
    const std::string from_without = R"("from":{"tt":"host","ht":"UDP","ip":"1.2.3.4"})";
    // Each row leaves out or spoils one member, following the order in which the check looks: key,
    // value, owner, type, then the parts of from. A null `line` means only the refusal is checked.
    // A key that is a number counts as missing, and a from that is a string fails at its first
    // part, ht.
    const struct {
        std::string text;
        const char* line;
    } cases[] = {
        {"not json", nullptr},
        {R"(["key"])", nullptr},
        {R"({"value":"v","owner":"o","type":"t",)" + std::string(kFrom) + "}",
         "String without key"},
        {R"({"key":7,"value":"v","owner":"o","type":"t",)" + std::string(kFrom) + "}",
         "String without key"},
        {R"({"key":"k","owner":"o","type":"t",)" + std::string(kFrom) + "}",
         "String without value"},
        {R"({"key":"k","value":"v","type":"t",)" + std::string(kFrom) + "}",
         "String without owner"},
        {R"({"key":"k","value":"v","owner":"o",)" + std::string(kFrom) + "}",
         "String without type"},
        {R"({"key":"k","value":"v","owner":"o","type":"t"})", "String without from"},
        {R"({"key":"k","value":"v","owner":"o","type":"t","from":"x"})", "String without from-ht"},
        {R"({"key":"k","value":"v","owner":"o","type":"t",)" + from_without + "}",
         "String without from-port"},
    };
    for (const auto& c : cases) {
        // Cleared per row, since the same line is expected by more than one row and the count must
        // be exactly one.
        lines.clear();
        CheckedValue out;
        EXPECT_EQ(
            check_value(c.text.data(), static_cast<int>(c.text.size()), NodeFacts{}, logger, &out),
            INVALID_PARAM)
            << c.text;
        if (c.line != nullptr) {
            EXPECT_EQ(lines.count(c.line), 1u) << c.text;
        }
    }
}

TEST_F(ValueCheck, LocationAndServiceNameAreCompletedAndTheTextReprinted) {
    NodeFacts facts;
    // mapped_domain is deliberately left unset: the check adds only the location items the node
    // has, so that one must be absent from load_info below.
    facts.has_domain = facts.has_isp = facts.has_mapped_isp = true;
    facts.domain = "north";
    facts.isp = "telco";
    facts.mapped_isp = "telco-m";
    facts.service_type = 1;
    facts.user_name = "UCService";
    const std::string text = value_text(
        "k", R"(, "load_info": {"domain": "mine"}, "service_name":"a","service_name":"b")");
    CheckedValue out;
    ASSERT_EQ(check_value(text.data(), static_cast<int>(text.size()), facts, logger, &out),
              SUCCESS);
    // The input has spaces after its commas, so their absence shows that the text was printed anew
    // from the parsed form and not passed through.
    EXPECT_EQ(out.text.find(' '), std::string::npos) << out.text;
    EXPECT_EQ(member(out.text, "domain", "load_info"), "mine") << "the caller's item is kept";
    EXPECT_EQ(member(out.text, "isp", "load_info"), "telco");
    EXPECT_EQ(member(out.text, "mapped_isp", "load_info"), "telco-m");
    EXPECT_EQ(member(out.text, "mapped_domain", "load_info"), "<none>");
    EXPECT_EQ(member(out.text, "service_name"), "UCService");
    // First and last position are the same only if the name occurs once, so both service_name
    // members of the input were replaced by a single one holding the node's user name.
    EXPECT_EQ(out.text.find("service_name"), out.text.rfind("service_name")) << out.text;
    EXPECT_EQ(out.owner, "alice");
    // The text names no lifetime, so this is the default of 60 seconds.
    EXPECT_EQ(out.expires, 60);
    EXPECT_FALSE(out.vynp);
}

TEST_F(ValueCheck, AnOrdinaryNodeSendsTheTextAsGiven) {
    // With default facts there is nothing to complete, and the text must come back byte for byte,
    // spaces and repeated member included. value_text already wrote "type":"sip" ahead of this
    // "vynp", so the earlier one wins and `vynp` stays false.
    const std::string text = value_text("k", R"(, "expires": "120", "type": "vynp")");
    CheckedValue out;
    ASSERT_EQ(check_value(text.data(), static_cast<int>(text.size()), NodeFacts{}, logger, &out),
              SUCCESS);
    EXPECT_EQ(out.text, text);
    EXPECT_EQ(out.expires, 120);
    EXPECT_FALSE(out.vynp) << "the first \"type\" decides";
}

// ---- The kick notice and the publish table -------------------------------------------------

TEST(KickNoticeText, OnlyABraceInsideTheTextMakesACommand) {
    // A brace counts as inside only if it is neither the first nor the last character: a text
    // starting with `{` and the bare `USER_KICKED{` are both plain. With a brace inside, the word
    // before it must match exactly to be a kick, and a kick whose JSON cannot be read, or whose
    // port is missing or a string, is broken.
    const struct {
        const char* text;
        KickNotice::Kind kind;
    } cases[] = {
        {"", KickNotice::kPlain},
        {"hello", KickNotice::kPlain},
        {R"({"name":"alice"})", KickNotice::kPlain},
        {"USER_KICKED{", KickNotice::kPlain},
        {R"(USER_KICKEDX{"name":"a","ip":"1.2.3.4","port":1})", KickNotice::kOther},
        {R"(PING{"a":1})", KickNotice::kOther},
        {"USER_KICKED{not json", KickNotice::kBroken},
        {R"(USER_KICKED{"name":"a","ip":"1.2.3.4"})", KickNotice::kBroken},
        {R"(USER_KICKED{"name":"a","ip":"1.2.3.4","port":"1"})", KickNotice::kBroken},
        {R"(USER_KICKED{"name":"a","ip":"1.2.3.4","port":70000})", KickNotice::kKick},
    };
    for (const auto& c : cases) {
        KickNotice notice;
        EXPECT_EQ(KickNotice::read(c.text, std::strlen(c.text), &notice), c.kind) << c.text;
    }
    KickNotice notice;
    const std::string full = R"(USER_KICKED{"name":"a","ip":"1.2.3.4","port":5060,"session":"s"})";
    ASSERT_EQ(KickNotice::read(full.data(), full.size(), &notice), KickNotice::kKick);
    EXPECT_EQ(notice.name, "a");
    EXPECT_EQ(notice.ip, "1.2.3.4");
    EXPECT_EQ(notice.port, 5060);
    EXPECT_EQ(notice.session, "s");
}

TEST(PublishTableEntries, ReplaceKeepForeignRemoveAndEraseSipContacts) {
    Logger log("ResourceMgr");
    PublishTable table(log);
    // Builds a record as the store would hand it over: the id is the raw hash of the key and the
    // value is the compressed text. The owner goes into both the record and the text so the two
    // agree.
    auto resource = [](const std::string& key, uint8_t type, const std::string& owner) {
        PublishedResource r;
        r.content_type = type;
        r.id = md5(key);
        r.key = key;
        r.owner = owner;
        compress_value(value_text(key, "", owner), &r.value);
        return r;
    };
    const TimeValue now(100, 0);
    // Three updates share the key "a", so they compete for one entry, while "sip" gets its own;
    // hence the size of 2 below.
    table.update(resource("a", PublishTable::STRINGVAL, "alice"), 60, "set-1", now);
    table.update(resource("a", PublishTable::STRINGVAL, "alice"), 60, "set-2", now);
    table.update(resource("a", PublishTable::STRINGVAL, "bob"), 60, "set-3", now);
    table.update(resource("sip", PublishTable::SIP_CONTACT, "alice"), 60, "set-4", now);
    ASSERT_EQ(table.size(), 2u);
    IRO3 entry;
    ASSERT_TRUE(table.find(PublishTable::table_key(md5("a")), &entry));
    EXPECT_EQ(entry.last_set_key, "set-2") << "same owner replaces, another owner is not kept";
    EXPECT_EQ(entry.resource.owner, "alice");
    // The record was given without a sub type. The table itself marks what it keeps as a refresh,
    // both in the field and inside the compressed text, so the kept copy can be sent again
    // unchanged.
    EXPECT_EQ(entry.resource.sub_type, 1);
    EXPECT_EQ(member(text_of_block(entry.resource.value), "sub_type"), "refresh");
    // Half of the 60-second lifetime after `now`: 100 + 30 = 130.
    EXPECT_EQ(entry.next_refresh, TimeValue(130, 0));

    // Erasing by type takes out the "sip" entry and must leave the string value under "a" alone.
    table.erase_content_type(PublishTable::SIP_CONTACT);
    EXPECT_EQ(table.size(), 1u);
    table.update(resource("a", PublishTable::STRINGVAL, "alice"), 0, "set-5", now);
    EXPECT_EQ(table.size(), 0u) << "a zero lifetime only removes";
}

// ---- Against the super-node double -------------------------------------------------------

struct SetCall {
    std::string key;
    // Records just whether a peer was passed; the pointer itself is not kept beyond the callback.
    bool with_node;
    int count;
    bool last;
    unsigned id;
};

// Collects publication answers for a test that polls for them while they may still be arriving.
// Both sides take the mutex, and calls() hands out a copy, so a test can index the result without
// holding the lock.
class SetCalls : public ISetValueCallBack {
public:
    int OnSetValueResponse(const char* key, PeerAddress* peer, int count, bool last, unsigned id,
                           bool*) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back({key, peer != nullptr, count, last, id});
        return 0;
    }
    std::vector<SetCall> calls() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }

private:
    std::mutex m_mutex;
    std::vector<SetCall> m_calls;
};

// Unlike SetCalls this has no lock, so it suits only lookups whose callback has finished by the
// time the call returns, as in the test without a super-node.
class GetCalls : public IGetValueCallBack {
public:
    int OnGetValueResponse(const char* key, const char* value, int length, int status, NodeName*,
                           unsigned id, bool*) override {
        keys.emplace_back(key);
        // True if either a pointer or a length was passed, so a false entry proves that both were
        // empty.
        values.push_back(value != nullptr || length != 0);
        statuses.push_back(status);
        ids.push_back(id);
        return 0;
    }
    std::vector<std::string> keys;
    std::vector<bool> values;
    std::vector<int> statuses;
    std::vector<unsigned> ids;
};

// Stands in for the lookup kind: keeps the parameter it was started with.
class LookupProbe : public Transaction_Template<VYN_Param_Lookup> {
public:
    // Static because the factory creates the probe and the probe deletes itself, leaving the test
    // no instance to ask. `started` outlives the transaction and must be reset before each use.
    static inline std::mutex mutex;
    static inline std::unique_ptr<VYN_Param_Lookup> started;

    std::string get_name() const override { return "LookupProbe"; }
    int check_state(LocalNode*) override { return SUCCESS; }
    int excute() override { return SUCCESS; }
    int run() override {
        // The started parameter belongs to the transaction, which is about to go away, so its
        // object and follow-up are taken out into a new parameter that the test can inspect later.
        // The callback and the id are copied along.
        auto* param = new VYN_Param_Lookup();
        param->set_object(get_param()->take_object());
        param->set_callback(get_param()->get_callback());
        param->set_next_param(get_param()->take_next_param());
        param->set_transaction_id(get_param()->get_transaction_id());
        {
            std::lock_guard<std::mutex> lock(mutex);
            started.reset(param);
        }
        // The lock's scope has closed by now, and no member may be touched after this. It relies
        // on the probe having been created with new, as make() does.
        delete this;
        return SUCCESS;
    }
    static Transaction* make() { return new LookupProbe(); }
    static bool has_started() {
        std::lock_guard<std::mutex> lock(mutex);
        return started != nullptr;
    }
};

class ValueStore : public ClientScenario {
protected:
    void SetUp() override {
        ClientScenario::SetUp();
        // Both nodes answer publications, so a test need not care which of the two the client ends
        // up joined to.
        for (int node : {kJoin1, kJoin2})
            sn.Script(node, METHOD_PUBLISH_OBJECT, SuperNodeDouble::StoredAnswer());
        ASSERT_GT(store.schedule(&store, ResourceMgr::kPeriodMs, nullptr, true), 0);
    }

    void joined() {
        ASSERT_EQ(join(), SUCCESS);
        ASSERT_TRUE(settle());
    }
    int publish(const std::string& key, const std::string& text, unsigned* id = nullptr) {
        // Starts at zero, so an id the store never writes reads as 0 to the caller.
        unsigned out = 0;
        const int result = store.publish(key.data(), static_cast<int>(key.size()), text.data(),
                                         static_cast<int>(text.size()), &out, &calls);
        if (id) *id = out;
        return result;
    }
    // `n` publications have been answered and every transaction has ended.
    bool answered(size_t n) {
        // The callback count grows over the whole test and is never reset, so `n` is a running
        // total. Calling this again with the same `n` after a refresh therefore waits only for the
        // open transactions to end.
        return log.wait_until([&] {
            return calls.calls().size() >= n &&
                   TransactionMgr::instance()->transaction_count() == 0;
        });
    }
    // One tick of the manager a second, `seconds` times.
    void tick(int seconds) {
        // Moves in one-second steps, not one jump, so the manager gets to look at each second in
        // between and a refresh that comes too early would show up.
        for (int i = 0; i < seconds; ++i) {
            clock.advance_ms(1000);
            store.expire_due();
        }
    }
    // PublishObject requests the double received, one per transaction (copies counted once).
    std::vector<VYNPMessage> publications() const {
        std::vector<VYNPMessage> out;
        std::set<uint32_t> seen;
        for (const SnDatagram& d : sn.Select([](const SnDatagram& d) {
                 return d.inbound && d.is_request() && d.method == METHOD_PUBLISH_OBJECT;
             })) {
            // A repeated send has the transaction id of the first, so the set lets through only
            // the first copy. Order of arrival is kept, which is why front() and back() mean
            // oldest and newest.
            if (seen.insert(d.transaction_id).second) out.push_back(SuperNodeDouble::Decode(d));
        }
        return out;
    }
    bool wait_publications(size_t n) {
        return log.wait_until([&] { return publications().size() >= n; });
    }
    // The text the double keeps under `key`.
    std::string stored(const std::string& key) const {
        std::string block;
        return sn.StoredValue(key, &block) ? text_of_block(block) : "<none>";
    }
    IRO3 entry(const std::string& key) const {
        IRO3 found;
        // An ASSERT cannot be used in a function that returns a value, so a missing key records a
        // failure and a default entry is returned.
        EXPECT_TRUE(store.table().find(PublishTable::table_key(md5(key)), &found)) << key;
        return found;
    }

    // The declaration order matters: the store is built from the clock's source and the hooks hold
    // the store, so each must exist before the next and be destroyed after it.
    FakeClock clock;
    ResourceMgr store{clock.source()};
    ValueStoreHooks value_hooks{store};
    SetCalls calls;
};

TEST_F(ValueStore, APublicationSendsTheCompletedValueAndKeepsItsRefresh) {
    joined();
    unsigned id = 0;
    ASSERT_EQ(publish("alice", value_text("alice"), &id), SUCCESS);
    EXPECT_NE(id, 0u);
    ASSERT_TRUE(answered(1));
    ASSERT_EQ(calls.calls().size(), 1u);
    EXPECT_TRUE(calls.calls()[0].with_node);

    // The copy that was sent and the copy kept in the table differ on purpose. The first
    // publication goes out with b1 at 0 and no sub_type, while the kept one is already marked for
    // its later refreshes.
    const std::vector<VYNPMessage> sent = publications();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].resources.size(), 1u);
    const resourceobject& resource = sent[0].resources.front();
    EXPECT_EQ(resource.b0, PublishTable::STRINGVAL);
    EXPECT_EQ(resource.b1, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(resource.resource_id.data),
                          static_cast<size_t>(resource.resource_id.length)),
              md5("alice"));
    EXPECT_STREQ(resource.owner.name.text, "alice");
    const std::string text = stored("alice");
    // value_text wrote no load_info, so these items were filled in from the joined client's own
    // facts.
    EXPECT_EQ(member(text, "domain", "load_info"), "north");
    EXPECT_EQ(member(text, "isp", "load_info"), "telco");
    EXPECT_EQ(member(text, "mapped_isp", "load_info"), "telco-m");
    EXPECT_EQ(member(text, "sub_type"), "<none>");

    const IRO3 kept = entry("alice");
    // The entry remembers the key of the request just sent, tying the table to that one
    // publication.
    EXPECT_EQ(kept.last_set_key, sent[0].get_key());
    EXPECT_EQ(kept.refresh_interval, TimeValue(30, 0));
    EXPECT_EQ(member(text_of_block(kept.resource.value), "sub_type"), "refresh");
}

TEST_F(ValueStore, RefreshesComeEveryHalfLifetimeOnTheManagersClock) {
    joined();
    // The interval is half the lifetime in whole seconds: the default 60 gives 30, 120 gives 60,
    // and 1 gives 0, which means due at the very next tick.
    const struct {
        const char* extra;
        int interval;
    } cases[] = {{"", 30}, {R"(,"expires":"120")", 60}, {R"(,"expires":"1")", 0}};
    size_t published = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interval);
        // Without this the entry of the previous case would still be in the table, and its
        // refreshes would be counted here too.
        store.clear_publish_table();
        ASSERT_EQ(publish("alice", value_text("alice", c.extra)), SUCCESS);
        ASSERT_TRUE(answered(++published));
        // Taken once the publication has been answered, so it already includes that one and every
        // later request is a refresh.
        const size_t before = publications().size();
        if (c.interval > 0) {
            // For the interval of 30 this runs 29 seconds, during which no transaction may start;
            // the single tick after it reaches the due time. An interval of 0 has no such quiet
            // stretch and skips the check.
            tick(c.interval - 1);
            EXPECT_EQ(TransactionMgr::instance()->transaction_count(), 0u) << "nothing due yet";
        }
        tick(1);
        ASSERT_TRUE(wait_publications(before + 1));
        // Copied, not referenced, because publications() returns a temporary that is gone at the
        // end of this statement.
        const resourceobject refresh = publications().back().resources.front();
        EXPECT_EQ(refresh.b1, 1);
        EXPECT_EQ(member(text_of_block(std::string(refresh.sub25.text,
                                                   static_cast<size_t>(refresh.sub25.length))),
                         "sub_type"),
                  "refresh");
        // The first refresh has to be finished before time moves on, so that the next request can
        // only be the second one.
        ASSERT_TRUE(answered(published));
        tick(c.interval > 0 ? c.interval : 1);
        ASSERT_TRUE(wait_publications(before + 2)) << "refreshed again, without limit";
        ASSERT_TRUE(answered(published));
    }
}

TEST_F(ValueStore, SameOwnerReplacesAndAZeroLifetimeRemoves) {
    joined();
    ASSERT_EQ(publish("alice", value_text("alice")), SUCCESS);
    // Accepted and sent like any other, but it does not displace alice's entry. That is why it
    // still counts towards the four requests at the end.
    ASSERT_EQ(publish("alice", value_text("alice", "", "bob")), SUCCESS);
    EXPECT_EQ(entry("alice").resource.owner, "alice") << "another owner's value is not kept";
    ASSERT_EQ(publish("alice", value_text("alice", R"(,"expires":"90")")), SUCCESS);
    EXPECT_EQ(store.table().size(), 1u);
    // The replacement brings its own lifetime: 90 seconds give an interval of 45.
    EXPECT_EQ(entry("alice").refresh_interval, TimeValue(45, 0));
    ASSERT_EQ(publish("alice", value_text("alice", R"(,"expires":"0")")), SUCCESS);
    EXPECT_EQ(store.table().size(), 0u);
    EXPECT_TRUE(wait_publications(4)) << "the zero lifetime is still sent";
}

TEST_F(ValueStore, WithdrawalSendsExpiresZeroAndEmptiesTheTable) {
    joined();
    ASSERT_EQ(publish("alice", value_text("alice")), SUCCESS);
    ASSERT_EQ(publish("bob", value_text("bob")), SUCCESS);
    ASSERT_TRUE(answered(2));
    store.withdraw_all();
    // Checked straight after the call: the table is emptied at once, without waiting for the
    // withdrawals to be answered. Two publications and two withdrawals make the four requests
    // below.
    EXPECT_EQ(store.table().size(), 0u);
    ASSERT_TRUE(wait_publications(4));
    EXPECT_TRUE(log.wait_until([&] { return member(stored("alice"), "expires") == "0"; }));
    EXPECT_TRUE(log.wait_until([&] { return member(stored("bob"), "expires") == "0"; }));
    // A withdrawal is made from the kept copy with its lifetime set to "0", so the refresh mark is
    // still in it.
    EXPECT_EQ(member(stored("bob"), "sub_type"), "refresh");
}

TEST_F(ValueStore, WithoutASuperNodeEveryCallbackHearsOnceAndNoIdIsGiven) {
    // No join has taken place. The odd starting values of `id` in this test show that a failed
    // lookup or send overwrites it with 0 and does not leave it alone.
    unsigned id = 77;
    ASSERT_EQ(publish("alice", value_text("alice"), &id), NO_SN);
    // No waiting here: the callback has already run when publish returns, with no peer, a count of
    // 0 and `last` set.
    ASSERT_EQ(calls.calls().size(), 1u);
    const SetCall call = calls.calls()[0];
    EXPECT_EQ(call.key, "alice");
    EXPECT_FALSE(call.with_node);
    EXPECT_EQ(call.count, 0);
    EXPECT_TRUE(call.last);
    EXPECT_EQ(call.id, 0u);
    EXPECT_EQ(store.table().size(), 0u);

    GetCalls lookup;
    id = 77;
    EXPECT_EQ(value_hooks.user_lookup("bob", &lookup, R"({"key":"bob"})", &id), NO_SN);
    EXPECT_EQ(id, 0u);
    ASSERT_EQ(lookup.statuses.size(), 1u);
    EXPECT_EQ(lookup.keys[0], "bob");
    EXPECT_EQ(lookup.statuses[0], 1);
    EXPECT_FALSE(lookup.values[0]);
    EXPECT_EQ(lookup.ids[0], 0u);

    int message_id = 1000;
    id = 77;
    EXPECT_EQ(value_hooks.send_to_key("bob", &message_id, "hi", 2, nullptr, false,
                                      R"({"key":"bob"})", &id),
              NO_SN);
    EXPECT_EQ(id, 0u);
    // None of the three calls may leave a transaction waiting for a super-node.
    EXPECT_EQ(TransactionMgr::instance()->transaction_count(), 0u);
}

TEST_F(ValueStore, AValueThatDoesNotFitItsFieldCompressedIsRefused) {
    joined();
    std::string noise;
    // A constant seed gives the same noise on each run, and noise compresses poorly, which is what
    // pushes the block past the field size. The unsigned arithmetic wraps by definition.
    uint32_t state = 12345;
    for (int i = 0; i < 1500; ++i) {
        state = state * 1103515245u + 12345u;
        // Yields characters from '!' to 'z' (33 + 89 = 122). A quote or backslash would break the
        // JSON and be refused for the wrong reason, so both become 'x'.
        noise += static_cast<char>('!' + (state >> 16) % 90);
        if (noise.back() == '"' || noise.back() == '\\') noise.back() = 'x';
    }
    EXPECT_EQ(publish("alice", value_text("alice", R"(,"noise":")" + noise + "\"")), INVALID_PARAM);
    EXPECT_EQ(log.count("does not fit 1400 bytes"), 1u);
    // The refusal comes before anything is recorded or sent, so there is no table entry, callback
    // or transaction to undo.
    EXPECT_EQ(store.table().size(), 0u);
    EXPECT_TRUE(calls.calls().empty());
    EXPECT_EQ(TransactionMgr::instance()->transaction_count(), 0u);
}

TEST_F(ValueStore, ASendToAKeyLooksItUpWithTheMessageAsItsFollowUp) {
    joined();
    // Clears what an earlier test may have left, since has_started() would otherwise be true
    // before this lookup begins.
    LookupProbe::started.reset();
    const auto previous = TransactionFactory::set_maker(LOCAL_GET_VALUE, &LookupProbe::make);
    int message_id = 1000;
    unsigned id = 0;
    const std::string user_message = R"({"key":"bob"})";
    const int result = value_hooks.send_to_key("bob", &message_id, "hi\0tail", 7, nullptr, true,
                                               user_message.c_str(), &id);
    const bool started = log.wait_until(&LookupProbe::has_started);
    // The maker is put back before the first ASSERT, because a failing ASSERT leaves the function
    // and later tests would then get the probe for their lookups.
    TransactionFactory::set_maker(LOCAL_GET_VALUE, previous);
    ASSERT_EQ(result, SUCCESS);
    ASSERT_TRUE(started);

    std::lock_guard<std::mutex> lock(LookupProbe::mutex);
    const VYN_Param_Lookup& param = *LookupProbe::started;
    EXPECT_EQ(param.get_transaction_id(), id);
    const type12_attr& key = param.get_object()->lookup;
    EXPECT_TRUE(key.present);
    // The lookup carries the hashed key as its id and the plain key as its name, together with the
    // caller's own text, unchanged, and the local user as owner.
    EXPECT_EQ(key.b0, LObject::kValueLookup);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(key.resource_id.data),
                          static_cast<size_t>(key.resource_id.length)),
              md5("bob"));
    EXPECT_STREQ(key.name.text, "bob");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(key.sub37.data),
                          static_cast<size_t>(key.sub37.length)),
              user_message);
    EXPECT_STREQ(key.owner.name.text, kUser);
    // The message travels as the parameter of the next step and not as a second transaction. It
    // repeats the lookup's id, so both steps are known to the caller under one number.
    auto* message = dynamic_cast<const VYN_Param_Custom_Message*>(param.get_next_param());
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->get_data(), "hi") << "the text ends at its first zero byte";
    EXPECT_EQ(message->get_message_id(), 1000);
    EXPECT_EQ(message->get_key(), "bob");
    EXPECT_EQ(message->get_flag(), 1);
    EXPECT_EQ(message->get_ori_transaction_id(), id);
}

TEST_F(ValueStore, AnAnswerWithAnExpiryDatesTheNextRefreshOfWhatItPublished) {
    joined();
    ASSERT_EQ(publish("alice", value_text("alice")), SUCCESS);
    ASSERT_TRUE(answered(1));
    const IRO3 before = entry("alice");
    const VYNPMessage request = publications().front();
    // Ten seconds is less than the interval of 30, so no refresh comes due and any change of
    // next_refresh must come from the answers below.
    tick(10);

    // Made from the request itself so that it matches the kept entry. Each attempt then differs in
    // one point: no expiry, another transaction, a failing status, and finally a full match.
    VYNPMessage answer = request;
    answer.msg_class = CLASS_RESPONSE;
    answer.status = 200;
    EXPECT_EQ(store.on_set_response(answer), SUCCESS);
    EXPECT_EQ(entry("alice").next_refresh, before.next_refresh) << "no expiry attribute";
    answer.attr14.present = true;
    answer.transaction_id += 1;
    store.on_set_response(answer);
    EXPECT_EQ(entry("alice").next_refresh, before.next_refresh) << "another request's answer";
    answer.transaction_id = request.transaction_id;
    answer.status = 404;
    store.on_set_response(answer);
    EXPECT_EQ(entry("alice").next_refresh, before.next_refresh);
    answer.status = 200;
    store.on_set_response(answer);
    // The new date counts from the arrival of the answer: published at t, the refresh was due at t
    // + 30, and an answer at t + 10 moves it to t + 40.
    EXPECT_EQ(entry("alice").next_refresh, before.next_refresh + TimeValue(10, 0));
}

TEST_F(ValueStore, AKickNoticeLogsOffOnlyTheNamedSession) {
    joined();
    ASSERT_EQ(publish("alice", value_text("alice")), SUCCESS);
    const std::string ip = g_client.get_public_ip();
    const uint16_t port = g_client.get_public_port();
    ASSERT_FALSE(ip.empty());
    auto notice = [&](const std::string& text) {
        VYNPMessage message;
        message.attr36.present = true;
        message.attr36.len1 = static_cast<uint32_t>(text.size());
        // Copies the terminating zero as well, while len1 counts only the text. The text has to
        // fit text1 with that extra byte.
        std::memcpy(message.attr36.text1, text.c_str(), text.size() + 1);
        return store.on_custom_message(&message);
    };
    auto kick = [&](const std::string& session) {
        return "USER_KICKED{\"name\":\"alice\",\"ip\":\"" + ip +
               "\",\"port\":" + std::to_string(port) + ",\"session\":\"" + session + "\"}";
    };
    EXPECT_EQ(store.on_custom_message(nullptr), INVALID_PARAM);
    // An unknown command is ignored with SUCCESS, whereas a kick lacking its address is an error.
    EXPECT_EQ(notice("hello {there}"), SUCCESS);
    EXPECT_EQ(notice("USER_KICKED{\"name\":\"alice\"}"), INVALID_PARAM);
    // Name, address and port all match here, so the session alone decides, and the entry, the
    // connection and the presence service must be left untouched.
    EXPECT_EQ(notice(kick("another-session")), SHOULD_NOT_BE_HERE);
    EXPECT_EQ(store.table().size(), 1u);
    EXPECT_EQ(g_client.get_state(), PCONNECTED);
    EXPECT_EQ(hooks.presence_stops.load(), 0);

    // Fetched before the notice ends the session, since the text is needed afterwards to search
    // the log.
    const std::string session = g_client.get_session();
    EXPECT_EQ(notice(kick(session)), USER_KICKED);
    EXPECT_EQ(store.table().size(), 0u);
    EXPECT_EQ(g_client.get_state(), PDISCONNECTED);
    EXPECT_FALSE(g_client.is_authenticated());
    EXPECT_EQ(g_client.cp_count(), 0);
    EXPECT_EQ(hooks.presence_stops.load(), 1);
    EXPECT_EQ(log.count(session), 0u) << "sessions are masked in log lines";
}

TEST_F(ValueStore, AComposedValueIsCompletedWithThisNodesAddressAndId) {
    // Routes the client's SetValue to this test's store. Installed before the join and replaced by
    // the scenario's hooks at the end.
    ServiceHooks::install(&value_hooks);
    IDHTNode* node = nullptr;
    ASSERT_EQ(join(&node), SUCCESS);
    ASSERT_TRUE(settle());
    VYNValueComposer composer;
    composer.set_key("alice", 5);
    composer.set_type("sip", 3);
    // Key and type alone are not enough; the composer is then given a value and the same object is
    // used again.
    EXPECT_EQ(node->SetValue("alice", &composer, &calls, false, nullptr), INVALID_PARAM)
        << "no value";
    composer.set_value("sip:alice", 9);
    unsigned id = 0;
    ASSERT_EQ(node->SetValue("alice", &composer, &calls, false, &id), SUCCESS);
    EXPECT_NE(id, 0u);
    ASSERT_TRUE(wait_publications(1));
    const std::string text = stored("alice");
    EXPECT_EQ(member(text, "tt", "from"), "host");
    EXPECT_EQ(member(text, "ht", "from"), "UDP");
    EXPECT_EQ(member(text, "ip", "from"), "127.0.0.1");
    EXPECT_EQ(member(text, "port", "from"), std::to_string(local_port));
    int length = 0;
    const unsigned char* local_id = g_client.get_local_id(&length);
    // The composer was given no owner, so the node's id in hex takes its place, just as its own
    // address became the from block.
    EXPECT_EQ(member(text, "owner"), comLib::to_hex_string(local_id, length));
    ServiceHooks::install(&hooks);
}

// The first PublishObject request in `record` withdrawing `key` ("expires" "0"), as an index;
// record.size() when there is none.
size_t first_withdrawal(const std::vector<SnDatagram>& record, const std::string& key) {
    for (size_t i = 0; i < record.size(); ++i) {
        const SnDatagram& d = record[i];
        // Skips answers and other methods before decoding. A withdrawal is then known by its
        // compressed text, so the first publication of the same key does not match.
        if (!d.inbound || !d.is_request() || d.method != METHOD_PUBLISH_OBJECT) continue;
        for (const resourceobject& r : SuperNodeDouble::Decode(d).resources) {
            const std::string name(r.name.text, static_cast<size_t>(r.name.length));
            const std::string block(r.sub25.text, static_cast<size_t>(r.sub25.length));
            if (name == key && member(text_of_block(block), "expires") == "0") return i;
        }
    }
    // One past the end, so a missing withdrawal compares greater than any real index and fails a
    // less-than check too.
    return record.size();
}

TEST_F(ValueStore, ALeaveSendsEveryWithdrawalBeforeItsLeaveRequest) {
    ServiceHooks::install(&value_hooks);
    // The order depends on how threads interleave, so one pass proves little. Each run uses new
    // keys and an empty record, so nothing from an earlier run can satisfy it.
    for (int run = 0; run < 50; ++run) {
        sn.ClearRecord();
        ASSERT_EQ(join(), SUCCESS) << "run " << run;
        const std::string keys[] = {"alice" + std::to_string(run), "carol" + std::to_string(run)};
        for (const std::string& key : keys) {
            const std::string text = value_text(key);
            // Nobody waits for these publications to be answered, so the leave may start while
            // they are still under way.
            ASSERT_EQ(g_client.SetValue(key.c_str(), text.c_str(), static_cast<int>(text.size()),
                                        nullptr, false, nullptr),
                      SUCCESS);
        }
        EXPECT_TRUE(leaveVYN());
        const auto leave = [](const SnDatagram& d) {
            return d.inbound && d.is_request() && d.method == METHOD_LEAVE;
        };
        ASSERT_TRUE(sn.WaitFor(leave)) << "run " << run;
        const std::vector<SnDatagram> record = sn.Datagrams();
        const auto leave_at =
            static_cast<size_t>(std::find_if(record.begin(), record.end(), leave) - record.begin());
        for (const std::string& key : keys) {
            EXPECT_LT(first_withdrawal(record, key), leave_at) << "run " << run << " " << key;
        }
        // EXPECT does not stop the loop; breaking out here avoids repeated failures and still
        // reaches the line that restores the hooks.
        if (HasFailure()) break;
    }
    ServiceHooks::install(&hooks);
}

TEST_F(ValueStore, AJoinReplacingAJoinedNodeSendsItsWithdrawals) {
    ServiceHooks::install(&value_hooks);
    ASSERT_EQ(join(), SUCCESS);
    for (int run = 0; run < 10; ++run) {
        // The record is not cleared between runs, so the key has to be new each time for the
        // search to find this run's withdrawal.
        const std::string key = "alice" + std::to_string(run);
        const std::string text = value_text(key);
        ASSERT_EQ(g_client.SetValue(key.c_str(), text.c_str(), static_cast<int>(text.size()),
                                    nullptr, false, nullptr),
                  SUCCESS);
        // Joins again without leaving first; the replaced node's values must be withdrawn all the
        // same.
        ASSERT_EQ(join(), SUCCESS) << "run " << run;
        EXPECT_TRUE(log.wait_until([&] {
            const std::vector<SnDatagram> record = sn.Datagrams();
            return first_withdrawal(record, key) < record.size();
        })) << "run "
            << run;
        if (HasFailure()) break;
    }
    ServiceHooks::install(&hooks);
}

TEST(ValueStoreFramework, TheFrameworkInstallsTheValueStoreAndTheComposerExportWorks) {
    // Stays open during the test and supplies a local port to name as the super-node's address;
    // nothing on it answers.
    nettest::RawUdp holder;
    ASSERT_EQ(initVYNFramework("127.0.0.1", holder.port(), nullptr, 0, nullptr), SUCCESS);
    EXPECT_NE(dynamic_cast<ValueStoreHooks*>(ServiceHooks::instance()), nullptr);
    EXPECT_GT(ResourceMgr::instance()->get_timer_id(), 0);
    std::unique_ptr<ValueComposer> composer(CeateValueComposer());
    ASSERT_NE(composer, nullptr);
    char text[8] = {};
    // Holds the buffer's capacity going in and the printed length coming out, here 2 for the empty
    // object.
    int size = sizeof text;
    ASSERT_NE(composer->print(text, &size), nullptr);
    EXPECT_EQ(std::string(text, static_cast<size_t>(size)), "{}");
    EXPECT_EQ(destroyVYNFramework(), SUCCESS);
    EXPECT_EQ(ServiceHooks::instance(), nullptr);
}

}  // namespace
}  // namespace clienttest
