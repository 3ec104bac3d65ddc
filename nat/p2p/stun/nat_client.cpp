/*
 * Runs a STUN client against one server and keeps what it learns in the nat_client record.
 * client_create comes first, because it makes the session that the sending and receiving code
 * depends on. Outgoing messages pass through the session to the send handler, which writes them to
 * the client's socket or keeps them when there is none. Incoming datagrams enter at
 * client_process_packet, and the session then calls the handler for a request, an answer or an
 * indication. The session's lock guards the socket changes and the last message type, while the
 * address lock guards the learnt addresses.
 */
#include "nat/p2p/stun/nat_client.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "nat/p2p/pjnath/nat_errno.h"
#include "nat/p2p/pjnath/stun_session.h"
#include "nat/p2p/stun/pellam_clock.h"
#include "nat/p2p/stun/pellam_thread.h"
#include "pj/ioqueue.h"
#include "pj/log.h"
#include "pj/os.h"
#include "pj/sock.h"
#include "pj/status.h"
#include "pj/string.h"
#include "pj/timer.h"

namespace {

constexpr const char* kClientSender = "pjnath_client";
constexpr unsigned kClientBudgetMsec = 2000;

// The handlers reach their client through the session's user data, which client_create sets only
// after the session exists, so each of them tests the result for null.
nat_client* client_of(stun_session* sess) {
    return static_cast<nat_client*>(stun_session_get_user_data(sess));
}

// Unknown addresses are stored as an all-zero sockaddr_in, and zero reads the same in network and
// host byte order.
bool has_ipv4(const sockaddr_in& a) {
    return a.sin_addr.s_addr != 0;
}

// Null stands for a missing attribute and for one of another address family, so a caller may read
// sockaddr.ipv4 from any other result.
const stun_sockaddr_attr* find_addr(const stun_message* msg, int type) {
    auto* a = reinterpret_cast<const stun_sockaddr_attr*>(stun_msg_find_attr(msg, type, 0));
    return a != nullptr && a->sockaddr.addr.sa_family == AF_INET ? a : nullptr;
}

// The callback is called without a test, so callers check keep_alive_cb first. The reasons passed
// are 0 for an Allocate error answer, 1 for a changed relay address and 2 for a timeout.
void report_keep_alive(nat_client* client, const char* why, int reason) {
    PJ_LOG(2, kClientSender, "KeepAlive failed from %s:%d %s", client->server_host,
           ntohs(client->server_addr.sin_port), why);
    client->keep_alive_cb(client->server_host, ntohs(client->server_addr.sin_port), reason);
}

// Allocate success: the relayed address, and a change of it reported once.
bool take_allocate_answer(nat_client* client, const stun_tx_data* tdata,
                          const stun_message* response) {
    auto* lifetime = reinterpret_cast<const stun_uint_attr*>(
        stun_msg_find_attr(response, STUN_ATTR_LIFETIME, 0));
    // Without LIFETIME the answer is dropped before any address is stored, and the false result
    // makes the caller leave the mapped address alone too.
    if (lifetime == nullptr) {
        PJ_LOG(1, kClientSender, "Error: LIFETIME attribute not present");
        return false;
    }
    const stun_sockaddr_attr* relay = find_addr(response, STUN_ATTR_RELAY_ADDR);
    bool changed = false;
    {
        // Joins the comparison and the writes into one step, and ends before the callback runs:
        // the lock is a plain std::mutex, so a callback that called client_relay_addr while it was
        // held would deadlock.
        std::lock_guard<std::mutex> guard(pellam::address_lock());
        client->relay_addr = relay ? relay->sockaddr.ipv4 : sockaddr_in{};
        const sockaddr_in& last = client->last_relay_addr;
        // The first relay address becomes the reference. A different address or port later counts
        // as a change and clears the reference, so the next answer sets a new one. Answers with
        // ports 5000, 5000, 5001, 5001 are stored, equal, changed, stored, which gives one report.
        if (has_ipv4(last)) {
            changed = last.sin_addr.s_addr != client->relay_addr.sin_addr.s_addr ||
                      last.sin_port != client->relay_addr.sin_port;
            if (changed) client->last_relay_addr = sockaddr_in{};
        } else {
            client->last_relay_addr = client->relay_addr;
        }
    }
    if (changed && tdata->msg->hdr.type == STUN_ALLOCATE_REQUEST && client->keep_alive_cb)
        report_keep_alive(client, "for port change", 1);
    if (lifetime->value == 0) PJ_LOG(3, kClientSender, "Relay deallocated");
    return true;
}

// An answer without an IPv4 mapped address clears the stored one, so an old value does not outlive
// it.
void take_mapped_address(nat_client* client, const stun_message* response) {
    const stun_sockaddr_attr* mapped = find_addr(response, STUN_ATTR_MAPPED_ADDR);
    std::lock_guard<std::mutex> guard(pellam::address_lock());
    client->mapped_addr = mapped ? mapped->sockaddr.ipv4 : sockaddr_in{};
}

pj_status_t client_on_send_msg(stun_session* sess, const void* pkt, pj_size_t pkt_size,
                               const void* dst_addr, unsigned addr_len, void*) {
    nat_client* client = client_of(sess);
    if (client == nullptr) return -1;
    // Loaded once, so the test and the send use the same descriptor even if the field changes in
    // between.
    const int sock = client->sock.load();
    // With no socket the packet is cut to 1500 bytes and kept in pkt_buf, and the session is told
    // that the send succeeded. The next packet overwrites it.
    if (sock < 0) {
        client->pkt_len = static_cast<unsigned>(
            pkt_size < NAT_CLIENT_PKT_SIZE ? pkt_size : NAT_CLIENT_PKT_SIZE);
        std::memcpy(client->pkt_buf, pkt, client->pkt_len);
        return PJ_SUCCESS;
    }
    const auto* dst = static_cast<const sockaddr_in*>(dst_addr);
    if (pj_log_get_level() > 3)
        PJ_LOG(4, kClientSender, "TX to %s:%d fd %d", pj_inet_ntoa(dst->sin_addr),
               ntohs(dst->sin_port), sock);
    pj_ssize_t len = static_cast<pj_ssize_t>(pkt_size);
    pj_status_t status = pj_sock_sendto(sock, pkt, &len, 0, dst_addr, static_cast<int>(addr_len));
    if (status != PJ_SUCCESS) stun_log_err(kClientSender, "Error sending packet", status);
    return status;
}

// Answers a Binding request with the address it came from and leaves other requests without a
// reply. The type is recorded first, so client_process_packet can report it in both cases.
pj_status_t client_on_rx_request(stun_session* sess, const pj_uint8_t*, unsigned,
                                 const stun_message* msg, const void* src_addr,
                                 unsigned src_addr_len, void*) {
    nat_client* client = client_of(sess);
    if (client == nullptr) return PJ_SUCCESS;
    client->last_msg_type = msg->hdr.type;
    if (msg->hdr.type != STUN_BINDING_REQUEST) return PJ_SUCCESS;
    stun_tx_data* tdata = nullptr;
    pj_status_t status = stun_session_create_res(sess, msg, 0, nullptr, &tdata);
    if (status != PJ_SUCCESS) return status;
    stun_msg_add_sockaddr_attr(tdata->pool, tdata->msg, STUN_ATTR_MAPPED_ADDR, PJ_TRUE, src_addr,
                               src_addr_len);
    // The XOR form is built on the magic value in the header, so a request without that value gets
    // only the plain attribute.
    if (msg->hdr.magic == STUN_MAGIC)
        stun_msg_add_sockaddr_attr(tdata->pool, tdata->msg, STUN_ATTR_XOR_MAPPED_ADDR, PJ_TRUE,
                                   src_addr, src_addr_len);
    return stun_session_send_msg(sess, PJ_TRUE, src_addr, src_addr_len, tdata, kClientBudgetMsec,
                                 nullptr);
}

// With no response, only a timed-out Allocate is reported. With one, the response's own type picks
// the action, and an Allocate error reaches the callback without touching the stored addresses.
void client_on_request_complete(stun_session* sess, pj_status_t status, stun_tx_data* tdata,
                                const stun_message* response, const void*, unsigned) {
    nat_client* client = client_of(sess);
    pellam_register_this_thread();
    if (client == nullptr) return;
    const bool allocate = tdata->msg->hdr.type == STUN_ALLOCATE_REQUEST;
    if (response == nullptr) {
        // The session releases the request itself after this call, whatever the outcome.
        if (status == PJNATH_ESTUNTIMEDOUT && allocate && client->keep_alive_cb)
            report_keep_alive(client, "for timeout ", 2);
        return;
    }
    client->last_msg_type = response->hdr.type;
    switch (response->hdr.type) {
        case STUN_BINDING_RESPONSE:
            take_mapped_address(client, response);
            break;
        case STUN_ALLOCATE_RESPONSE:
            if (take_allocate_answer(client, tdata, response)) take_mapped_address(client, response);
            break;
        case STUN_ALLOCATE_ERROR_RESPONSE:
            if (allocate && client->keep_alive_cb)
                report_keep_alive(client, "for response_error ", 0);
            break;
        default:
            break;
    }
}

pj_status_t client_on_rx_indication(stun_session* sess, const pj_uint8_t*, unsigned,
                                    const stun_message* msg, const void*, unsigned, void*) {
    nat_client* client = client_of(sess);
    if (client == nullptr) return PJ_SUCCESS;
    client->last_msg_type = msg->hdr.type;
    if (msg->hdr.type != STUN_SEND_INDICATION && msg->hdr.type != STUN_DATA_INDICATION)
        return PJ_SUCCESS;
    auto* data = reinterpret_cast<const stun_binary_attr*>(
        stun_msg_find_attr(msg, STUN_ATTR_DATA, 0));
    // Strictly less, to leave room for the terminator: 1499 bytes fit with the zero at index 1499,
    // while 1500 are not copied and the earlier indication stays in ind_data.
    if (data != nullptr && data->length < NAT_CLIENT_PKT_SIZE) {
        std::memcpy(client->ind_data, data->data, data->length);
        client->ind_data[data->length] = '\0';
        client->ind_len = data->length;
    }
    // The address named here becomes the peer that client_create_send_indication writes to next.
    if (const stun_sockaddr_attr* remote = find_addr(msg, STUN_ATTR_REMOTE_ADDR)) {
        std::lock_guard<std::mutex> guard(pellam::address_lock());
        client->peer_addr = remote->sockaddr.ipv4;
    }
    return PJ_SUCCESS;
}

// Builds and sends an Allocate request; the caller holds the session's lock.
pj_status_t allocate_locked(bool lifetime, nat_client* client, unsigned budget_msec);

// Filled by position, so the order of the handlers must follow the fields of stun_session_cb.
const stun_session_cb kClientCallbacks = {&client_on_send_msg, &client_on_rx_request,
                                          &client_on_request_complete, &client_on_rx_indication};

}  // namespace

