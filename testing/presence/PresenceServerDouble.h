// A presence server for tests: one VYNP node on 127.0.0.1 (a port the system picks) that answers
// every custom message (200 unless told otherwise) and reads it as a UCS text: "UCS", one digit,
// a JSON text (read to its end) and the credential appended to it. Several may run in one test,
// and several clients may talk to one.
//
// The texts it understands:
// - UCS4 digest login: answered by a message UCS5{"status":0,"user":{"uid":".."}} to the sender,
//   or status -2 (wrong digest), -8 (inactive account), -93 (no such user). No credential needed.
// - Every other text needs a valid credential: an account's token, or its uid (what a client
//   appends after a digest login). Without one it is told UCS6{"status":"-1"} and nothing else
//   happens. The credential names the account, whatever the JSON's "id" says.
// - UCS7 heartbeat: recorded only (and answered, as every text).
// - UCS1 publication {"id","pres","extraInfo"}: the account's state; every account that
//   subscribed and lists it as a friend is sent UCS0{"presence":[{"id":..,"pres":"<decimal>",
//   "extraInfo":..}]} ("pres" as a decimal text, the form the business library reads).
// - UCS8 token login {"id","msgId","extraInfo"}: the account comes online (state 0 with that
//   extraInfo, told to subscribed friends as a UCS1 is) and subscribes to its friends; when any
//   of them has a state, it is sent UCS0 with those states.
// - UCS2 subscription: the account subscribes to its friends and is sent UCS0{"presence":[..]}
//   with the states of those friends that have one, in the order of its friend list.
// - An account record followed (FollowRecord, testing/accountrecord) is read at every text and at
//   every Refresh: a token recorded for a number is a credential of that number (an account with
//   the uid "uid" + number is made when the number has none), and a number's friends recorded
//   replace its friend list; a subscribed account whose list gained friends with a state is sent
//   UCS0 with their states.
// Messages of the server go to the address the account's last text came from (the answers of a
// text: to that text's sender), as SendCustomMessage requests with message id 0 and the key
// "UCService". "presence" is the only member of UCS0's object: the array comes last.
//
// The node's thread answers and sends; the test thread configures, sends and reads at any time.
// Nothing is printed or logged.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "testing/accountrecord/AccountRecord.h"
#include "testing/supernode/SuperNodeDouble.h"

namespace lumavo::doubles {

class PresenceServerDouble {
public:
    struct Account {
        std::string number;    // the user number ("id", "mobile")
        std::string password;  // for the digest login
        std::string token;     // for the token login and the appended credential
        std::string uid;       // sent back in UCS5; also accepted as credential
        bool active = true;    // an inactive account's digest login gets status -8
    };
    // One text received.
    struct Text {
        SnClock::time_point time;
        std::string raw;             // the whole text as received, credential included
        std::string ip;              // where it came from
        uint16_t port = 0;
        int kind = -1;               // the digit after "UCS", -1 when the text is not a UCS text
        std::string json;            // the JSON part as received
        std::string number;          // "id" or "mobile" of the JSON
        bool credential_ok = false;  // the appended credential is a known token or uid
    };
    // One message the server sent.
    struct Message {
        std::string number;  // the account it went to (empty: SendText to the client address)
        std::string ip;
        uint16_t port = 0;
        std::string text;
    };

    PresenceServerDouble();
    bool Ready() const { return m_node.Ready(); }
    uint16_t Port() const { return m_node.Port(kNode); }
    // The record value under which the server is published ("udp:127.0.0.1:<port>").
    std::string RecordValue() const;
    // Publishes the server in `sn` as `owner` under `key` (SuperNodeDouble::Put).
    void PublishIn(SuperNodeDouble& sn, const std::string& owner,
                   const std::string& key = "UCService") const;

    // ---- Controls ----
    void AddAccount(const Account& account);
    // The friends of `number`: whose states its UCS2 brings, whose UCS1 it is told of.
    void SetFriends(const std::string& number, const std::vector<std::string>& friends);
    // Learns tokens and friends from the account record file at `path` from now on.
    void FollowRecord(const std::string& path);
    // Reads what the followed record gained and acts on it (nothing when none is followed).
    void Refresh();
    // A state as if `number` had published it in a UCS1 (nobody is told).
    void SetPresence(const std::string& number, int pres, const std::string& extra_info);
    // Where SendText sends when no account is named.
    void SetClient(const std::string& ip, uint16_t port);
    // A silent server answers nothing and records nothing.
    void SetSilent(bool silent);
    // Every text is answered with `status` (200; others are failures, the text is still read
    // and acted on) and, when `reply` is not empty, that reply text (cut to 1399 bytes).
    void SetAnswer(int status, const std::string& reply = "");
    // Sends `text` as it stands to the account `number` (where its last text came from), or to
    // the SetClient address when `number` is empty; false when there is no such address.
    bool SendText(const std::string& text, const std::string& number = "");

    // ---- Record ----
    std::vector<Text> Texts() const;
    // Texts of `kind` received.
    size_t Count(int kind) const;
    // Waits until `count` texts of `kind` were received; false on timeout.
    bool WaitFor(int kind, size_t count,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // The texts of the messages the server sent, in order.
    std::vector<std::string> Sent() const;
    // The messages the server sent, in order, with where they went.
    std::vector<Message> Messages() const;
    // Waits until `count` messages were sent; false on timeout.
    bool WaitSent(size_t count,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Forgets the texts and messages recorded so far (accounts, states and addresses stay).
    void ClearRecord();

private:
    static constexpr int kNode = SuperNodeDouble::kRemotePeer;
    struct Presence {
        int pres = 0;
        std::string extra_info;
    };

    // Reads one text (the node's thread; PresenceServerTexts.cpp).
    void OnText(const VYNFramework::VYNPMessage& request, const std::string& ip, uint16_t port);
    // The messages a text of an account brings; the caller holds m_mutex.
    std::vector<Message> Act(const Text& text, const Account& account, const std::string& json);
    // The reply of a digest login; the caller holds m_mutex.
    std::string DigestAnswer(const std::string& number, const std::string& digest) const;
    // The account whose token or uid `credential` is; the caller holds m_mutex.
    const Account* Holder(const std::string& credential) const;
    // UCS0 with the states of `numbers` that have one; the caller holds m_mutex.
    std::string PresenceText(const std::vector<std::string>& numbers) const;
    // Takes in the facts the followed record gained; the messages they bring. The caller holds
    // m_mutex.
    std::vector<Message> Learn();
    // Scripts the node's answer from the controls.
    void Rescript();
    // Sends and records messages; the caller holds no lock.
    void Deliver(const std::vector<Message>& messages);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    // All guarded by m_mutex:
    std::vector<Account> m_accounts;
    std::map<std::string, std::vector<std::string>> m_friends;  // number -> friends
    std::map<std::string, std::string> m_token_digests;         // SHA-256 of a token -> number
    std::unique_ptr<AccountRecordReader> m_record;
    std::map<std::string, Presence> m_presence;                 // number -> state
    std::set<std::string> m_subscribed;                         // numbers that sent UCS2
    std::map<std::string, std::pair<std::string, uint16_t>> m_addresses;  // number -> address
    std::vector<Text> m_texts;
    std::vector<Message> m_sent;
    std::string m_client_ip;
    uint16_t m_client_port = 0;
    bool m_silent = false;
    int m_status = 200;
    std::string m_reply;
    SuperNodeDouble m_node;  // last: its thread stops before the rest goes
};

}  // namespace lumavo::doubles
