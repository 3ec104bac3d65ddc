// A super node for tests: several VYNP nodes on 127.0.0.1 (a bootstrap node, two join nodes, a
// remote peer), each on its own UDP socket with a port the system picks. They answer the
// client's requests by method as scripted, acknowledge the client's responses, send requests of
// their own and record every datagram with its time.
//
// One thread serves the sockets and sends delayed answers; the test thread scripts, sends and
// waits through the methods below, which may be called at any time. The double prints and logs
// nothing (no payload, session or credential ever leaves it but on the wire).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "protocol/VYNPMessage.h"

namespace lumavo::doubles {

using SnClock = std::chrono::steady_clock;

// How a node answers one method.
struct SnAnswer {
    int status = 200;
    bool silent = false;                 // no answer at all
    int copies = 1;                      // answers per request (more than 1: duplicates)
    std::chrono::milliseconds delay{0};  // a late answer
    int from_node = -1;  // the node whose socket sends the answer (-1: the one asked)
    // Nodes listed as further peer infos after the answering node's own: the candidates of a
    // bootstrap answer, the next hop of a redirect. Bootstrap answers list both join nodes when
    // this is left empty.
    std::vector<int> next_hops;
    // The JSON text of the answer's payload: the request payload (36) of a login answer, the
    // super-node payload (41, numbered as the request's) of a common-request answer.
    std::string json;
    // Login answers: "ip" and "port" of the client as this node saw it join that JSON object
    // (an object is made when `json` is empty).
    bool public_address = false;
    // Adds or changes attributes of the answer (session, payloads, ...).
    std::function<void(const VYNFramework::VYNPMessage& request, VYNFramework::VYNPMessage& answer)>
        fill;
    // As `fill` (and after it), also given the address the request came from.
    std::function<void(const VYNFramework::VYNPMessage& request, const std::string& ip,
                       uint16_t port, VYNFramework::VYNPMessage& answer)>
        fill_from;
};

// One datagram the double received or sent.
struct SnDatagram {
    SnClock::time_point time;
    int node = 0;          // the double's socket
    bool inbound = false;  // received by the double
    std::string peer_ip;   // the other end
    uint16_t peer_port = 0;
    bool wrapped = false;  // carried in the envelope (removed from `bytes`)
    std::string bytes;
    // From the header; `decoded` false when the datagram is shorter than a header.
    bool decoded = false;
    uint8_t msg_class = 0;
    bool ack = false;
    uint8_t method = 0;
    uint16_t status = 0;
    uint32_t transaction_id = 0;
    std::string key;  // VYNPMessage::get_key

    bool is_request() const { return decoded && msg_class == 0 && !ack; }
    bool is_response() const { return decoded && msg_class == 3 && !ack; }
    bool is_ack() const { return decoded && ack; }
};

// One response of a lookup (LookupObject), sent from the socket of the node asked.
struct SnLookupResponse {
    int status = 200;
    uint32_t response_id = 0;  // attribute 38; 0 leaves it out
    bool last = false;         // the end flag
    bool proceed = true;       // the continue flag
    bool miss = false;         // the value reports the key missing on the named node
    bool bare = false;         // no resource object at all
    // The value's JSON text, compressed before it is sent. Empty: {"resource":[stored value]}
    // of the key, or a miss when nothing is stored under it.
    std::string text;
    int as_node = -1;            // the node named as the sender (-1: the one asked)
    std::vector<int> next_hops;  // further peer infos (the next hop of a redirect)
};

// How a node answers lookups: these responses in order; none is silence. A node without a
// script answers with the stored value (response 1) and then the end (response 2):
// SuperNodeDouble::StoredLookup().
struct SnLookupAnswer {
    std::vector<SnLookupResponse> responses;
    bool once = false;  // for the next lookup only, then the default again
    bool hold = false;  // the responses wait until ReleaseHeld() (a late answer)
};

class SuperNodeDouble {
public:
    enum NodeIndex { kBootstrap = 0, kJoin1 = 1, kJoin2 = 2, kRemotePeer = 3 };
    static constexpr int kNodeCount = 4;
    static constexpr int kIdLength = 20;

    SuperNodeDouble();
    ~SuperNodeDouble();
    SuperNodeDouble(const SuperNodeDouble&) = delete;
    SuperNodeDouble& operator=(const SuperNodeDouble&) = delete;

