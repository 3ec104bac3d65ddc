// Custom messages through the super-node double: scripted replies, messages to a client and the
// relay that lets two clients reach each other.
#include <algorithm>
#include <cstring>

#include "protocol/Method.h"
#include "testing/supernode/SuperNodeDouble.h"

namespace lumavo::doubles {

using VYNFramework::type36_attr;
using VYNFramework::VYNPMessage;

namespace {

// Copies `text` (cut to `limit` characters) into a payload text of attribute 36.
template <size_t N>
uint32_t put_text(char (&field)[N], const std::string& text, size_t limit) {
    // The smallest limit wins and one byte is kept for the terminator: 30 characters with a limit
    // of 20 in a 16-byte field give 15. The returned length leaves the terminator out.
    const size_t length = std::min({text.size(), limit, N - 1});
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
    return static_cast<uint32_t>(length);
}

}  // namespace

// Makes an answer that carries `reply` as its payload. An empty reply gives the status alone, with
// no payload attribute.
SnAnswer SuperNodeDouble::MessageReply(const std::string& reply, int status) {
    SnAnswer answer;
    answer.status = status;
    if (reply.empty()) return answer;
    // The reply is captured by value because the function outlives this call. The payload repeats
    // the request's number and returns the sender's name as second text, or an empty one when the
    // request has no name.
    answer.fill = [reply](const VYNPMessage& request, VYNPMessage& out) {
        type36_attr& payload = out.attr36;
        payload.number = request.attr36.number;
        payload.len1 = put_text(payload.text1, reply, type36_attr::kMaxText1);
        const std::string name(request.peer_info.name.text,
                               request.peer_info.name.present
                                   ? static_cast<size_t>(request.peer_info.name.length)
                                   : 0);
        payload.len2 = put_text(payload.text2, name, type36_attr::kMaxText2);
        payload.present = true;
    };
    return answer;
}

uint32_t SuperNodeDouble::SendCustomMessage(int node, const std::string& ip, uint16_t port,
                                            const std::string& text, int32_t message_id,
                                            const std::string& key, uint32_t transaction_id) {
    return SendRequest(
        node, VYNFramework::METHOD_SEND_CUSTOM_MESSAGE, ip, port,
        [&](VYNPMessage& request) {
            type36_attr& payload = request.attr36;
            // The signed id is carried as unsigned, so -1 becomes 4294967295.
            payload.number = static_cast<uint32_t>(message_id);
            payload.len1 = put_text(payload.text1, text, type36_attr::kMaxText1);
            payload.len2 = put_text(payload.text2, key, type36_attr::kMaxText2);
            payload.present = true;
        },
        false, transaction_id);
}

// Waits for the client's answer to a custom message, matched by node, method and transaction id,
// and decodes the first one found. Pass null as `response` to learn only whether it came.
bool SuperNodeDouble::CustomResponse(int node, uint32_t transaction_id, VYNPMessage* response,
                                     std::chrono::milliseconds timeout) const {
    const auto match = [=](const SnDatagram& d) {
        return d.inbound && d.node == node && d.is_response() &&
               d.method == VYNFramework::METHOD_SEND_CUSTOM_MESSAGE &&
               d.transaction_id == transaction_id;
    };
    if (!WaitFor(match, 1, timeout)) return false;
    const std::vector<SnDatagram> found = Select(match);
    if (found.empty()) return false;
    if (response != nullptr) *response = Decode(found.front());
    return true;
}

// Sets the client that custom messages arriving at `node` are passed to, replacing an earlier one.
// Port 0 ends the relay; requests already forwarded stay in m_relayed and can still be answered.
void SuperNodeDouble::Relay(int node, const std::string& ip, uint16_t port) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (port == 0) {
        m_relays.erase(node);
    } else {
        m_relays[node] = {ip, port};
    }
}

// Passes a custom message on to the node's relay client. False means that nothing was forwarded;
// true means that it went out, and that the sender gets its answer later through RelayResponse.
bool SuperNodeDouble::RelayRequest(int node, const VYNPMessage& request, const std::string& ip,
                                   uint16_t port, bool wrapped) {
    if (request.method != VYNFramework::METHOD_SEND_CUSTOM_MESSAGE) return false;
    std::pair<std::string, uint16_t> client;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_relays.find(node);
        if (it == m_relays.end()) return false;
        client = it->second;
    }
    const VYNFramework::peerinfo sender = request.peer_info;
    const type36_attr payload = request.attr36;
    uint32_t forwarded = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The forwarded copy gets an id of the double's own. If a request with id 7 goes out as
        // 1001, the client's response carries 1001, and the entry under {node, 1001} leads back to
        // request 7 and its sender's address. It is stored before sending, since the response may
        // arrive right after.
        forwarded = m_next_transaction_id++;
        Relayed& relayed = m_relayed[{node, forwarded}];
        relayed.request = request;
        relayed.ip = ip;
        relayed.port = port;
        relayed.wrapped = wrapped;
    }
    SendRequest(
        node, VYNFramework::METHOD_SEND_CUSTOM_MESSAGE, client.first, client.second,
        [&](VYNPMessage& out) {
            // The receiving client sees the original sender as the peer, not the node in between.
            out.peer_info = sender;
            out.attr36 = payload;
        },
        false, forwarded);
    return true;
}

// Takes a client's response back to whoever sent the original request, with the client's status
// and payload.
void SuperNodeDouble::RelayResponse(int node, const VYNPMessage& response) {
    if (response.method != VYNFramework::METHOD_SEND_CUSTOM_MESSAGE) return;
    Relayed relayed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_relayed.find({node, response.transaction_id});
        if (it == m_relayed.end()) return;  // not relayed, or already passed back
        relayed = std::move(it->second);
        // Removing the entry lets each forwarded request be answered once; a repeated response
        // finds nothing and is dropped.
        m_relayed.erase(it);
    }
    SnAnswer answer;
    answer.status = response.status;
    VYNPMessage out;
    // Built from the stored request and not from the forwarded copy, so that it answers what the
    // sender asked. The payload is set afterwards.
    BuildAnswer(node, relayed.request, answer, relayed.ip, relayed.port, out);
    out.attr36 = response.attr36;
    SendMessage(node, out, relayed.ip, relayed.port, relayed.wrapped);
}

}  // namespace lumavo::doubles
