/*
 * Derives the node id and the connect session ids by hashing text built from user name, hardware
 * address and UDP port, and holds what joining needs. Both kinds of id go through hash_text, which
 * also records the digest length in Node. Offered peers are filtered into the candidate list, and
 * join results pass through a queue from post_join_result to wait_join_result. Candidates, session
 * and history are each reached under their own lock, and their getters return copies.
 */
#include "node/Peer.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "Globals.h"
#include "comlib/Hash.h"
#include "comlib/HexString.h"
#include "comlib/ScopedLock.h"
#include "node/LevelLog.h"
#include "node/LocalAddresses.h"
#include "protocol/NodeIdLength.h"
#include "src/sys/SystemStat.h"
#include "src/sys/TimeOfDay.h"
#include "transport/Transport.h"

namespace VYNFramework {
namespace {

timeval system_wall_clock() {
    timeval now{};
    vyn_gettimeofday(&now);
    return now;
}

// Whether some address of `peer` is one of `locals` or the bootstrap address.
bool is_excluded(const peerinfo& peer, const std::vector<connect_info>& locals,
                 const char* bootstrap_ip, uint16_t bootstrap_port) {
    for (const connect_info& local : locals) {
        if (list_has_address(peer.addresses, local.ip.c_str(), local.port)) return true;
    }
    return list_has_address(peer.addresses, bootstrap_ip, bootstrap_port);
}

}  // namespace

Peer::Peer() : m_clock(system_wall_clock) {}
Peer::~Peer() = default;

void Peer::init() {
    Node::init();
    const int type = get_node_type();
    // Types 0, 1 and 4 skip this branch, so a client keeps its state and the node id length as
    // they were; NODE_BOOTSTRAP (2) starts at INITIAL and sets the length from its own id length.
    if (type != NODE_CLIENT && type != NODE_PEER && type != 4) {
        m_state = INITIAL;
        set_node_id_length(get_id_length());
    }
}

void Peer::set_state(int state) {
    log(9, "Set state to %s", node_state_name(state));
    m_state = state;
}

std::string Peer::mac_text() {
    return SystemStat::instance()->get_mac_address(0, true);
}

uint16_t Peer::udp_port() {
    SocketImplement* socket = g_transport.get_socket(UDP);
    return socket ? socket->get_local_port() : 0;
}

std::string Peer::hash_text(const std::string& identity, unsigned char* digest,
                            int* digest_length) {
    int32_t length = get_id_length();
    comLib::compute_hash(reinterpret_cast<const unsigned char*>(identity.data()),
                         static_cast<int32_t>(identity.size()), digest, &length,
                         get_hash_algorithm());
    // length went in by pointer, so the value recorded is the one compute_hash leaves behind. Both
    // callers pass a digest buffer of kIdSize bytes.
    set_id_length(length);
    *digest_length = length;
    return comLib::to_hex_string(digest, length);
}

// Name ann, address M and port 5000 hash as ann@M:5000, or as ann@M while there is no UDP socket.
// The id does not follow later changes of these; this must then run again.
int Peer::calc_hashed_id() {
    std::string identity = std::string(get_user_name()) + "@" + mac_text();
    if (g_transport.get_socket(UDP) != nullptr) {
        identity += ':';
        identity += std::to_string(udp_port());
    }
    log(9, "Will calculate hashed id from identify %s", identity.c_str());
    unsigned char digest[kIdSize] = {};
    int length = 0;
    const std::string hex = hash_text(identity, digest, &length);
    log(9, "Get hashed id:%s", hex.c_str());
    set_local_id(digest, length);
    return SUCCESS;
}

std::string Peer::gen_session(const std::string& previous) {
    const std::string mac = mac_text();
    const int port = udp_port();
    timeval now = m_clock();
    for (;;) {
        char identity[512];
        std::snprintf(identity, sizeof identity, "%s@%s:%d:%ld:%ld", get_user_name().c_str(),
                      mac.c_str(), port, static_cast<long>(now.tv_sec),
                      static_cast<long>(now.tv_usec));
        log(9, "Will calculate connect session id from identify %s", masked(identity).c_str());
        unsigned char digest[kIdSize] = {};
        int length = 0;
        std::string session = hash_text(identity, digest, &length);
        log(9, "Get hashed connect session id:%s", masked(session).c_str());
        if (previous.empty() || previous != session) return session;
        // The clock is read once, so a repeat of previous is resolved by changing the text: 100:5
        // becomes 101:5 in the next round, even with a fixed clock.
        now.tv_sec += 1;
    }
}

std::string Peer::get_session() const {
    comLib::ScopedLock lock(m_session_lock);
    return m_session;
}

void Peer::set_session(const std::string& session) {
    comLib::ScopedLock lock(m_session_lock);
    m_session = session;
}

void Peer::add_session_history(const std::string& session) {
    comLib::ScopedLock lock(m_history_lock);
    // Dropping the oldest first keeps the list at ten or fewer. A repeated session is stored again
    // and takes a second place.
    if (m_history.size() >= kSessionHistory) m_history.pop_front();
    m_history.push_back(session);
}

bool Peer::has_session(const std::string& session) const {
    comLib::ScopedLock lock(m_history_lock);
    for (const std::string& known : m_history) {
        if (known == session) return true;
    }
    return false;
}

void Peer::clear_session_history() {
    comLib::ScopedLock lock(m_history_lock);
    m_history.clear();
}

int Peer::set_candidate_sn_list(const std::list<peerinfo>& peers) {
    // Held through the transport call and the filtering, so readers get the old list or the
    // finished new one, not a half-filled one.
    comLib::ScopedLock lock(m_candidate_lock);
    std::vector<connect_info> locals;
    const int result = g_transport.get_local_addresses(locals);
    m_candidates.clear();
    if (result == SUCCESS) {
        for (const peerinfo& peer : peers) {
            if (!is_excluded(peer, locals, get_bootstrap_ip(), get_bootstrap_port())) {
                m_candidates.push_back(peer);
            }
        }
    }
    log(9, "Candidate sn list size:%d", static_cast<int>(m_candidates.size()));
    return result;
}

void Peer::clear_candidate_sn_list() {
    comLib::ScopedLock lock(m_candidate_lock);
    m_candidates.clear();
}

std::list<peerinfo> Peer::get_candidate_sn_list() const {
    comLib::ScopedLock lock(m_candidate_lock);
    return m_candidates;
}

void Peer::post_join_result(const JoinResult& result) {
    m_join_results.push(result);
}

bool Peer::wait_join_result(int timeout_ms, JoinResult* out) {
    JoinResult result;
    const bool got =
        timeout_ms == 0 ? m_join_results.pop_wait(result) : m_join_results.pop(result, timeout_ms);
    // A result leaves the queue even when out is null, so such a call still consumes it.
    if (got && out) *out = result;
    return got;
}

void Peer::clear_join_results() {
    m_join_results.clear();
}

void Peer::set_wall_clock(WallClock clock) {
    // Calling an empty std::function would throw in gen_session, hence the fallback. m_clock has
    // no lock, so set it while no other thread is generating a session.
    m_clock = clock ? std::move(clock) : WallClock(system_wall_clock);
}

}  // namespace VYNFramework
