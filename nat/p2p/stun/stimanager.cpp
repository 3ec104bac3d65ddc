/*
 * Drives one nat_client record through its life. SetServer stores the server's address,
 * StartClient builds a fresh record from it and from process-wide settings, and the send, receive
 * and timer methods touch the record only once m_started is set. Answers enter through
 * ProcessStunPacket, which updates the record; the address getters read the relayed and mapped
 * addresses back from it. The packet path and the keep-alive path share m_next_keep_alive_ms, so a
 * successful Allocate answer pushes the next refresh back. SetServer must precede a start, because
 * the record copies the server's address at that moment.
 */
#include "nat/p2p/stun/stimanager.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "nat/p2p/pjnath/nat_detect.h"
#include "nat/p2p/pjnath/stun_msg.h"
#include "nat/p2p/stun/pellam_adapters.h"
#include "nat/p2p/stun/pellam_clock.h"
#include "nat/p2p/stun/pellam_process.h"
#include "nat/p2p/stun/pellam_thread.h"
#include "pj/log.h"
#include "pj/os.h"
#include "pj/sock.h"
#include "pj/status.h"
#include "pj/timer.h"

namespace {

std::string dotted(const sockaddr_in& a) {
    char text[INET_ADDRSTRLEN] = "0.0.0.0";
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return text;
}

}  // namespace

// The record exists from construction on, so the address getters have one to read before any
// start. The keep-alive deadline begins at the current time, which makes the first OnTimer after a
// start due at once.
stimanager::stimanager()
    : m_client(std::make_unique<nat_client>()),
      m_next_keep_alive_ms(pellam::clock().now_ms()) {
    m_client->sock.store(-1);
}

stimanager::~stimanager() {
    // The thread that drops the last shared pointer runs this, and it may not have entered the pj
    // layer before.
    pellam_register_this_thread();
    client_destroy(m_client.get());
}

int stimanager::SetServer(const char* ip, uint16_t port, uint16_t, const char* local_host) {
    // A null ip is refused like one that is too long; the >= keeps room for the terminating zero
    // in the record's host field.
    if (ip == nullptr || std::strlen(ip) >= NAT_CLIENT_HOST_SIZE) return 0;
    pellam::address_lock();  // made once, before any client shares it
    pellam::set_local_host_address(local_host ? local_host : "");
    m_server_ip = ip;
    m_server_port = port;
    return 1;
}

pj_status_t stimanager::Start(int sock, const char*, uint16_t base_port, int controlling) {
    return StartClient(sock, false, base_port, controlling);
}

pj_status_t stimanager::StartWithoutSocket(uint16_t base_port, int controlling) {
    return StartClient(-1, true, base_port, controlling);
}

// Replaces the whole record, so nothing learnt during an earlier start survives. Callbacks, user
// id and local host address are read here once; a change made later reaches this client only
// through another start.
pj_status_t stimanager::StartClient(int sock, bool no_socket, uint16_t base_port,
                                    int controlling) {
    pellam_register_this_thread();
    client_destroy(m_client.get());
    m_client = std::make_unique<nat_client>();
    nat_client* c = m_client.get();
    std::snprintf(c->server_host, sizeof c->server_host, "%s", m_server_ip.c_str());
    std::snprintf(c->server_port, sizeof c->server_port, "%u", m_server_port);
    std::snprintf(c->user_id, sizeof c->user_id, "%s", pellam::user_id().c_str());
    c->sock.store(sock);
    c->no_socket = no_socket;
    pj_sockaddr_in_init2(&c->base_addr, pellam::local_host_address().c_str(), base_port);
    c->keep_alive_cb = pellam::keep_alive_failed_callback();
    c->ice_cb = pellam::ice_result_callback();
    c->controlling = controlling;
    c->fingerprint = PJ_FALSE;
    pj_status_t status = client_create(c);
    // After a failed create m_started stays false and the methods that send or process return
    // early, while m_client still points to a record for the getters.
    m_started = status == PJ_SUCCESS;
    if (!m_started) client_destroy(c);
    return status;
}

// Does not register the thread, unlike OnTimer; the gathering functions that call it have done so
// themselves.
void stimanager::PollTimers() {
    if (m_started) pj_timer_heap_poll(m_client->timer_heap, nullptr);
}

void stimanager::OnTimer() {
    pellam_register_this_thread();
    if (!m_started) return;
    pj_timer_heap_poll(m_client->timer_heap, nullptr);
    const long long now = pellam::clock().now_ms();
    // With a deadline of 100000, a call at 95000 has polled the timers and stops here, while one
    // at 100000 goes on to send.
    if (now < m_next_keep_alive_ms.load()) return;
    const int sock = m_client->sock.load();
    if (sock == -1)
        PJ_LOG(1, "KeepAlive", "KeepAlive OnTimer sock is %d", sock);
    else
        client_send_allocate(sock, true, m_client.get(), kKeepAliveBudgetMsec);
    // The deadline moves even when there was no socket to send on, so that log line comes once per
    // 30 s and not on each call.
    m_next_keep_alive_ms.store(now + kKeepAliveMsec);
}

