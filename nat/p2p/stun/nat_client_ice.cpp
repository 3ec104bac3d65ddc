/*
 * Connects a client to its ICE session: it registers candidates, starts the checks, moves packets
 * and reports the chosen path. The host candidate goes in before the server reflexive one, as it
 * sets the base address both use, and remote candidates must be in place before
 * client_start_check. After that, repeated calls of client_ice_pass drive the timers and feed
 * received datagrams to the session. Completion calls the client's callback once and sets
 * ice_quit.
 */
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "nat/p2p/pjnath/ice_session.h"
#include "nat/p2p/pjnath/stun_session.h"
#include "nat/p2p/stun/nat_client.h"
#include "nat/p2p/stun/pellam_clock.h"
#include "pj/log.h"
#include "pj/os.h"
#include "pj/status.h"
#include "pj/timer.h"

namespace {

constexpr const char* kIceSender = "pjnath_client";
constexpr pj_uint32_t kIceLocalPref = 65535;
constexpr unsigned kIceWaitMsec = 50;

std::string addr_text(const sockaddr_in& a) {
    char text[INET_ADDRSTRLEN] = "0.0.0.0";
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return text;
}

void client_on_ice_complete(ice_sess* ice, pj_status_t status) {
    auto* client = static_cast<nat_client*>(ice->user_data);
    // The exchange lets only the first completion through, even if two threads arrive together. It
    // comes last in the test, so a client that is already quitting does not use up its one report.
    if (client == nullptr || client->ice_quit.load() || client->ice_reported.exchange(true)) return;
    PJ_LOG(3, kIceSender, "ICE complete!status :%d", status);
    std::string ip;
    uint16_t port = 0;
    int type = ICE_CAND_TYPE_RELAYED;
    // Success needs a good status and at least one valid pair, and the first pair's remote
    // candidate is then reported. In any other case the peer's relay address is reported with the
    // relay type, so the callback gets an address either way.
    if (ice->valid_list.count > 0 && status == PJ_SUCCESS) {
        const ice_sess_check& pair = ice->valid_list.checks[0];
        PJ_LOG(2, kIceSender, "ICE check result %s:%d-->%s:%d state : %d nominated :%d",
               addr_text(pair.lcand->addr).c_str(), ntohs(pair.lcand->addr.sin_port),
               addr_text(pair.rcand->addr).c_str(), ntohs(pair.rcand->addr.sin_port), pair.state,
               pair.nominated);
        ip = addr_text(pair.rcand->addr);
        port = ntohs(pair.rcand->addr.sin_port);
        type = pair.rcand->type;
    } else {
        ip = addr_text(client->peer_relay);
        port = ntohs(client->peer_relay.sin_port);
        PJ_LOG(3, kIceSender, "ICE check using relay %s:%d %s", ip.c_str(), port, "relay");
    }
    if (client->ice_cb != nullptr) {
        PJ_LOG(3, kIceSender, "ICE before check callback %s:%d %s", ip.c_str(), port,
               client_cand_type_name(type));
        client->ice_cb(ip.c_str(), port, client_cand_type_name(type), client->ice_cb_user, type);
        PJ_LOG(3, kIceSender, "ICE check callback %s:%d %s", ip.c_str(), port,
               client_cand_type_name(type));
    }
    client->ice_quit.store(true);  // the worker ends after this pass
}

// Counterpart of the STUN session's send handler: without a socket the packet stays in pkt_buf and
// counts as sent.
pj_status_t client_on_ice_tx_pkt(ice_sess* ice, unsigned, const void* pkt, pj_size_t size,
                                 const void* dst, unsigned dst_len) {
    auto* client = static_cast<nat_client*>(ice->user_data);
    if (client == nullptr) return PJ_SUCCESS;
    const int sock = client->sock.load();
    if (sock < 0) {
        client->pkt_len = static_cast<unsigned>(size < NAT_CLIENT_PKT_SIZE ? size : NAT_CLIENT_PKT_SIZE);
        std::memcpy(client->pkt_buf, pkt, client->pkt_len);
        return PJ_SUCCESS;
    }
    pj_ssize_t len = static_cast<pj_ssize_t>(size);
    pj_status_t status = pj_sock_sendto(sock, pkt, &len, 0, dst, static_cast<int>(dst_len));
    if (status != PJ_SUCCESS) PJ_LOG(3, kIceSender, "Error sending packet :%d", status);
    return status;
}

// The foundation is computed from base_addr and not from the candidate's own address, so base_addr
// has to be set before this runs.
pj_status_t add_local_cand(nat_client* client, int type, const sockaddr_in* addr) {
    char foundation[32];
    ice_calc_foundation(foundation, sizeof foundation, type, &client->base_addr);
    return ice_sess_add_cand(client->ice, 1, type, kIceLocalPref, foundation, addr,
                             &client->base_addr, nullptr, sizeof *addr, nullptr);
}

}  // namespace

// These names are passed to ice_cb as they stand, so a changed spelling reaches its receivers.
// Peer reflexive candidates share the server reflexive name.
const char* client_cand_type_name(int type) {
    switch (type) {
        case ICE_CAND_TYPE_HOST:
            return "host";
        case ICE_CAND_TYPE_SRFLX:
        case ICE_CAND_TYPE_PRFLX:
            return "srflex";
        case ICE_CAND_TYPE_RELAYED:
            return "relay";
        default:
            return "unknow";
    }
}

