/*
 * Sorts a datagram into a small class number without passing it through the client's session. The
 * datagram is checked, decoded into a short-lived pool and classified by message type. Only
 * indications have side effects: their payload goes to the caller's buffer and their remote
 * address becomes the client's peer.
 */
#include <cstring>

#include "nat/p2p/pjnath/stun_msg.h"
#include "nat/p2p/stun/nat_client.h"
#include "pj/pool.h"

namespace {

// Decoded messages of the application's datagrams live in a pool of this factory for one call.
pj_pool_factory* decode_pool_factory() {
    // Made once, on first use, and never deleted, so it remains usable while static objects are
    // destroyed at exit.
    static pj_caching_pool* cp = [] {
        auto* p = new pj_caching_pool;
        pj_caching_pool_init(p, 0);
        return p;
    }();
    return cp->factory;
}

int classify(nat_client* client, const stun_message* msg, pj_uint8_t* out, pj_size_t* out_len) {
    switch (msg->hdr.type) {
        case STUN_SEND_INDICATION:
        case STUN_DATA_INDICATION: {
            auto* data = reinterpret_cast<const stun_binary_attr*>(
                stun_msg_find_attr(msg, STUN_ATTR_DATA, 0));
            if (data == nullptr) return 0;
            // A payload larger than the caller's room is refused whole, not cut: 300 bytes with
            // *out_len at 200 give 0.
            if (data->length > *out_len) return 0;
            std::memmove(out, data->data, data->length);
            *out_len = data->length;
            auto* remote = reinterpret_cast<const stun_sockaddr_attr*>(
                stun_msg_find_attr(msg, STUN_ATTR_REMOTE_ADDR, 0));
            // Class 3 needs an IPv4 remote address, because that is where
            // client_create_send_indication will send.
            if (remote == nullptr || remote->sockaddr.addr.sa_family != AF_INET) return 0;
            std::lock_guard<std::mutex> guard(pellam::address_lock());
            client->peer_addr = remote->sockaddr.ipv4;
            return 3;
        }
        case STUN_ALLOCATE_RESPONSE:
            return 1;
        case STUN_BINDING_RESPONSE:
        case STUN_BINDING_REQUEST:
            return 2;
        case STUN_ALLOCATE_ERROR_RESPONSE:
            return 4;
        default:
            return 0;
    }
}

}  // namespace

int client_decode_packet(nat_client* client, const pj_uint8_t* data, pj_size_t len,
                         pj_uint8_t* out, pj_size_t* out_len) {
    if (data == nullptr || out == nullptr || out_len == nullptr) return 0;
    if (!client_is_stun(data, len)) return 0;
    // One block holds the whole decoded message, DATA copy included.
    pj_pool_t* pool = pj_pool_create(decode_pool_factory(), "tmpstun", 1024 + len, 1024);
    if (pool == nullptr) return 0;
    stun_message* msg = nullptr;
    int klass = 0;
    if (stun_msg_decode(pool, data, len, STUN_IS_DATAGRAM, &msg, nullptr, nullptr) == PJ_SUCCESS)
        klass = classify(client, msg, out, out_len);
    // The decoded message lives in this pool, so the release must come after classify has copied
    // what it needs.
    pj_pool_release(pool);
    return klass;
}
