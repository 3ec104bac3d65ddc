/*
 * Turns a received packet into a stun_message held in the caller's pool, and checks packets before
 * or during that. The layout read here has the magic at offset 0, the transaction id at 4, the
 * type at 16 and the body length at 18, with the attributes after the header. stun_msg_decode can
 * run stun_msg_check first, which builds on stun_msg_check_header, and then walks the attributes
 * one by one through the descriptor table. When an attribute fails in a request, it can also build
 * an error response for the caller to send.
 */
#include <cstdio>
#include <cstring>

#include "nat/p2p/pjnath/nat_errno.h"
#include "nat/p2p/pjnath/stun_attr_table.h"
#include "nat/p2p/pjnath/stun_bytes.h"
#include "nat/p2p/pjnath/stun_msg.h"
#include "pj/crc32.h"
#include "pj/log.h"
#include "pj/pool.h"
#include "pj/status.h"
#include "pj/string.h"

namespace {

constexpr const char* kDecodeSender = "stun_msg";

// Makes the error response to a request that failed to decode, when one was asked for.
void make_error_response(pj_pool_t* pool, const stun_message* msg, stun_message** p_response,
                         unsigned code, const char* reason) {
    // Only a request can be answered with an error, so for a response or an indication *p_response
    // stays null as stun_msg_decode set it.
    if (p_response == nullptr || !stun_is_request(msg->hdr.type)) return;
    pj_str_t text = pj_cstr(reason);
    stun_msg_create_response(pool, msg, code, reason ? &text : nullptr, p_response);
}

void make_unknown_response(pj_pool_t* pool, const stun_message* msg, stun_message** p_response,
                           pj_uint16_t type) {
    if (p_response == nullptr || !stun_is_request(msg->hdr.type)) return;
    if (stun_msg_create_response(pool, msg, STUN_SC_UNKNOWN_ATTRIBUTE, nullptr, p_response) ==
        PJ_SUCCESS)
        stun_msg_add_unknown_attr(pool, *p_response, 1, &type);
}

// The position rules of MESSAGE-INTEGRITY and FINGERPRINT for one more known attribute.
pj_status_t check_position(unsigned type, bool has_msgint, bool has_fingerprint) {
    // FINGERPRINT is tested first so that a second one counts as a duplicate; with the next test
    // first it would be reported as a position error, like another known attribute after
    // FINGERPRINT.
    if (type == STUN_ATTR_FINGERPRINT) return has_fingerprint ? PJNATH_ESTUNDUPATTR : PJ_SUCCESS;
    if (has_fingerprint) return PJNATH_ESTUNFINGERPOS;
    if (type == STUN_ATTR_MESSAGE_INTEGRITY && has_msgint) return PJNATH_ESTUNDUPATTR;
    return PJ_SUCCESS;
}

}  // namespace

pj_status_t stun_msg_check_header(const pj_uint8_t* pdu, pj_size_t len, unsigned options) {
    if (pdu == nullptr) return PJ_EINVAL;
    if (len < STUN_HEADER_SIZE) return PJNATH_EINSTUNMSGLEN;
    // pdu[16] is the high byte of the type, so types from 0x0000 to 0x01FF pass.
    if (pdu[16] != 0x00 && pdu[16] != 0x01) return PJNATH_EINSTUNMSGTYPE;
    pj_size_t body = stun_get16(pdu + 18);
    if (body + STUN_HEADER_SIZE > len) return PJNATH_EINSTUNMSGLEN;
    // A stream buffer may hold more than one message, so extra bytes are an error only for a
    // datagram: a body of 8 in a 40-byte buffer passes without STUN_IS_DATAGRAM and fails with it.
    if ((options & STUN_IS_DATAGRAM) && body + STUN_HEADER_SIZE != len) return PJNATH_EINSTUNMSGLEN;
    if (body % 4 != 0) return PJNATH_EINSTUNMSGLEN;
    return PJ_SUCCESS;
}

pj_status_t stun_msg_check(const pj_uint8_t* pdu, pj_size_t len, unsigned options) {
    pj_status_t status = stun_msg_check_header(pdu, len, options);
    if (status != PJ_SUCCESS) return status;
    pj_size_t body = stun_get16(pdu + 18);
    // A FINGERPRINT can only be the last attribute of a body of 8 bytes or more.
    if (stun_get32(pdu) != STUN_MAGIC || body < 8) return PJ_SUCCESS;
    // FINGERPRINT takes 8 bytes, so it starts at 20 + body - 8, which is body + 12. For a body of
    // 8 that is offset 20, right after the header, and the CRC covers the 20 bytes before it.
    const pj_uint8_t* last = pdu + body + 12;
    if (stun_get16(last) != STUN_ATTR_FINGERPRINT) return PJ_SUCCESS;
    if (stun_get16(last + 2) != 4) return PJNATH_ESTUNINATTRLEN;
    pj_uint32_t expected = pj_crc32_calc(pdu, body + 12) ^ STUN_XOR_FINGERPRINT;
    return stun_get32(last + 4) == expected ? PJ_SUCCESS : PJNATH_ESTUNFINGERPRINT;
}