pj_status_t client_create_ice(nat_client* client) {
    client->ice_quit.store(false);
    ice_sess_cb cb{&client_on_ice_complete, &client_on_ice_tx_pkt};
    pj_status_t status = ice_sess_create(
        &client->stun_cfg, nullptr, client->controlling ? ICE_ROLE_CONTROLLING : ICE_ROLE_CONTROLLED,
        1, &cb, nullptr, nullptr, &client->ice);
    if (status != PJ_SUCCESS) return status;
    // Set only after creation, which is why the two callbacks test user_data for null.
    client->ice->user_data = client;
    client->ice_rcand_cnt = 0;
    return PJ_SUCCESS;
}

void client_ice_destroy(nat_client* client) {
    if (client->ice == nullptr) return;
    PJ_LOG(3, kIceSender, "ICE session :%s destroyed!", client->ice->obj_name);
    ice_sess_destroy(client->ice);
    // Clearing the pointer makes a second call harmless and lets the candidate and check functions
    // refuse with PJ_EINVALIDOP.
    client->ice = nullptr;
}

pj_status_t client_add_host_cand(nat_client* client, const sockaddr_in* addr) {
    if (client->ice == nullptr) return PJ_EINVALIDOP;
    client->base_addr = *addr;
    return add_local_cand(client, ICE_CAND_TYPE_HOST, addr);
}

pj_status_t client_add_srflx_cand(nat_client* client, const sockaddr_in* addr) {
    if (client->ice == nullptr) return PJ_EINVALIDOP;
    return add_local_cand(client, ICE_CAND_TYPE_SRFLX, addr);
}

pj_status_t client_init_remote_cand(nat_client* client, int type, const sockaddr_in* addr) {
    // Tested before the count goes up, so the index stays within the three entries of ice_rcand.
    if (client->ice_rcand_cnt >= 3) return PJ_ETOOMANY;
    ice_sess_cand& c = client->ice_rcand[client->ice_rcand_cnt++];
    std::memset(&c, 0, sizeof c);
    c.comp_id = 1;
    c.type = type;
    ice_calc_foundation(c.foundation, sizeof c.foundation, type, addr);
    const pj_uint32_t pref = type == ICE_CAND_TYPE_HOST ? 126 : 100;
    // The type preference fills the top byte, so a host candidate outranks the others whatever the
    // lower bits hold: 126 gives 2130706430 and 100 gives 1694498814.
    c.prio = (pref << 24) + (65535u << 8) + 254;
    c.addr = *addr;
    return PJ_SUCCESS;
}

pj_status_t client_start_check(nat_client* client, unsigned timeout_msec, int user_data) {
    if (client->ice == nullptr) return PJ_EINVALIDOP;
    // The timeout and the callback's user value are set before the checks start, because
    // completion may follow at any time after that.
    client->ice->timeout_msec = timeout_msec;
    client->ice_cb_user = user_data;
    pj_status_t status = ice_sess_create_check_list(client->ice, "", "", client->ice_rcand_cnt,
                                                    client->ice_rcand);
    if (status == PJ_SUCCESS) status = ice_sess_start_check(client->ice);
    return status;
}

void client_ice_pass(nat_client* client, int wake_fd) {
    pj_time_val next{};
    // The poll runs the due timers and sets next to the delay until the following one. With 20 ms
    // left the wait below is 20 ms, and with 400 ms left it is capped at 50.
    pj_timer_heap_poll(client->timer_heap, &next);
    const long due = pj_time_val_msec(next);
    const unsigned wait = due < static_cast<long>(kIceWaitMsec) ? static_cast<unsigned>(due)
                                                                : kIceWaitMsec;
    const int sock = client->sock.load();
    pollfd fds[2] = {{sock, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    if (sock < 0 || ::poll(fds, wake_fd >= 0 ? 2 : 1, pellam::clock().wait_ms(wait)) <= 0) return;
    if (wake_fd >= 0 && (fds[1].revents & POLLIN)) {
        // Reading the counter makes wake_fd unreadable again. Left unread, it would end the wait
        // of every later pass at once.
        uint64_t counter;
        (void)!::read(wake_fd, &counter, sizeof counter);
    }
    if (!(fds[0].revents & POLLIN)) return;
    sockaddr_in from{};
    socklen_t from_len = sizeof from;
    // MSG_DONTWAIT keeps the pass from blocking if the datagram that poll announced is no longer
    // there.
    const ssize_t n = ::recvfrom(sock, client->pkt_buf, sizeof client->pkt_buf, MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &from_len);
    if (n <= 0) return;
    client->pkt_len = static_cast<unsigned>(n);
    client->ice_src = from;
    const pj_size_t len = static_cast<pj_size_t>(n);
    if (!client_is_stun(client->pkt_buf, len)) return;
    // Held across both branches, so the session cannot change while it handles the datagram.
    pj_mutex_lock(client->ice->mutex);
    // Byte 17 lies in the transaction ID of the 20-byte STUN header, and its lowest bit picks the
    // receiver: 0x03 goes to the component's STUN session, 0x02 to the ICE session as component 1.
    if (client->pkt_buf[17] & 0x01)
        stun_session_on_rx_pkt(client->ice->comp[0].stun_sess, client->pkt_buf, len,
                               STUN_IS_DATAGRAM | STUN_NO_AUTHENTICATE, nullptr, &from, from_len,
                               nullptr);
    else
        ice_sess_on_rx_pkt(client->ice, 1, client->pkt_buf, len, &from, from_len);
    pj_mutex_unlock(client->ice->mutex);
}
