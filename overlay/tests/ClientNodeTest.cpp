// The client node's own rules, without a network: login digest, candidate list, preferred
// address, reported loads, lookup strategy, the other-logon list and the login token.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "comlib/Hash.h"
#include "comlib/HexString.h"
#include "node/Client.h"
#include "node/LevelLog.h"
#include "node/LoginDigest.h"
#include "node/SuperNodeLoad.h"
#include "transaction/LogonList.h"

namespace {

using namespace VYNFramework;

// Reference value for the login digest, made without the client's own hash code. compute_hash
// reports the digest size through `length`, and only that many bytes are turned to hex: MD5 gives
// 16 bytes, so 32 characters, though the buffer could hold more.
std::string md5_hex(const std::string& text) {
    unsigned char digest[32];
    int32_t length = 0;
    comLib::compute_hash(reinterpret_cast<const unsigned char*>(text.data()),
                         static_cast<int32_t>(text.size()), digest, &length, comLib::HASH_MD5);
    return comLib::to_hex_string(digest, length);
}

// `length` goes into hash() as the capacity and comes back as the number of characters written.
// The buffer itself has 64 bytes, so a test can announce 31 without a real shortage. A refusal
// yields an empty string; callers that need the code pass `result`.
std::string digest(Client& client, int selector, const std::string& a, const std::string& b,
                   int capacity = 32, int* result = nullptr) {
    char out[64] = {};
    int length = capacity;
    const int code = client.hash(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                 static_cast<int>(b.size()), selector, out, &length);
    if (result) *result = code;
    return code == SUCCESS ? std::string(out, static_cast<size_t>(length)) : std::string();
}

// A super node with exactly one UDP address in entry 0. The name follows the port (port 2 gives
// "sn-2"), so peers made with different ports differ in name as well.
peerinfo peer_at(const char* ip, uint16_t port, uint8_t kind = HOST) {
    peerinfo peer;
    peer.clear();
    peer.present = true;
    std::snprintf(peer.name.text, sizeof peer.name.text, "sn-%u", port);
    address_entry& a = peer.addresses.entries[0];
    a = address_entry{};
    std::strcpy(a.ip, ip);
    a.port = port;
    a.kind = kind;
    a.transport = UDP;
    peer.addresses.count = 1;
    peer.addresses.present = true;
    return peer;
}

// The chain is ha1 = MD5(user:realm:password), ha2 = MD5(method:) with nothing after the colon,
// and the response is MD5(ha1:nonce:ha2). Selector 0 stops at ha1, selector 2 runs the whole
// chain, and selector 1 starts from a ready ha1 and does not use its first argument.
TEST(LoginDigest, IsTheDigestResponseOverTheSystemWordsAndItsSelectorsAgree) {
    Client client;
    const DigestWords words = digest_words();
    EXPECT_EQ(words.method.size(), 8u);
    EXPECT_EQ(words.nonce.size(), 10u);
    const std::string ha1 = md5_hex("alice:" + words.realm + ":secret");
    const std::string expected =
        md5_hex(ha1 + ":" + words.nonce + ":" + md5_hex(words.method + ":"));

    EXPECT_EQ(digest(client, 0, "alice", "secret"), ha1);
    EXPECT_EQ(digest(client, 2, "alice", "secret"), expected);
    EXPECT_EQ(digest(client, 1, "ignored", ha1), expected);

    // The words belong to the process and not to a client: this client existed before the change
    // and still hashes with the new ones. They must be reset here, or later tests in the same
    // process would compute with them.
    set_digest_words({"METHODXX", "RealmOther", "0000000001"});
    EXPECT_NE(digest(client, 2, "alice", "secret"), expected) << "the words are settings";
    reset_digest_words();
    EXPECT_EQ(digest(client, 2, "alice", "secret"), expected);

    int result = 0;
    digest(client, 3, "alice", "secret", 32, &result);
    EXPECT_EQ(result, INVALID_PARAM);
    // Selector 1 expects ha1 as the full 32 hex characters, so one cut to 31 is refused.
    digest(client, 1, "alice", ha1.substr(0, 31), 32, &result);
    EXPECT_EQ(result, INVALID_PARAM);
    // The result has 32 characters; a capacity of 31 is refused and not filled with a shortened
    // digest.
    digest(client, 2, "alice", "secret", 31, &result);
    EXPECT_EQ(result, INVALID_PARAM);
    digest(client, 0, "", "secret", 32, &result);
    EXPECT_EQ(result, INVALID_PARAM);
}

TEST(ClientNode, PreferredAddressIsTheFirstRelayElseTheLastServerReflexive) {
    Client client;
    // Entries 1 and 3 are both server reflexive, and the later one wins. In the second case the
    // relay at 1 beats the reflexive address that follows it at 2. With hosts alone the choice
    // falls back to entry 0.
    const struct {
        std::vector<uint8_t> kinds;
        int index;
    } cases[] = {{{HOST, SVRREFLEX, HOST, SVRREFLEX}, 3},
                 {{SVRREFLEX, RELAY, SVRREFLEX}, 1},
                 {{HOST, HOST}, 0}};
    for (const auto& c : cases) {
        addresslist list;
        list.clear();
        list.present = true;
        list.count = static_cast<uint8_t>(c.kinds.size());
        for (size_t i = 0; i < c.kinds.size(); ++i) list.entries[i].kind = c.kinds[i];
        // Starts at -1 so that an expected index of 0 passes only if the call really wrote it.
        int index = -1;
        EXPECT_EQ(client.get_prefer_address(list, &index), SUCCESS);
        EXPECT_EQ(index, c.index);
    }
    addresslist empty;
    empty.clear();
    int index = 0;
    EXPECT_EQ(client.get_prefer_address(empty, &index), INVALID_PARAM);
    // A list that is marked present but has no entries is refused just like an absent one.
    empty.present = true;
    EXPECT_EQ(client.get_prefer_address(empty, &index), INVALID_PARAM);
}

TEST(ClientNode, CandidatesKeepOneAccessPeerAndTheTalkingPeerFollowsTheFlags) {
    Client client;
    const peerinfo a = peer_at("10.0.0.1", 1);
    const peerinfo b = peer_at("10.0.0.2", 2);
    const peerinfo c = peer_at("10.0.0.3", 3);
    peerinfo out;
    EXPECT_EQ(client.get_cp(false, out), NO_SN);

    // The last two flags are connected and access.
    ASSERT_EQ(client.add_candidate(a, false, false, false), SUCCESS);
    ASSERT_EQ(client.add_candidate(b, false, true, false), SUCCESS);
    // Neither is an access peer: the first connected one.
    ASSERT_EQ(client.get_cp(true, out), SUCCESS);
    // Peer a comes first in the list but is not connected, so b with port 2 is chosen.
    EXPECT_EQ(out.addresses.entries[0].port, 2);

    ASSERT_EQ(client.add_candidate(c, false, true, true), SUCCESS);
    ASSERT_EQ(client.get_cp(true, out), SUCCESS);
    // An access peer goes before an earlier connected one: c is third in the list, yet it replaces
    // b.
    EXPECT_EQ(out.addresses.entries[0].port, 3);
    // A new access peer takes the role from the old one; an update inserts nothing.
    ASSERT_EQ(client.add_candidate(b, true, true, true), SUCCESS);
    EXPECT_EQ(client.cp_count(), 3);
    bool connected = false;
    bool access = true;
    ASSERT_TRUE(client.find_candidate(c, &connected, &access));
    EXPECT_FALSE(access);
    ASSERT_TRUE(client.find_candidate(b, &connected, &access));
    EXPECT_TRUE(access);

    // The access peer goes: the first entry is promoted.
    ASSERT_EQ(client.delete_cp("10.0.0.2", 2, UDP), SUCCESS);
    // Promotion goes by position and not by connection: a gets the access role although it is not
    // connected and c is.
    EXPECT_EQ(client.cp_count(), 2);
    ASSERT_TRUE(client.find_candidate(a, &connected, &access));
    EXPECT_TRUE(access);
    EXPECT_FALSE(connected);
    EXPECT_TRUE(client.is_super_node_address("10.0.0.3", 3)) << "connected: a current super node";
    EXPECT_FALSE(client.is_super_node_address("10.0.0.1", 1)) << "not connected";

    // Nothing connected: the first entry, unless the caller refuses the fall-back.
    client.add_candidate_sn(c, false, false);
    // With c marked as not connected, no connected entry is left. Passing false accepts the first
    // entry, a with port 1; passing true below gives NO_SN for the same list.
    ASSERT_EQ(client.get_cp(false, out), SUCCESS);
    EXPECT_EQ(out.addresses.entries[0].port, 1);
    EXPECT_EQ(client.get_cp(true, out), NO_SN);
    EXPECT_EQ(client.delete_cp("10.9.9.9", 9, UDP), SUCCESS) << "no entry matched";
    EXPECT_EQ(client.cp_count(), 2);
}

// The session data is one non-zero byte followed by a four-byte load, low byte first: 07 01 00 00
// is 7 + 1 * 256 = 263, or 0x107. That takes five bytes, so a length of 3 is refused, as is a
// session that is not present.
TEST(ClientNode, ALoadNeedsAFirstByteAndFourBytesAfterIt) {
    peerinfo peer = peer_at("10.0.0.1", 1);
    int32_t load = 0;
    EXPECT_FALSE(reported_load(peer, &load));
    peer.session.present = true;
    const unsigned char report[] = {1, 0x07, 0x01, 0, 0};
    std::memcpy(peer.session.data, report, sizeof report);
    peer.session.length = 5;
    ASSERT_TRUE(reported_load(peer, &load));
    EXPECT_EQ(load, 0x107);
    // A zero first byte means that no load is reported, even though the four bytes after it are
    // still there.
    peer.session.data[0] = 0;
    EXPECT_FALSE(reported_load(peer, &load));
    peer.session.data[0] = 1;
    peer.session.length = 3;
    EXPECT_FALSE(reported_load(peer, &load)) << "no room for the load";
}

TEST(ClientNode, ServiceLookupsGainTheStrategyOfTheKnownDomainAndIsp) {
    Client client;
    client.set_mapped_domain("A");
    client.set_isp("B");
    std::string message = R"({"key":"UCService"})";
    EXPECT_EQ(client.add_strategy(message), SUCCESS);
    EXPECT_EQ(message, R"({"key":"UCService","strategy":"domain:1:A,isp:1:B"})");

    // The caller's domain entry wins over the client's "A", and only the missing isp part is
    // appended. The strategy is written anew, which moves it behind the key.
    message = R"({"strategy":"domain:1:Z","key":"MediaTraverser"})";
    EXPECT_EQ(client.add_strategy(message), SUCCESS);
    EXPECT_EQ(message, R"({"key":"MediaTraverser","strategy":"domain:1:Z,isp:1:B"})");

    // "alice" is not a service key, so the message stays as it was although domain and ISP are
    // known.
    message = R"({"key":"alice"})";
    EXPECT_EQ(client.add_strategy(message), SUCCESS);
    EXPECT_EQ(message, R"({"key":"alice"})");
    message = "not json";
    // Text that does not parse is refused and left untouched, so the caller still holds what it
    // passed in.
    EXPECT_EQ(client.add_strategy(message), INVALID_PARAM);
    EXPECT_EQ(message, "not json");
}

TEST(ClientNode, SettingsRefuseWhatIsOutOfRange) {
    Client client;
    EXPECT_EQ(client.set_keepalive_interval_base(0), INVALID_PARAM);
    // The refused 0 has not replaced the default of 25.
    EXPECT_EQ(client.get_keepalive_interval_base(), 25);
    EXPECT_EQ(client.set_keepalive_interval_base(3), SUCCESS);
    client.set_domain("north");
    EXPECT_TRUE(client.has_domain());
    // An empty name takes the domain away again.
    client.set_domain("");
    EXPECT_FALSE(client.has_domain());
    EXPECT_EQ(client.boot_from_host_cache(), OPERATION_NOT_SUPPORTED);
}

TEST(ClientNode, TheLoginTokenIsTakenOnce) {
    Client client;
    // Taking the token tests and sets it in one call: the first caller gets true and later ones
    // false, until set_authenticated(false) gives it back.
    EXPECT_TRUE(client.take_authenticated());
    EXPECT_FALSE(client.take_authenticated()) << "a second login is refused";
    EXPECT_TRUE(client.is_authenticated()) << "and leaves the first one's token";
    client.set_authenticated(false);
    EXPECT_TRUE(client.take_authenticated());
}

// The second element has no "isp" and is skipped without leaving a gap, so the third one lands in
// records[1]. The record count still follows the three elements, which leaves records[2] empty
// with port 0.
TEST(LogonList, CompleteElementsFillTheRecordsInOrder) {
    const std::string text =
        R"({"logon":[)"
        R"({"name":"a","local_ip":"10.0.0.1","local_port":1,"public_ip":"1.1.1.1",)"
        R"("public_port":11,"domain":"d","isp":"i"},)"
        R"({"name":"b","local_ip":"10.0.0.2","local_port":2,"public_ip":"1.1.1.2",)"
        R"("public_port":12,"domain":"d"},)"
        R"({"name":")" +
        std::string(300, 'n') +
        R"(","local_ip":"10.0.0.3","local_port":3,"public_ip":"1.1.1.3",)"
        R"("public_port":13,"domain":"d","isp":"i"}]})";
    const LogonList list = parse_logons(text.data(), text.size());
    EXPECT_TRUE(list.parsed);
    ASSERT_EQ(list.records.size(), 3u);
    EXPECT_STREQ(list.records[0].name, "a");
    EXPECT_EQ(list.records[0].public_port, 11);
    // The name of 300 characters is cut to 255, with a terminator behind them.
    EXPECT_EQ(std::string(list.records[1].name), std::string(255, 'n')) << "cut to its field";
    EXPECT_EQ(list.records[1].local_port, 3);
    EXPECT_EQ(list.records[2].name[0], '\0');
    EXPECT_EQ(list.records[2].local_port, 0);
    EXPECT_EQ(list.printed.front(), '[');

    // Nine characters are the whole of this text, which ends where the array should begin. A
    // failed parse still prints as an empty array.
    const LogonList broken = parse_logons("{\"logon\":", 9);
    EXPECT_FALSE(broken.parsed);
    EXPECT_TRUE(broken.records.empty());
    EXPECT_EQ(broken.printed, "[]");
}