pj_status_t stun_msg_decode(pj_pool_t* pool, const pj_uint8_t* pdu, pj_size_t len, unsigned options,
                            stun_message** out, pj_size_t* parsed_len, stun_message** p_response) {
    if (pool == nullptr || pdu == nullptr || out == nullptr) return PJ_EINVAL;
    // Cleared before the packet is looked at, so after a decode error a non-null value means there
    // is a response to send.
    if (p_response != nullptr) *p_response = nullptr;
    if (options & STUN_CHECK_PACKET) {
        pj_status_t status = stun_msg_check(pdu, len, options);
        if (status != PJ_SUCCESS) return status;
    }
    // These tests repeat part of stun_msg_check because STUN_CHECK_PACKET is optional; the reads
    // below rely on them.
    if (len < STUN_HEADER_SIZE) return PJNATH_EINSTUNMSGLEN;
    const pj_size_t body_len = stun_get16(pdu + 18);
    if (body_len + STUN_HEADER_SIZE > len) return PJNATH_EINSTUNMSGLEN;

    auto* msg = pj_pool_zalloc_t<stun_message>(pool);
    if (msg == nullptr) return PJ_ENOMEM;
    msg->hdr.magic = stun_get32(pdu);
    std::memcpy(msg->hdr.tsx_id, pdu + 4, sizeof msg->hdr.tsx_id);
    msg->hdr.type = stun_get16(pdu + 16);
    msg->hdr.length = static_cast<pj_uint16_t>(body_len);

    const pj_uint8_t* body = pdu + STUN_HEADER_SIZE;
    pj_size_t pos = 0;
    bool has_msgint = false, has_fingerprint = false;
    // pos cannot pass body_len, since the length test below rejects an attribute that would cross
    // the end; the unsigned subtraction therefore does not wrap.
    while (body_len - pos >= 4) {
        const unsigned type = stun_get16(body + pos);
        const unsigned value_len = stun_get16(body + pos + 2);
        const unsigned padded = stun_padded(value_len);
        const stun_attr_desc* desc = stun_find_attr_desc(type);
        // The padded size counts, not the bare one: with 12 bytes left, a value of 5 takes 4 + 8
        // and fits, while a value of 9 takes 4 + 12 and is rejected.
        if (padded + 4 > body_len - pos) {
            char reason[80];
            int n = std::snprintf(reason, sizeof reason, "Attribute %s has invalid length",
                                  stun_get_attr_name(type));
            PJ_LOG(4, kDecodeSender, "Error decoding message: %.*s", n, reason);
            make_error_response(pool, msg, p_response, STUN_SC_BAD_REQUEST, reason);
            return PJNATH_ESTUNINATTRLEN;
        }
        const pj_uint8_t* value = body + pos + 4;
        if (desc != nullptr) {
            stun_attr_hdr* attr = nullptr;
            pj_status_t status = stun_attr_decode(pool, type, desc, value, value_len, &attr);
            if (status != PJ_SUCCESS) {
                char text[80], reason[128];
                pj_strerror(status, text, sizeof text);
                std::snprintf(reason, sizeof reason, "%s in %s", text, desc->name);
                PJ_LOG(4, kDecodeSender, "Error parsing STUN attribute %s: %s", desc->name, text);
                make_error_response(pool, msg, p_response, STUN_SC_BAD_REQUEST, reason);
                return status;
            }
            // Runs after the attribute was decoded, so a malformed duplicate is reported with its
            // parse error and not as a duplicate.
            status = check_position(type, has_msgint, has_fingerprint);
            if (status == PJ_SUCCESS && msg->attr_count >= STUN_MAX_ATTR)
                status = PJNATH_ESTUNTOOMANYATTR;
            if (status != PJ_SUCCESS) {
                make_error_response(pool, msg, p_response, STUN_SC_BAD_REQUEST, nullptr);
                return status;
            }
            has_msgint = has_msgint || type == STUN_ATTR_MESSAGE_INTEGRITY;
            has_fingerprint = has_fingerprint || type == STUN_ATTR_FINGERPRINT;
            msg->attr[msg->attr_count++] = attr;
        } else {
            PJ_LOG(4, kDecodeSender, "Unrecognized attribute type %d", type);
            // The STUN standard requires types up to 0x7FFF to be understood, so an unknown one
            // ends decoding; one from 0x8000 on is skipped and leaves no entry in msg->attr.
            if (type <= 0x7FFF) {
                make_unknown_response(pool, msg, p_response, static_cast<pj_uint16_t>(type));
                return pj_status_from_stun_code(STUN_SC_UNKNOWN_ATTRIBUTE);
            }
        }
        pos += 4 + padded;
    }
    // One to three bytes are left, too few for an attribute header, for instance 2 when a body of
    // 10 holds one attribute with a 4-byte value. No error response is made for this case.
    if (pos < body_len) {
        PJ_LOG(4, kDecodeSender, "Error decoding STUN message: unparsed trailing %d bytes",
               static_cast<int>(body_len - pos));
        return PJNATH_EINSTUNMSGLEN;
    }
    *out = msg;
    // Lets the reader of a stream find where the next message starts; like *out, it is written on
    // success only.
    if (parsed_len != nullptr) *parsed_len = body_len + STUN_HEADER_SIZE;
    return PJ_SUCCESS;
}