    // False when a socket could not be bound.
    bool Ready() const { return m_ready; }
    static const char* Ip() { return "127.0.0.1"; }
    uint16_t Port(int node) const { return m_nodes[node].port; }
    const unsigned char* NodeId(int node) const { return m_nodes[node].id; }
    // The node's own peer info (id, name, its one address).
    VYNFramework::peerinfo PeerInfo(int node) const;

    // The load `node` reports in its peer infos (sub-attribute 40); none by default.
    void SetLoad(int node, int load);
    void ClearLoad(int node);
    // The connect session that the client at ip:port sent in its last login to any node (empty
    // before one).
    std::string Session(const std::string& ip, uint16_t port) const;
    // A command for the client at ip:port: {"param", "ip", "port", "session"} with its last
    // session.
    std::string CommandText(const std::string& ip, uint16_t port, const std::string& param) const;
    // Sends a CommonRequest of `type` carrying `json` from `node` (a repeat with the same
    // transaction id); returns the transaction id.
    uint32_t SendCommand(int node, const std::string& ip, uint16_t port, int type,
                         const std::string& json, uint32_t transaction_id = 0);
    // The message of a recorded datagram.
    static VYNFramework::VYNPMessage Decode(const SnDatagram& datagram);
    // The answer of a node that stored a published value itself: 200, response id 1, the end
    // flag, the value's expiry in seconds, and the node as the stored node.
    static SnAnswer StoredAnswer(uint32_t expires = 60);