TEST(JoinResults, AFullQueueDropsTheOldestWithItsRecords) {
    Client client;
    // The loop runs to the capacity inclusive and so posts one result more than the queue holds.
    // Id 0 is pushed out and id 1 becomes the oldest, still with its single record.
    for (uint32_t i = 0; i <= Peer::kJoinQueueCapacity; ++i) {
        client.post_join_result(JoinResult{i, 410, std::vector<LogonInfo>(1)});
    }
    JoinResult first;
    ASSERT_TRUE(client.wait_join_result(10, &first));
    EXPECT_EQ(first.transaction_id, 1u);
    EXPECT_EQ(first.logon_count(), 1);
    client.clear_join_results();
    // After the clear, the wait runs out and returns false.
    EXPECT_FALSE(client.wait_join_result(1, &first));
}

}  // namespace

// Everything from the first brace on is shown as "{...}", which keeps tokens out of the log, while
// the size counts the full text: 11 characters of command and 18 of JSON give 29. Text without a
// brace is shown up to 32 characters.
TEST(LogMasking, MessageTextsShowTheirCommandAndLengthOnly) {
    struct Case {
        std::string text;
        std::string shown;
    };
    const std::string long_head(40, 'a');
    const Case cases[] = {
        {"USER_KICKED{\"token\":\"s3cr3t\"}", "USER_KICKED{...} (29 bytes)"},
        {"{\"token\":\"s3cr3t\"}", "{...} (18 bytes)"},
        {"hello", "hello (5 bytes)"},
        {long_head, std::string(32, 'a') + "... (40 bytes)"},
        {"", " (0 bytes)"},
    };
    for (const Case& c : cases) EXPECT_EQ(VYNFramework::message_summary(c.text), c.shown) << c.text;
    // A null text is not read, even when the length says 3.
    EXPECT_EQ(VYNFramework::message_summary(nullptr, 3), "(null)");
}