void client_init_stun_config(stun_config* cfg, pj_pool_factory* pf, unsigned options,
                             pj_ioqueue_t* ioqueue, pj_timer_heap_t* timer_heap, pj_bool_t dump) {
    stun_config_init(cfg, pf, options, ioqueue, timer_heap, dump);
}

// Builds the objects in order of dependence and returns at the first failure, keeping what was
// made so far. client_destroy can clear such a partial client because it tests each part, which
// requires the pointers and cp_ready to start out as null and false.
pj_status_t client_create(nat_client* client) {
    if (client->sock.load() < 0 && !client->no_socket) {
        PJ_LOG(3, kClientSender, "Invalid socket");
        return PJ_EINVAL;
    }
    pj_caching_pool_init(&client->cp, 0);
    client->cp_ready = true;
    // strtol gives 0 for text that does not start with a number, so "3478" passes, "abc" fails the
    // lower bound and "70000" the upper one.
    const long port = std::strtol(client->server_port, nullptr, 10);
    pj_status_t status =
        port > 0 && port <= 0xFFFF && client->server_host[0] != '\0'
            ? pj_sockaddr_in_init2(&client->server_addr, client->server_host,
                                   static_cast<pj_uint16_t>(port))
            : PJ_EINVAL;
    if (status != PJ_SUCCESS) {
        stun_log_err(kClientSender, "Invalid address", status);
        return status;
    }
    client->pool = pj_pool_create(client->cp.factory, "client%p", 1000, 1000);
    if (client->pool == nullptr) return PJ_ENOMEM;
    status = pj_timer_heap_create(client->pool, 1000, &client->timer_heap);
    if (status != PJ_SUCCESS) return status;
    pj_timer_heap_set_clock(client->timer_heap, &pellam::clock_now_for_heap, nullptr);
    pj_lock_t* lock = nullptr;
    status = pj_lock_create_recursive_mutex(client->pool, "client%p", &lock);
    if (status != PJ_SUCCESS) return status;
    // PJ_TRUE hands the lock over to the heap, which destroys it along with itself, so
    // client_destroy has no step for it.
    pj_timer_heap_set_lock(client->timer_heap, lock, PJ_TRUE);
    // The I/O queue does not exist yet, so the configuration starts with none. It is filled in
    // below, before the ICE session is created from the same configuration.
    client_init_stun_config(&client->stun_cfg, client->cp.factory, 0, nullptr, client->timer_heap,
                            PJ_FALSE);
    status = stun_session_create(&client->stun_cfg, nullptr, &kClientCallbacks,
                                 client->fingerprint, &client->sess);
    if (status != PJ_SUCCESS) return status;
    stun_session_set_user_data(client->sess, client);
    status = pj_ioqueue_create(client->pool, 16, &client->ioqueue);
    client->stun_cfg.ioqueue = client->ioqueue;
    if (status != PJ_SUCCESS) return status;
    return client_create_ice(client);
}

