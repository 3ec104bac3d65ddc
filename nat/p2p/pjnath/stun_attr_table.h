// Internal: the attribute table of the dialect and the per-kind value codecs.
#pragma once

#include "nat/p2p/pjnath/stun_msg.h"
#include "pj/pool.h"

enum class stun_attr_kind {
    address,
    uint32,
    uint64,
    empty,
    string,
    integrity,
    errcode,
    unknown_list,
    binary,
};

struct stun_attr_desc {
    const char* name;
    stun_attr_kind kind;
    bool plain_address;  // address read without the XOR mask (REQUESTED-IP, ALTERNATE-SERVER)
};

// The entry of a type, or null for a type the dialect does not know.
const stun_attr_desc* stun_find_attr_desc(unsigned type);

// Decodes the value of one attribute: `value` holds `len` bytes (the wire length).
pj_status_t stun_attr_decode(pj_pool_t* pool, unsigned type, const stun_attr_desc* desc,
                             const pj_uint8_t* value, unsigned len, stun_attr_hdr** out);

// Encodes one attribute with its header and zero padding (string padding uses the padding
// character) into buf of `room` bytes; *written gets the bytes written. PJ_ETOOSMALL when it does
// not fit.
pj_status_t stun_attr_encode(const stun_attr_hdr* attr, const stun_attr_desc* desc, pj_uint8_t* buf,
                             pj_size_t room, pj_size_t* written);

inline unsigned stun_padded(unsigned len) {
    return (len + 3u) & ~3u;
}

// A zeroed attribute record of type T in the pool, with its type and value length set.
template <typename T>
T* stun_new_attr(pj_pool_t* pool, unsigned type, unsigned len) {
    auto* a = static_cast<T*>(pj_pool_zalloc(pool, sizeof(T)));
    if (a != nullptr) {
        a->hdr.type = static_cast<pj_uint16_t>(type);
        a->hdr.length = static_cast<pj_uint16_t>(len);
    }
    return a;
}
