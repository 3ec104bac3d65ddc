/*
 * Writes a stun_message out as packet bytes. stun_msg_encode first encodes the ordinary
 * attributes, then appends MESSAGE-INTEGRITY and FINGERPRINT itself, because both are computed
 * over the bytes before them, including a header length that has to be set just beforehand. The
 * results are also stored back in the message, in those two attributes and in the header length.
 * stun_msg_copy_data is the plain alternative that copies just the DATA value, with no header.
 */
#include <cstring>

#include "nat/p2p/pjnath/nat_errno.h"
#include "nat/p2p/pjnath/stun_attr_table.h"
#include "nat/p2p/pjnath/stun_bytes.h"
#include "nat/p2p/pjnath/stun_msg.h"
#include "pj/crc32.h"
#include "pj/sha1.h"
#include "pj/status.h"
#include "pj/string.h"

namespace {

// Finds MESSAGE-INTEGRITY and FINGERPRINT among the attributes from `first` on.
pj_status_t find_trailer(const stun_message* msg, unsigned first, stun_msgint_attr** msgint,
                         stun_uint_attr** fingerprint) {
    *msgint = nullptr;
    *fingerprint = nullptr;
    // Once FINGERPRINT is found, one more attribute of whatever type is an error, so it has to be
    // the last; a second MESSAGE-INTEGRITY is refused too.
    for (unsigned i = first; i < msg->attr_count; ++i) {
        stun_attr_hdr* a = msg->attr[i];
        if (*fingerprint != nullptr) return PJNATH_ESTUNFINGERPOS;
        if (a->type == STUN_ATTR_MESSAGE_INTEGRITY) {
            if (*msgint != nullptr) return PJNATH_ESTUNMSGINTPOS;
            *msgint = reinterpret_cast<stun_msgint_attr*>(a);
        } else if (a->type == STUN_ATTR_FINGERPRINT) {
            *fingerprint = reinterpret_cast<stun_uint_attr*>(a);
        }
    }
    return PJ_SUCCESS;
}

}  // namespace

pj_status_t stun_msg_encode(stun_message* msg, pj_uint8_t* buf, pj_size_t size, unsigned options,
                            const pj_str_t* key, pj_size_t* out_len) {
    if (msg == nullptr || buf == nullptr || out_len == nullptr || options != 0) return PJ_EINVAL;
    if (size < STUN_HEADER_SIZE) return PJ_ETOOSMALL;
    stun_put32(buf, msg->hdr.magic);
    std::memcpy(buf + 4, msg->hdr.tsx_id, sizeof msg->hdr.tsx_id);
    stun_put16(buf + 16, msg->hdr.type);
    // A placeholder, since the length is known only after the attributes are written.
    stun_put16(buf + 18, 0);
    pj_size_t pos = STUN_HEADER_SIZE;

    unsigned i = 0;
    for (; i < msg->attr_count; ++i) {
        const stun_attr_hdr* a = msg->attr[i];
        if (a->type == STUN_ATTR_MESSAGE_INTEGRITY || a->type == STUN_ATTR_FINGERPRINT) break;
        const stun_attr_desc* desc = stun_find_attr_desc(a->type);
        if (desc == nullptr) return PJ_EBUG;
        pj_size_t written = 0;
        pj_status_t status = stun_attr_encode(a, desc, buf + pos, size - pos, &written);
        if (status != PJ_SUCCESS) return status;
        pos += written;
    }

    stun_msgint_attr* msgint;
    stun_uint_attr* fingerprint;
    pj_status_t status = find_trailer(msg, i, &msgint, &fingerprint);
    if (status != PJ_SUCCESS) return status;

    // MESSAGE-INTEGRITY takes 4 + 20 bytes and must be counted in the length before the HMAC runs,
    // while FINGERPRINT must not be. With 12 bytes of attributes the HMAC sees length 36, and the
    // CRC below sees 44.
    pj_size_t body = pos - STUN_HEADER_SIZE + (msgint ? 24 : 0);
    if (body > 0xFFFF) return PJ_ETOOBIG;
    stun_put16(buf + 18, static_cast<unsigned>(body));

    if (msgint != nullptr) {
        // A key is demanded only when the message carries MESSAGE-INTEGRITY; otherwise a null key
        // is fine.
        if (!pj_str_present(key)) return PJ_EINVALIDOP;
        if (size - pos < 24) return PJ_ETOOSMALL;
        pj_hmac_sha1(buf, pos, key->ptr, static_cast<pj_size_t>(key->slen), msgint->hmac);
        stun_put16(buf + pos, STUN_ATTR_MESSAGE_INTEGRITY);
        stun_put16(buf + pos + 2, 20);
        std::memcpy(buf + pos + 4, msgint->hmac, 20);
        pos += 24;
    }
    if (fingerprint != nullptr) {
        if (size - pos < 8) return PJ_ETOOSMALL;
        // The CRC covers a length that already includes the 8 bytes of FINGERPRINT, matching what
        // stun_msg_check recomputes from a received packet.
        stun_put16(buf + 18, static_cast<unsigned>(body + 8));
        fingerprint->value = pj_crc32_calc(buf, pos) ^ STUN_XOR_FINGERPRINT;
        stun_put16(buf + pos, STUN_ATTR_FINGERPRINT);
        stun_put16(buf + pos + 2, 4);
        stun_put32(buf + pos + 4, fingerprint->value);
        pos += 8;
    }
    msg->hdr.length = static_cast<pj_uint16_t>(pos - STUN_HEADER_SIZE);
    *out_len = pos;
    return PJ_SUCCESS;
}

pj_status_t stun_msg_copy_data(stun_message* msg, pj_uint8_t* buf, pj_size_t size, unsigned options,
                               const pj_str_t* /*key*/, pj_size_t* out_len) {
    if (msg == nullptr || buf == nullptr || out_len == nullptr || options != 0) return PJ_EINVAL;
    auto* data = reinterpret_cast<stun_binary_attr*>(stun_msg_find_attr(msg, STUN_ATTR_DATA, 0));
    if (data == nullptr) return PJNATH_ESTUNMSGINTPOS;
    if (data->length > size) return PJ_ETOOSMALL;
    // An empty value may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (data->length > 0) std::memcpy(buf, data->data, data->length);
    *out_len = data->length;
    return PJ_SUCCESS;
}