// Goes against the order of creation: the sessions use the timer heap, the heap and the queue were
// made from the pool, and the pool comes from the factory. Each field is cleared after its
// release, so a second call finds nothing left to do.
void client_destroy(nat_client* client) {
    client_ice_destroy(client);
    if (client->sess != nullptr) stun_session_destroy(client->sess);
    client->sess = nullptr;
    if (client->ioqueue != nullptr) pj_ioqueue_destroy(client->ioqueue);
    client->ioqueue = nullptr;
    if (client->timer_heap != nullptr) pj_timer_heap_destroy(client->timer_heap);
    client->timer_heap = nullptr;
    if (client->pool != nullptr) pj_pool_release(client->pool);
    client->pool = nullptr;
    if (client->cp_ready) pj_caching_pool_destroy(&client->cp);
    client->cp_ready = false;
}

// Without a session there is no lock to take. Otherwise the lock makes this wait for a send in
// progress, and the detached flag keeps client_set_socket and client_send_allocate from putting a
// socket back.
void client_detach_socket(nat_client* client) {
    if (client->sess == nullptr) {
        client->detached = true;
        client->sock.store(-1);
        return;
    }
    pj_mutex_t* lock = stun_session_get_lock(client->sess);
    pj_mutex_lock(lock);
    client->detached = true;
    client->sock.store(-1);
    pj_mutex_unlock(lock);
}

