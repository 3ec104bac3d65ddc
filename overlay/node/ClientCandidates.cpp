// The client's candidate super nodes: insertion, removal, the peer to talk through, the
// preferred address of a peer, and the answers that fill the list.
#include <cstring>
#include <vector>

#include "Globals.h"
#include "comlib/ScopedLock.h"
#include "node/Client.h"
#include "node/LocalAddresses.h"
#include "node/ServiceHooks.h"
#include "protocol/VYNPMessage.h"
#include "transport/Transport.h"

namespace VYNFramework {
namespace {

// Bounds the reported count by the array's capacity, so loops over entries never index past it; a
// count of kMaxEntries + 2 yields kMaxEntries.
int address_count(const addresslist& list) {
    return list.count < addresslist::kMaxEntries ? list.count : addresslist::kMaxEntries;
}

// The first address of `a` that `b` also has, or null.
const address_entry* common_address(const addresslist& a, const addresslist& b) {
    // The result points into `a`, not `b`. Callers pass the stored entry's list as `a`, so the
    // pointer stays good only while that entry exists, in practice while the candidate mutex is
    // held.
    for (int i = 0; i < address_count(a); ++i) {
        if (list_has_address(b, a.entries[i].ip, a.entries[i].port)) return &a.entries[i];
    }
    return nullptr;
}

// When the transport cannot list its addresses the answer is "not local", so add_candidate and
// add_candidate_sn then accept the peer instead of refusing it.
bool has_local_address(const addresslist& list) {
    std::vector<connect_info> locals;
    if (g_transport.get_local_addresses(locals) != SUCCESS) return false;
    for (const connect_info& local : locals) {
        if (list_has_address(list, local.ip.c_str(), local.port)) return true;
    }
    return false;
}

const char* yes_no(bool value) {
    return value ? "true" : "false";
}

// A peer without addresses yields an empty text, which keeps the "%s" log lines valid. The pointer
// belongs to `peer` and must not outlive it.
const char* first_ip(const peerinfo& peer) {
    return peer.addresses.count > 0 ? peer.addresses.entries[0].ip : "";
}

int first_port(const peerinfo& peer) {
    return peer.addresses.count > 0 ? peer.addresses.entries[0].port : 0;
}

}  // namespace

bool Client::same_address(const peerinfo& a, const peerinfo& b) {
    return common_address(a.addresses, b.addresses) != nullptr;
}

bool Client::is_local_peer(const peerinfo& peer) {
    return has_local_address(peer.addresses);
}

bool Client::is_local_address(const char* ip, uint16_t port) {
    // Must come first, since comparing a std::string with a null pointer below is undefined.
    if (ip == nullptr) return false;
    std::vector<connect_info> locals;
    if (g_transport.get_local_addresses(locals) != SUCCESS) return false;
    for (const connect_info& local : locals) {
        // IP and port must both match: another port on the same host is a different node.
        if (local.ip == ip && local.port == port) return true;
    }
    return false;
}

bool Client::is_super_node_address(const char* ip, uint16_t port) {
    if (ip == nullptr) return false;
    comLib::ScopedLock lock(m_cp_lock);
    for (const Internalpeerinfo& entry : m_cps) {
        // Any address of a connected entry counts, not just the preferred one. An entry marked
        // disconnected stops matching at once, although it stays in the list.
        if (entry.connected && list_has_address(entry.info.addresses, ip, port)) return true;
    }
    return false;
}

// Position matters: get_cp takes the earliest connected entry when no connected access peer
// exists, and delete_cp promotes the front one. An entry put at the front is therefore preferred.
void Client::insert_candidate(const Internalpeerinfo& entry, bool at_front) {
    if (at_front) {
        m_cps.push_front(entry);
    } else {
        m_cps.push_back(entry);
    }
}

// Two peers are the same when they share one ip and port. A match changes only the flags and
// perhaps the deadline of the stored entry; its address list and position stay, and `at_front`
// matters only for a new peer. Example: with A (access) and B listed, adding B with connected and
// access true strips A of access and gives it to B.
int Client::add_candidate(const peerinfo& peer, bool at_front, bool connected, bool access) {
    if (is_local_peer(peer)) {
        log(3, "Got a candidate with the same address with local,should be error");
        return SHOULD_NOT_BE_HERE;
    }
    comLib::ScopedLock lock(m_cp_lock);
    Internalpeerinfo added;
    added.info = peer;
    // Drawn under the mutex because it uses the shared random source, and before the loop because
    // a matching entry takes over the same deadline.
    next_keepalive(added.keepalive_deadline);
    bool matched = false;
    for (Internalpeerinfo& entry : m_cps) {
        const address_entry* same = common_address(entry.info.addresses, peer.addresses);
        if (same == nullptr) {
            // Access is exclusive: granting it to this peer withdraws it from each entry that does
            // not match.
            if (access) entry.access = false;
            continue;
        }
        matched = true;
        if (connected) {
            // Only a connect re-arms the keep-alive; marking an entry disconnected leaves its old
            // deadline.
            entry.keepalive_deadline = added.keepalive_deadline;
            log(9, "Set cp %s:%d connect", same->ip, same->port);
        } else {
            log(9, "Set cp %s:%d disconnect", same->ip, same->port);
        }
        entry.connected = connected;
        log(9, access ? "Set cp %s:%d access" : "Set cp %s:%d non-access", same->ip, same->port);
        entry.access = access;
    }
    if (matched) return SUCCESS;
    added.connected = connected;
    added.access = access;
    log(9, "Add sn(%s:%s:%d) to candidate peer list,connect:%s,access:%s,isStun:%s", peer.name.text,
        first_ip(peer), first_port(peer), yes_no(connected), yes_no(access), yes_no(added.stun));
    insert_candidate(added, at_front);
    return SUCCESS;
}

// Differs from add_candidate in three ways: a peer without addresses is refused, only the first
// matching entry is updated, and the access flag is left alone, a new entry starting without it.
int Client::add_candidate_sn(const peerinfo& peer, bool at_front, bool connected, bool stun) {
    if (is_local_peer(peer)) {
        log(3, "Got a candidate sn with the same address with local,should be error");
        return SHOULD_NOT_BE_HERE;
    }
    if (!peer.addresses.present || peer.addresses.count == 0) {
        log(3, "Got a candidate sn with invalid address number %d", peer.addresses.count);
        return NO_DATA;
    }
    for (int i = 0; i < address_count(peer.addresses); ++i) {
        const address_entry& a = peer.addresses.entries[i];
        log(9, "Candidate sn %dth address %d:%d:%s:%d", i, a.kind, a.transport, a.ip, a.port);
    }
    // Carries the loss of the relay server out of the locked block, since the application must not
    // be called with the candidate mutex held.
    bool stun_lost = false;
    {
        comLib::ScopedLock lock(m_cp_lock);
        Internalpeerinfo added;
        added.info = peer;
        next_keepalive(added.keepalive_deadline);
        bool matched = false;
        for (Internalpeerinfo& entry : m_cps) {
            const address_entry* same = common_address(entry.info.addresses, peer.addresses);
            if (same == nullptr) continue;
            matched = true;
            if (connected) {
                entry.keepalive_deadline = added.keepalive_deadline;
                entry.connected = true;
                log(9, "Set cp %s:%d connect", same->ip, same->port);
            } else {
                entry.connected = false;
                log(9, "Set cp %s:%d disconnect", same->ip, same->port);
                if (entry.stun) {
                    log(3, "Stun server %s:%d disconnect,should switch...", same->ip, same->port);
                    entry.stun = false;
                    // Set only when the entry really was the relay server, so repeated disconnects
                    // of the same entry report the loss once.
                    stun_lost = true;
                }
            }
            if (stun) {
                log(9, "Set cp %s:%d stun server", same->ip, same->port);
                entry.stun = true;
            }
            break;
        }
        if (!matched) {
            added.connected = connected;
            added.stun = stun;
            log(9, "Add sn(%s:%d) to candidate peer list,connect:%s,access:%s,stun:%s",
                first_ip(peer), first_port(peer), yes_no(connected), yes_no(false), yes_no(stun));
            insert_candidate(added, at_front);
        }
    }
    // Runs after the mutex is released: OnError is application code that may call back into the
    // node or block.
    if (stun_lost) {
        report_error(STUN_DISCONNECT);
        if (ServiceHooks* hooks = ServiceHooks::instance()) hooks->erase_sip_resource();
    }
    return SUCCESS;
}

// `transport` serves only the log line; the entry is found by ip and port. An unknown address
// changes nothing. Removing the last entry starts a new bootstrap while the reboot count is 0 or 1
// and gives up from 2 on; removing an access peer from a longer list hands access to the new front
// entry.
int Client::delete_cp(const char* ip, uint16_t port, int transport) {
    if (ip == nullptr) return SUCCESS;
    // give_up calls the application, so the decision is taken under the mutex and carried out
    // after it.
    bool giving_up = false;
    {
        comLib::ScopedLock lock(m_cp_lock);
        bool removed = false;
        bool was_access = false;
        for (auto it = m_cps.begin(); it != m_cps.end(); ++it) {
            if (!list_has_address(it->info.addresses, ip, port)) continue;
            was_access = it->access;
            m_cps.erase(it);
            removed = true;
            log(9, "Delete cp %s:%s:%d", transport_name(transport), ip, port);
            break;
        }
        // Only a removal empties the list: a late time-out after a leave starts nothing.
        if (removed && m_cps.empty()) {
            store_state(PDISCONNECTED);
            log(9, "Current reboot time:%d", get_reboot_count());
            if (get_reboot_count() > 1) {
                giving_up = true;
            } else {
                // Raised before the bootstrap starts, because on_bootstrap_response reads the flag
                // to decide how a failure is reported.
                set_reboot_flag(1);
                set_authenticated(false);  // before the bootstrap, whose guard reads it
                start_bootstrap(get_bootstrap_ip(), get_bootstrap_port());
                set_reboot_count(get_reboot_count() + 1);
            }
        } else if (removed && was_access) {
            // The list cannot be empty here, as the branch above took that case. The promoted
            // entry need not be connected; get_cp ignores its access flag until it is.
            Internalpeerinfo& first = m_cps.front();
            first.access = true;
            std::string first_ip_text;
            uint16_t first_port_number = 0;
            // Leaves the empty text and port 0 in place when the entry has no usable address, so
            // the log line still prints.
            preferred_address(first.info, &first_ip_text, &first_port_number);
            log(9, "Promote %s:%s:%d to be access", first.info.name.text, first_ip_text.c_str(),
                first_port_number);
        }
    }
    if (giving_up) give_up();
    return SUCCESS;
}

// Example: with A not connected, B connected, and C connected with access, the answer is C;
// without C's access flag it is B. If none is connected it is A, or NO_SN with `no_fallback`.
// `out` is written only on SUCCESS.
int Client::get_cp(bool no_fallback, peerinfo& out) {
    comLib::ScopedLock lock(m_cp_lock);
    if (m_cps.empty()) return NO_SN;
    // Points into the list, which is sound because the mutex is held until the entry has been
    // copied to `out`.
    const Internalpeerinfo* first_connected = nullptr;
    int index = 0;
    for (const Internalpeerinfo& entry : m_cps) {
        log(9, "The %dth peer %s:%d connected:%s,access:%s", index++, first_ip(entry.info),
            first_port(entry.info), yes_no(entry.connected), yes_no(entry.access));
        // Checked before the access flag, so an access peer that lost its connection is passed
        // over.
        if (!entry.connected) continue;
        if (first_connected == nullptr) {
            first_connected = &entry;
            log(9, "Find first connected peer %s:%d", first_ip(entry.info), first_port(entry.info));
        }
        if (entry.access) {
            log(9, "Find a access peer %s:%d", first_ip(entry.info), first_port(entry.info));
            out = entry.info;
            return SUCCESS;
        }
    }
    if (first_connected != nullptr) {
        log(9, "Get first connected peer as cp %s:%d", first_ip(first_connected->info),
            first_port(first_connected->info));
        out = first_connected->info;
        return SUCCESS;
    }
    if (no_fallback) {
        log(1, "Can't find a peer");
        return NO_SN;
    }
    const Internalpeerinfo& first = m_cps.front();
    log(9, "Get first peer as cp %s:%d", first_ip(first.info), first_port(first.info));
    out = first.info;
    return SUCCESS;
}

int Client::cp_count() {
    comLib::ScopedLock lock(m_cp_lock);
    return static_cast<int>(m_cps.size());
}

std::list<Internalpeerinfo> Client::candidates() {
    comLib::ScopedLock lock(m_cp_lock);
    return m_cps;
}

// Reports the first entry sharing an address with `peer`. Either output may be null, and both keep
// their old values when nothing matches, so callers initialise them.
bool Client::find_candidate(const peerinfo& peer, bool* connected, bool* access) {
    comLib::ScopedLock lock(m_cp_lock);
    for (const Internalpeerinfo& entry : m_cps) {
        if (!same_address(entry.info, peer)) continue;
        if (connected) *connected = entry.connected;
        if (access) *access = entry.access;
        return true;
    }
    return false;
}

int Client::clear_cp_list() {
    {
        // Held for this block alone: the lock order forbids taking Peer's super-node lock after
        // this mutex, so Peer's list is cleared once it is released.
        comLib::ScopedLock lock(m_cp_lock);
        m_cps.clear();
    }
    clear_candidate_sn_list();
    return SUCCESS;
}

void Client::fill_cp_from_candidates() {
    // Peer's lock comes first, as the lock order requires. Holding the candidate mutex from the
    // clear to the last insertion keeps other threads from seeing a half-filled list;
    // add_candidate takes it again, which works because it is re-entrant.
    comLib::ScopedLock candidates_lock(get_candidate_sn_lock());
    comLib::ScopedLock lock(m_cp_lock);
    m_cps.clear();
    for (const peerinfo& peer : get_candidate_sn_list()) {
        // Counts entries in the list, not peers visited, so a refused local peer uses up no place.
        // With seven distinct peers of which the second is local, the first, third, fourth, fifth
        // and sixth are taken.
        if (m_cps.size() >= static_cast<size_t>(kFillLimit)) break;
        add_candidate(peer, false, false, false);
    }
}

// A relay ends the search, while each svrreflex replaces the one before. For kinds other,
// svrreflex, svrreflex the result is 2; with a relay at 1 it is 1; with neither kind it is 0.
int Client::choose_address(const addresslist& addresses) {
    int chosen = 0;
    for (int i = 0; i < address_count(addresses); ++i) {
        const address_entry& a = addresses.entries[i];
        log(9, "Parsing the %dth address,%d:%d:%s:%d", i, a.kind, a.transport, a.ip, a.port);
        if (a.kind == RELAY) return i;
        if (a.kind == SVRREFLEX) chosen = i;
    }
    return chosen;
}

int Client::get_prefer_address(const addresslist& addresses, int* index) {
    log(9, "get_prefer_address enter");
    int result = SUCCESS;
    if (!addresses.present) {
        log(1, "Address info isPresent failed");
        result = INVALID_PARAM;
    } else if (addresses.count == 0) {
        log(1, "Invalid address info num:%d", addresses.count);
        result = INVALID_PARAM;
    } else {
        const int chosen = choose_address(addresses);
        log(9, "Select the %dth address", chosen);
        // Written on success only; on INVALID_PARAM the caller's index is unchanged.
        if (index) *index = chosen;
    }
    log(9, "get_prefer_address return %s", result_name(result));
    return result;
}

bool Client::preferred_address(const peerinfo& peer, std::string* ip, uint16_t* port) {
    int index = 0;
    // On failure both outputs stay untouched, which delete_cp relies on for its log. On success
    // the index is within the array, because choose_address looks only at bounded entries.
    if (get_prefer_address(peer.addresses, &index) != SUCCESS) return false;
    *ip = peer.addresses.entries[index].ip;
    *port = peer.addresses.entries[index].port;
    return true;
}

int Client::probe_all_sn() {
    log(9, "probe_all_sn() enter");
    int result = SUCCESS;
    if (get_state() != PCONNECTED) {
        result = INVALID_STATE;
    } else {
        comLib::ScopedLock lock(m_cp_lock);
        // Disconnected entries are probed too. The mutex stays held while the keep-alives start,
        // so the list cannot change under the loop.
        for (const Internalpeerinfo& entry : m_cps) {
            log(9, "Probing %s %s:%d", entry.info.name.text, first_ip(entry.info),
                first_port(entry.info));
            std::string ip;
            uint16_t port = 0;
            // An entry without a usable address is skipped, and the returned result does not tell
            // whether a keep-alive could start.
            if (preferred_address(entry.info, &ip, &port)) start_keep_alive(ip, port, false);
        }
    }
    log(9, "probe_all_sn() return %s", result_name(result));
    return result;
}

// The order matters: the answer's peers are stored, the candidate list is rebuilt from them, the
// old login is dropped, and only then does joining begin.
int Client::on_bootstrap_response(VYNPMessage* response) {
    if (response == nullptr) return INVALID_PARAM;
    set_candidate_sn_list(response->extra_peers);
    fill_cp_from_candidates();
    set_authenticated(false);
    // Read once: a join started meanwhile clears the flag, and must not get this reboot's result.
    const bool reboot = is_reboot_flag();
    int result = SUCCESS;
    {
        // Held across the emptiness test and the choice, so that no time-out in another thread can
        // empty the list between them.
        comLib::ScopedLock lock(m_cp_lock);
        if (!m_cps.empty()) {
            result = choose_best_and_join();
        } else {
            log(1, "No peer exist");
            result = NO_SN;
        }
    }
    // Called outside the mutex because it reaches the application. After a reboot the application
    // learns of the failure through OnError; otherwise a join result carrying the bootstrap's
    // transaction id tells it.
    if (result == NO_SN && reboot) give_up();
    if (result != SUCCESS && !reboot) {
        post_join_result(JoinResult{response->transaction_id, INVALID_STATE, {}});
    }
    return result;
}

int Client::on_exchange_table(VYNPMessage* response) {
    if (response == nullptr) return SUCCESS;
    for (const peerinfo& peer : response->attr8.peers) {
        bool connected = false;
        // Another node's table must not revive a super node that this node has itself marked
        // disconnected, so such a peer is skipped.
        if (find_candidate(peer, &connected, nullptr) && !connected) {
            log(9, "Peer %s:%d has already expired,will not insert to cp list", first_ip(peer),
                first_port(peer));
            continue;
        }
        add_candidate(peer, false, true, false);
    }
    return SUCCESS;
}

int Client::add_source_sn(VYNPMessage* message) {
    if (message == nullptr || !message->attr8.present || message->attr8.peers.empty()) {
        return SUCCESS;
    }
    log(9, "Source sn size:%d", static_cast<int>(message->attr8.peers.size()));
    for (const peerinfo& peer : message->attr8.peers) {
        bool connected = false;
        bool access = false;
        if (!find_candidate(peer, &connected, &access)) {
            // An unknown source joins the back of the list as connected but without access.
            add_candidate(peer, false, true, false);
        } else if (connected) {
            // Despite the wording of the log line, an entry already connected is left as it is:
            // neither its flags nor its deadline change.
            log(9, "Peer %s:%d current connect state %s,access state %s,will touch it",
                first_ip(peer), first_port(peer), yes_no(connected), yes_no(access));
        } else {
            log(9, "Peer %s:%d has already expired,will not insert to cp list", first_ip(peer),
                first_port(peer));
        }
    }
    return SUCCESS;
}

// Must be called without the candidate mutex, since it runs the application's OnError. That
// callback comes first, so it still sees the state from before INITIAL. Without service hooks the
// state and the authenticated flag are reset all the same.
void Client::give_up() {
    report_error(NO_SN);
    ServiceHooks* hooks = ServiceHooks::instance();
    if (hooks) hooks->clear_publish_table();
    store_state(INITIAL);
    set_authenticated(false);
    if (hooks) hooks->uninit_presence();
}

void Client::report_error(int code) {
    IDHTApplication* application = get_application();
    if (application == nullptr) return;
    const char* name = result_name(code);
    log(9, "Will report app err:%s", name);
    // Required by the OnError signature; what the application stores here has no effect.
    bool processed = false;
    application->OnError(code, name, static_cast<int>(std::strlen(name)), nullptr, &processed);
}

}  // namespace VYNFramework