// Sends on the socket passed in, not on the one in the record. The 1 says nothing about sending: a
// client that is not started or a negative socket gives it too.
int stimanager::SendAllocate(int sock, bool lifetime) {
    pellam_register_this_thread();
    if (m_started && sock >= 0) client_send_allocate(sock, lifetime, m_client.get(), kGatherBudgetMsec);
    return 1;
}

int stimanager::ProcessStunPacket(const uint8_t* data, int length, const sockaddr_in* src,
                                  int src_len, int sock, int) {
    pellam_register_this_thread();
    if (!m_started || data == nullptr || length <= 0) {
        m_last_result.store(kNone);
        return kNone;
    }
    client_set_socket(m_client.get(), sock);
    // The ICE session is optional. When there is one, its mutex is held across both the parsing
    // and the candidate update below, so BuildSendIndication, which takes the same mutex, cannot
    // run in between.
    pj_mutex_t* ice_lock = m_client->ice ? m_client->ice->mutex : nullptr;
    if (ice_lock != nullptr) pj_mutex_lock(ice_lock);
    unsigned type = 0;
    int flag = 0;
    int result = kNone;
    if (client_process_packet(m_client.get(), data, static_cast<pj_size_t>(length), src, src_len,
                              &type, &flag, nullptr)) {
        switch (type) {
            case STUN_BINDING_RESPONSE: {
                const sockaddr_in mapped = client_mapped_addr(m_client.get());
                // A zero address means the response left no mapped address in the record, so there
                // is no candidate to add.
                if (mapped.sin_addr.s_addr != 0) client_add_srflx_cand(m_client.get(), &mapped);
                result = kBinding;
                break;
            }
            case STUN_BINDING_REQUEST:
                result = kBinding;
                break;
            case STUN_SEND_INDICATION:
            case STUN_DATA_INDICATION:
                result = kIndication;
                break;
            case STUN_ALLOCATE_RESPONSE:
                // The 30 s count restarts at the answer: one processed at 52000 puts the next
                // refresh at 82000, whatever deadline OnTimer had set.
                m_next_keep_alive_ms.store(pellam::clock().now_ms() + kKeepAliveMsec);
                result = kAllocateOk;
                break;
            case STUN_ALLOCATE_ERROR_RESPONSE:
                result = kAllocateError;
                break;
            // A packet that was accepted but has another type keeps kNone, the same result as a
            // refused one.
            default:
                break;
        }
    }
    if (ice_lock != nullptr) pj_mutex_unlock(ice_lock);
    m_last_result.store(result);
    return result;
}

std::string stimanager::GetRelayAddr() {
    return dotted(client_relay_addr(m_client.get()));
}

// The record holds ports in network byte order; callers get host order.
uint16_t stimanager::GetRelayPort() {
    return ntohs(client_relay_addr(m_client.get()).sin_port);
}

std::string stimanager::GetSrflexAddr() {
    return dotted(client_mapped_addr(m_client.get()));
}

uint16_t stimanager::GetSrflexPort() {
    return ntohs(client_mapped_addr(m_client.get()).sin_port);
}

std::string stimanager::GetLocalHostAddr() const {
    return pellam::local_host_address();
}

void stimanager::SetSocket(int sock) {
    if (m_started) client_set_socket(m_client.get(), sock);
}

void stimanager::DetachSocket() {
    if (m_started) client_detach_socket(m_client.get());
}

// A client that is not started leaves out and *length as they were.
pj_status_t stimanager::BuildSendIndication(char* out, const char* payload, int* length) {
    pellam_register_this_thread();
    if (!m_started) return PJ_EINVALIDOP;
    pj_mutex_t* ice_lock = m_client->ice ? m_client->ice->mutex : nullptr;
    if (ice_lock != nullptr) pj_mutex_lock(ice_lock);
    pj_status_t status = client_create_send_indication(m_client.get(), out, payload, length,
                                                       static_cast<int>(NAT_CLIENT_PKT_SIZE));
    if (ice_lock != nullptr) pj_mutex_unlock(ice_lock);
    return status;
}

void stimanager::GetLocalAddresses() {
    // Appends without clearing. DetectNatType counts the entries, which is why it calls this only
    // while the list is empty.
    for (std::string& a : pellam::local_adapter_addresses()) m_local_addresses.push_back(std::move(a));
}

// Works out the class by comparing the mapped address with the adapters' own. The process-wide
// value reads 0 while detection runs, and a client that is not started ends with 9.
int stimanager::DetectNatType() {
    std::lock_guard<std::mutex> guard(m_detect_lock);
    if (m_local_addresses.empty()) GetLocalAddresses();
    pellam::set_last_nat_type(0);
    int result = 9;
    if (m_started) {
        client_detect_nat(m_client.get());
        if (m_client->nat_type.load() == STUN_NAT_TYPE_BLOCKED) {
            result = 3;
        } else {
            const std::string mapped = dotted(client_mapped_addr(m_client.get()));
            std::printf("%s\n", mapped.c_str());
            bool own = false;
            for (const std::string& a : m_local_addresses) own = own || a == mapped;
            if (own)
                result = 2;
            else if (m_local_addresses.size() == 1 && m_local_addresses[0] == "127.0.0.1")
                result = 3;
        }
    }
    pellam::set_last_nat_type(result);
    return result;
}