void client_set_socket(nat_client* client, int sock) {
    if (client->sess == nullptr || client->no_socket) return;
    pj_mutex_t* lock = stun_session_get_lock(client->sess);
    pj_mutex_lock(lock);
    // Tested under the lock, so a detach on another thread cannot fall between the test and the
    // store.
    if (!client->detached) client->sock.store(sock);
    pj_mutex_unlock(lock);
}

// Storing the socket and sending under one hold of the lock makes the request leave on the given
// socket, which later sends then go on using. A missing session and a detached client both give
// PJ_EINVALIDOP.
pj_status_t client_send_allocate(int sock, bool lifetime, nat_client* client, unsigned budget_msec) {
    if (client->sess == nullptr) return PJ_EINVALIDOP;
    pj_mutex_t* lock = stun_session_get_lock(client->sess);
    pj_mutex_lock(lock);
    pj_status_t status = PJ_EINVALIDOP;
    if (!client->detached) {
        client->sock.store(sock);
        status = allocate_locked(lifetime, client, budget_msec);
    }
    pj_mutex_unlock(lock);
    return status;
}

namespace {

pj_status_t allocate_locked(bool lifetime, nat_client* client, unsigned budget_msec) {
    stun_tx_data* tdata = nullptr;
    pj_status_t status =
        stun_session_create_req(client->sess, STUN_ALLOCATE_REQUEST, STUN_MAGIC, nullptr, &tdata);
    if (status != PJ_SUCCESS) return status;
    pj_str_t user{client->user_id, static_cast<pj_ssize_t>(std::strlen(client->user_id))};
    status = stun_msg_add_string_attr(tdata->pool, tdata->msg, STUN_ATTR_USERID, &user);
    if (status == PJ_SUCCESS)
        status = stun_msg_add_uint_attr(tdata->pool, tdata->msg, STUN_ATTR_BANDWIDTH,
                                        NAT_CLIENT_BANDWIDTH);
    // A lifetime of 600 asks for a relay or renews it, and 0 asks the server to give it up.
    if (status == PJ_SUCCESS)
        status = stun_msg_add_uint_attr(tdata->pool, tdata->msg, STUN_ATTR_LIFETIME,
                                        lifetime ? NAT_CLIENT_ALLOCATE_LIFETIME : 0);
    // The request belongs to this function until stun_session_send_msg takes it, so a failed
    // attribute has to release it here.
    if (status != PJ_SUCCESS) {
        stun_msg_destroy_tdata(client->sess, tdata);
        return status;
    }
    return stun_session_send_msg(client->sess, PJ_FALSE, &client->server_addr,
                                 sizeof client->server_addr, tdata, budget_msec, nullptr);
}

}  // namespace