    // The value the client last published under `key` (any node), compressed as sent; false
    // when nothing was published under it.
    bool StoredValue(const std::string& key, std::string* value) const;
    // How `node` answers lookups from now on (SuperNodeLookup.cpp).
    void ScriptLookup(int node, SnLookupAnswer answer);
    // The answer of a node without a script: the value stored under the key, then the end.
    static SnLookupAnswer StoredLookup();
    // Waits until the answers of some look-up are held (SnLookupAnswer::hold); false on timeout.
    bool WaitHeld(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Sends every held answer now.
    void ReleaseHeld();

    // ---- Records of other publishers (SuperNodeLookup.cpp) ----
    // Records under `key`, one per owner, as other nodes publish them (a presence server under
    // "UCService", a signalling server under "SignalTraverser" with "udp:127.0.0.1:PORT"). Every
    // look-up answer for the key lists them in its "resource" array in the order first put, each
    // {"key":key,"owner":owner,"value":value}, followed by the value the client published under
    // the key, if any; a key with neither is a miss. Put of an owner already there replaces its
    // value in place. A value that is a JSON object is listed as the item itself, with "key"
    // and "owner" added when missing (a relay's RelayDouble::PublishedItem under
    // "MediaTraverser").
    void Put(const std::string& key, const std::string& owner, const std::string& value);
    // Takes the owner's record under `key` out; false when there was none.
    bool Withdraw(const std::string& key, const std::string& owner);

    // How `node` answers `method` from now on (every method defaults to 200).
    void Script(int node, int method, SnAnswer answer);
    // Whether client responses to the double's requests are acknowledged (default true).
    void SetAcknowledge(bool acknowledge);
    // Whether datagrams are recorded (default true); long runs turn it off.
    void SetRecording(bool recording);
    // Datagrams that begin with `prefix` are wrapped: the prefix is removed on receipt, and
    // added to what the double sends wrapped. Empty: no envelope (the default).
    void SetEnvelope(const std::string& prefix);

    // Sends a request of `method` from `node` to ip:port and returns its transaction id (a new
    // one when `transaction_id` is 0; the same id sends a repeat). `fill` adds attributes.
    uint32_t SendRequest(int node, int method, const std::string& ip, uint16_t port,
                         const std::function<void(VYNFramework::VYNPMessage&)>& fill = {},
                         bool wrapped = false, uint32_t transaction_id = 0);
    // Encodes and sends `message` as it is from `node`.
    void SendMessage(int node, VYNFramework::VYNPMessage& message, const std::string& ip,
                     uint16_t port, bool wrapped = false);

    // ---- Custom messages (SuperNodeRelay.cpp) ----
    // An answer to SendCustomMessage requests with `status` and, when `reply` is not empty, the
    // reply text in the request payload (36), numbered as the request, the requester's name as key.
    static SnAnswer MessageReply(const std::string& reply, int status = 200);
    // Sends a SendCustomMessage request from `node` to ip:port carrying `text`, `key` and
    // `message_id` (36); returns its transaction id (the same id sends a repeat).
    uint32_t SendCustomMessage(int node, const std::string& ip, uint16_t port,
                               const std::string& text, int32_t message_id,
                               const std::string& key = "", uint32_t transaction_id = 0);
    // The first answer that `node` received to its request `transaction_id`, waiting up to
    // `timeout`; false when none came.
    bool CustomResponse(int node, uint32_t transaction_id, VYNFramework::VYNPMessage* response,
                        std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    // From now on `node` relays every new SendCustomMessage request to the client at ip:port (as
    // its own request, with the sender's peer info and payload) and answers the sender with the
    // status and payload of the client's answer. Port 0 stops relaying.
    void Relay(int node, const std::string& ip, uint16_t port);

    std::vector<SnDatagram> Datagrams() const;
    // Datagrams for which `match` holds.
    std::vector<SnDatagram> Select(const std::function<bool(const SnDatagram&)>& match) const;
    // Waits until at least `count` datagrams match; false on timeout.
    bool WaitFor(const std::function<bool(const SnDatagram&)>& match, size_t count = 1,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    void ClearRecord();

private:
    struct Node {
        int fd = -1;
        uint16_t port = 0;
        unsigned char id[kIdLength] = {};
        std::string name;
    };
    struct Pending {
        SnClock::time_point due;
        int node;
        std::string bytes;
        std::string ip;
        uint16_t port;
        bool wrapped;
        bool held = false;  // waits for ReleaseHeld()
    };

    void Run();
    void Receive(int node);
    void OnRequest(int node, const VYNFramework::VYNPMessage& request, const std::string& ip,
                   uint16_t port, bool wrapped);
    void OnResponse(int node, const VYNFramework::VYNPMessage& response, const std::string& ip,
                    uint16_t port, bool wrapped);
    // Builds the answer of `node` to `request` under `answer`.
    void BuildAnswer(int node, const VYNFramework::VYNPMessage& request, const SnAnswer& answer,
                     const std::string& ip, uint16_t port, VYNFramework::VYNPMessage& out) const;
    // Sends now (wrapping when asked) and records; the caller holds no lock.
    void Transmit(int node, const std::string& bytes, const std::string& ip, uint16_t port,
                  bool wrapped);
    void Record(int node, bool inbound, const std::string& ip, uint16_t port, bool wrapped,
                const std::string& bytes);
    void SendDue();
    void Wake();
    // Keeps the values of a PublishObject request; the caller holds the lock.
    void Store(const VYNFramework::VYNPMessage& request);
    // Answers a LookupObject request as scripted (SuperNodeLookup.cpp).
    void AnswerLookup(int node, const VYNFramework::VYNPMessage& request, const std::string& ip,
                      uint16_t port, bool wrapped);
    // The compressed value of one lookup response for `key`.
    std::string LookupValue(const SnLookupResponse& response, const std::string& key,
                            int named) const;
    // Forwards `request` when `node` relays custom messages; false when it does not.
    bool RelayRequest(int node, const VYNFramework::VYNPMessage& request, const std::string& ip,
                      uint16_t port, bool wrapped);
    // Answers the first sender of a relayed request with the client's `response`.
    void RelayResponse(int node, const VYNFramework::VYNPMessage& response);

    Node m_nodes[kNodeCount];
    bool m_ready = false;
    int m_wake_fd = -1;
    std::thread m_thread;
    bool m_stop = false;  // guarded by m_mutex

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::map<std::pair<int, int>, SnAnswer> m_scripts;  // (node, method)
    std::set<std::pair<int, std::string>> m_answered;   // (node, request key)
    std::set<std::string> m_acknowledged;               // response keys
    std::map<std::string, std::string> m_values;        // published values by key text
    std::map<int, SnLookupAnswer> m_lookups;            // node -> how it answers lookups
    // key -> (owner, value) in the order first put
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> m_records;
    std::vector<Pending> m_pending;                     // late answers
    std::vector<SnDatagram> m_record;
    bool m_acknowledge = true;
    bool m_recording = true;
    std::string m_envelope;
    uint32_t m_next_transaction_id = 1;
    std::map<int, int> m_loads;                                          // node -> load
    std::map<std::pair<std::string, uint16_t>, std::string> m_sessions;  // client -> session
    struct Relayed {  // a relayed request and who sent it first
        VYNFramework::VYNPMessage request;
        std::string ip;
        uint16_t port = 0;
        bool wrapped = false;
    };
    std::map<int, std::pair<std::string, uint16_t>> m_relays;  // node -> client it relays to
    std::map<std::pair<int, uint32_t>, Relayed> m_relayed;     // (node, forwarded id) -> sender
};

}  // namespace lumavo::doubles