pj_status_t client_create_send_indication(nat_client* client, char* out, const char* payload,
                                          int* length, int out_size) {
    // One copy is taken under the address lock, so the peer that is tested is also the peer that
    // is encoded.
    const sockaddr_in peer = client_peer_addr(client);
    if (!has_ipv4(peer) || peer.sin_port == 0) {
        std::printf("Error: peer address is not set\n");
        return PJ_EINVAL;
    }
    if (client->sess == nullptr || length == nullptr || *length < 0 || out == nullptr ||
        (payload == nullptr && *length > 0))
        return PJ_EINVAL;
    stun_tx_data* tdata = nullptr;
    pj_status_t status = stun_session_create_ind(client->sess, STUN_SEND_METHOD, &tdata);
    if (status != PJ_SUCCESS) return status;
    status = stun_msg_add_sockaddr_attr(tdata->pool, tdata->msg, STUN_ATTR_REMOTE_ADDR, PJ_TRUE,
                                        &peer, sizeof peer);
    if (status == PJ_SUCCESS)
        status = stun_msg_add_binary_attr(tdata->pool, tdata->msg, STUN_ATTR_DATA,
                                          reinterpret_cast<const pj_uint8_t*>(payload),
                                          static_cast<unsigned>(*length));
    // Encoding into a local buffer leaves out and *length untouched on failure. It also lets out
    // and payload share memory, as the payload has been read before out is written.
    pj_uint8_t buf[NAT_CLIENT_PKT_SIZE];
    pj_size_t encoded = 0;
    if (status == PJ_SUCCESS)
        status = stun_msg_encode(tdata->msg, buf, sizeof buf, 0, nullptr, &encoded);
    // An indication of 120 bytes with an out_size of 100 ends here as PJ_ETOOSMALL.
    if (status == PJ_SUCCESS && encoded > static_cast<pj_size_t>(out_size)) status = PJ_ETOOSMALL;
    if (status == PJ_SUCCESS) {
        std::memcpy(out, buf, encoded);
        *length = static_cast<int>(encoded);
    }
    // The message is never handed to the session for sending, so it is released here on success as
    // well as on failure.
    stun_msg_destroy_tdata(client->sess, tdata);
    return status;
}

bool client_is_stun(const pj_uint8_t* data, pj_size_t len) {
    return stun_msg_check(data, len, STUN_IS_DATAGRAM) == PJ_SUCCESS;
}

int client_process_packet(nat_client* client, const pj_uint8_t* data, pj_size_t len,
                          const sockaddr_in* src, int src_len, unsigned* type, int* flag,
                          sockaddr_in* relay) {
    if (client->sess == nullptr || !client_is_stun(data, len)) return 0;
    pj_mutex_t* lock = stun_session_get_lock(client->sess);
    pj_mutex_lock(lock);
    pj_status_t status =
        stun_session_on_rx_pkt(client->sess, data, len, STUN_IS_DATAGRAM | STUN_NO_AUTHENTICATE,
                               nullptr, src, static_cast<unsigned>(src_len), nullptr);
    // Read before unlocking: the handler has just set it for this datagram, and a datagram on
    // another thread could replace it once the lock is free.
    const unsigned last_type = client->last_msg_type;
    pj_mutex_unlock(lock);
    if (status != PJ_SUCCESS) {
        stun_log_err(kClientSender, "Error processing packet", status);
        return 0;
    }
    if (type != nullptr) *type = last_type;
    if (flag != nullptr) *flag = 1;
    // This is the stored relay address whatever the datagram's type, so it can stem from an
    // earlier Allocate answer.
    if (relay != nullptr) *relay = client_relay_addr(client);
    return 1;
}

// Returns a copy made under the lock, so address and port belong to the same update. The two
// getters below work alike.
sockaddr_in client_relay_addr(nat_client* client) {
    std::lock_guard<std::mutex> guard(pellam::address_lock());
    return client->relay_addr;
}

sockaddr_in client_mapped_addr(nat_client* client) {
    std::lock_guard<std::mutex> guard(pellam::address_lock());
    return client->mapped_addr;
}

sockaddr_in client_peer_addr(nat_client* client) {
    std::lock_guard<std::mutex> guard(pellam::address_lock());
    return client->peer_addr;
}
