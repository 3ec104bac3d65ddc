/*
 * Builds STUN messages and their attributes as records in the caller's pool. Each attribute kind
 * has a creator that checks its arguments, allocates the record and copies the value, and an
 * adding twin that runs the creator and appends the result to a message. Output pointers are
 * written only on success, and what a failed call had allocated stays in the pool until that is
 * released. The one piece of shared state is the atomic counter behind new transaction ids.
 */
#include "nat/p2p/pjnath/stun_msg.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "nat/p2p/pjnath/nat_errno.h"
#include "nat/p2p/pjnath/stun_attr_table.h"
#include "pj/pool.h"
#include "pj/rand.h"
#include "pj/status.h"
#include "pj/string.h"

namespace {

// Atomic, so threads creating messages at the same time still draw different numbers.
std::atomic<pj_uint32_t> g_tsx_counter{0};

// Process id, a random number and the counter, each as it lies in memory (little-endian).
void make_tsx_id(pj_uint8_t tsx_id[12]) {
    pj_uint32_t words[3];
    words[0] = static_cast<pj_uint32_t>(getpid());
    // Two draws of 16 bits fill the upper and the lower half, as a single draw need not deliver 32
    // random bits.
    words[1] = (static_cast<pj_uint32_t>(pj_rand() & 0xFFFF) << 16) |
               static_cast<pj_uint32_t>(pj_rand() & 0xFFFF);
    // fetch_add returns the old value, so the first id made carries 1. This word alone keeps ids
    // of one process apart until the counter wraps after 2^32 of them.
    words[2] = g_tsx_counter.fetch_add(1) + 1;
    std::memcpy(tsx_id, words, sizeof words);
}

// Appends an attribute once its creator (called first) has succeeded.
template <typename T, typename Create>
pj_status_t add_created(stun_message* msg, Create create) {
    // The creator is called at once, so the twins' lambdas may capture their arguments by
    // reference. If it fails, the message is left unchanged.
    T* attr = nullptr;
    pj_status_t status = create(&attr);
    return status == PJ_SUCCESS ? stun_msg_add_attr(msg, &attr->hdr) : status;
}

}  // namespace

pj_status_t stun_msg_create(pj_pool_t* pool, unsigned msg_type, pj_uint32_t magic,
                            const pj_uint8_t tsx_id[12], stun_message** out) {
    if (pool == nullptr || out == nullptr) return PJ_EINVAL;
    // The zeroed record is what makes the attribute count start at 0; the header's length is 0 too
    // and is not updated as attributes are added.
    auto* msg = pj_pool_zalloc_t<stun_message>(pool);
    if (msg == nullptr) return PJ_ENOMEM;
    msg->hdr.magic = magic;
    msg->hdr.type = static_cast<pj_uint16_t>(msg_type);
    if (tsx_id != nullptr)
        std::memcpy(msg->hdr.tsx_id, tsx_id, sizeof msg->hdr.tsx_id);
    else
        make_tsx_id(msg->hdr.tsx_id);
    *out = msg;
    return PJ_SUCCESS;
}

pj_status_t stun_msg_create_response(pj_pool_t* pool, const stun_message* request,
                                     unsigned err_code, const pj_str_t* reason,
                                     stun_message** out) {
    if (pool == nullptr || request == nullptr || out == nullptr) return PJ_EINVAL;
    if (!stun_is_request(request->hdr.type)) return PJNATH_EINSTUNMSGTYPE;
    // A request 0x0001 becomes 0x0101 with err_code 0 and 0x0111 with any other code.
    unsigned type = stun_get_method(request->hdr.type) |
                    (err_code == 0 ? STUN_SUCCESS_CLASS : STUN_ERROR_CLASS);
    stun_message* response;
    // Magic and transaction id are taken from the request, so that the requester can match the
    // answer to it.
    pj_status_t status =
        stun_msg_create(pool, type, request->hdr.magic, request->hdr.tsx_id, &response);
    if (status != PJ_SUCCESS) return status;
    if (err_code != 0) {
        status = stun_msg_add_errcode_attr(pool, response, static_cast<int>(err_code), reason);
        if (status != PJ_SUCCESS) return status;
    }
    *out = response;
    return PJ_SUCCESS;
}

pj_status_t stun_msg_add_attr(stun_message* msg, stun_attr_hdr* attr) {
    if (msg == nullptr || attr == nullptr) return PJ_EINVAL;
    if (msg->attr_count >= STUN_MAX_ATTR) return PJ_ETOOMANY;
    // Only the pointer is stored, so the attribute must live as long as the message; using the
    // same pool for both ensures that. The order of adding is the order in the array.
    msg->attr[msg->attr_count++] = attr;
    return PJ_SUCCESS;
}

// index is a position in the array, not a count of matches. With the type at positions 0 and 2,
// index 1 finds the one at 2; to go on searching, pass the position after the last hit.
stun_attr_hdr* stun_msg_find_attr(const stun_message* msg, int type, unsigned index) {
    if (msg == nullptr) return nullptr;
    for (unsigned i = index; i < msg->attr_count; ++i) {
        if (msg->attr[i]->type == type) return msg->attr[i];
    }
    return nullptr;
}

pj_status_t stun_sockaddr_attr_create(pj_pool_t* pool, int type, pj_bool_t xor_encoded,
                                      const void* addr, unsigned addr_len,
                                      stun_sockaddr_attr** out) {
    if (pool == nullptr || addr == nullptr || out == nullptr) return PJ_EINVAL;
    // The size alone tells the address family apart, and it also bounds the copy into the record
    // below.
    if (addr_len != sizeof(sockaddr_in) && addr_len != sizeof(sockaddr_in6)) return PJ_EINVAL;
    auto* a = stun_new_attr<stun_sockaddr_attr>(pool, type, 8);
    if (a == nullptr) return PJ_ENOMEM;
    a->xor_encoded = xor_encoded;
    std::memcpy(&a->sockaddr, addr, addr_len);
    *out = a;
    return PJ_SUCCESS;
}

pj_status_t stun_msg_add_sockaddr_attr(pj_pool_t* pool, stun_message* msg, int type,
                                       pj_bool_t xor_encoded, const void* addr, unsigned addr_len) {
    return add_created<stun_sockaddr_attr>(msg, [&](stun_sockaddr_attr** out) {
        return stun_sockaddr_attr_create(pool, type, xor_encoded, addr, addr_len, out);
    });
}

pj_status_t stun_string_attr_create(pj_pool_t* pool, int type, const pj_str_t* value,
                                    stun_string_attr** out) {
    if (pool == nullptr || value == nullptr || out == nullptr) return PJ_EINVAL;
    // The attribute's length field has 16 bits, so a longer text could not be described by it.
    if (value->slen < 0 || value->slen > 0xFFFF) return PJ_EINVAL;
    auto* a = stun_new_attr<stun_string_attr>(pool, type, static_cast<unsigned>(value->slen));
    if (a == nullptr) return PJ_ENOMEM;
    // An empty value may come with a null pointer. It is replaced because the test below takes a
    // null result for a failed allocation and would otherwise refuse the empty text.
    pj_str_t src{value->ptr ? value->ptr : const_cast<char*>(""), value->slen};
    if (!pj_str_present(pj_strdup(pool, &a->value, &src))) return PJ_ENOMEM;
    *out = a;
    return PJ_SUCCESS;
}

pj_status_t stun_msg_add_string_attr(pj_pool_t* pool, stun_message* msg, int type,
                                     const pj_str_t* value) {
    return add_created<stun_string_attr>(msg, [&](stun_string_attr** out) {
        return stun_string_attr_create(pool, type, value, out);
    });
}

pj_status_t stun_uint_attr_create(pj_pool_t* pool, int type, pj_uint32_t value,
                                  stun_uint_attr** out) {
    if (pool == nullptr || out == nullptr) return PJ_EINVAL;
    auto* a = stun_new_attr<stun_uint_attr>(pool, type, 4);
    if (a == nullptr) return PJ_ENOMEM;
    a->value = value;
    *out = a;
    return PJ_SUCCESS;
}

pj_status_t stun_msg_add_uint_attr(pj_pool_t* pool, stun_message* msg, int type,
                                   pj_uint32_t value) {
    return add_created<stun_uint_attr>(
        msg, [&](stun_uint_attr** out) { return stun_uint_attr_create(pool, type, value, out); });
}

pj_status_t stun_uint64_attr_create(pj_pool_t* pool, int type, const pj_timestamp* value,
                                    stun_uint64_attr** out) {
    if (pool == nullptr || value == nullptr || out == nullptr) return PJ_EINVAL;
    auto* a = stun_new_attr<stun_uint64_attr>(pool, type, 8);
    if (a == nullptr) return PJ_ENOMEM;
    a->value = *value;
    *out = a;
    return PJ_SUCCESS;
}

pj_status_t stun_msg_add_uint64_attr(pj_pool_t* pool, stun_message* msg, int type,
                                     const pj_timestamp* value) {
    return add_created<stun_uint64_attr>(msg, [&](stun_uint64_attr** out) {
        return stun_uint64_attr_create(pool, type, value, out);
    });
}

pj_status_t stun_empty_attr_create(pj_pool_t* pool, int type, stun_empty_attr** out) {
    if (pool == nullptr || out == nullptr) return PJ_EINVAL;
    // Length 0: the attribute carries its meaning by being there.
    auto* a = stun_new_attr<stun_empty_attr>(pool, type, 0);
    if (a == nullptr) return PJ_ENOMEM;
    *out = a;
    return PJ_SUCCESS;
}

pj_status_t stun_msg_add_empty_attr(pj_pool_t* pool, stun_message* msg, int type) {
    return add_created<stun_empty_attr>(
        msg, [&](stun_empty_attr** out) { return stun_empty_attr_create(pool, type, out); });
}

pj_status_t stun_msgint_attr_create(pj_pool_t* pool, stun_msgint_attr** out) {
    if (pool == nullptr || out == nullptr) return PJ_EINVAL;
    // 20 is the size of an HMAC-SHA1 digest.
    auto* a = stun_new_attr<stun_msgint_attr>(pool, STUN_ATTR_MESSAGE_INTEGRITY, 20);
    if (a == nullptr) return PJ_ENOMEM;
    *out = a;
    return PJ_SUCCESS;
}

pj_status_t stun_msg_add_msgint_attr(pj_pool_t* pool, stun_message* msg) {
    return add_created<stun_msgint_attr>(
        msg, [&](stun_msgint_attr** out) { return stun_msgint_attr_create(pool, out); });
}

// Picks the reason in three steps: the caller's text, which may be empty but present, then the
// standard one for the code, then a generated one.
pj_status_t stun_errcode_attr_create(pj_pool_t* pool, int err_code, const pj_str_t* reason,
                                     stun_errcode_attr** out) {
    if (pool == nullptr || out == nullptr || err_code < 0 || err_code > 699) return PJ_EINVAL;
    pj_str_t text{nullptr, 0};
    // Must stay in scope until the text has been copied, as text may point into it. The longest
    // result, "Unknown error 699", takes 18 bytes with its terminator.
    char unknown[32];
    if (pj_str_present(reason)) {
        text = *reason;
    } else {
        text = stun_get_err_reason(err_code);
        if (!pj_str_present(&text)) {
            std::snprintf(unknown, sizeof unknown, "Unknown error %d", err_code);
            text = pj_str(unknown);
        }
    }
    // The value is 4 bytes for the code plus the reason, so the reason may have at most 65531
    // bytes for the sum to fit the 16-bit length.
    if (text.slen < 0 || text.slen > 0xFFFF - 4) return PJ_EINVAL;
    auto* a = stun_new_attr<stun_errcode_attr>(pool, STUN_ATTR_ERROR_CODE,
                                               4 + static_cast<unsigned>(text.slen));
    if (a == nullptr) return PJ_ENOMEM;
    a->err_code = err_code;
    if (!pj_str_present(pj_strdup(pool, &a->reason, &text))) return PJ_ENOMEM;
    *out = a;
    return PJ_SUCCESS;
}

pj_status_t stun_msg_add_errcode_attr(pj_pool_t* pool, stun_message* msg, int err_code,
                                      const pj_str_t* reason) {
    return add_created<stun_errcode_attr>(msg, [&](stun_errcode_attr** out) {
        return stun_errcode_attr_create(pool, err_code, reason, out);
    });
}

pj_status_t stun_unknown_attr_create(pj_pool_t* pool, unsigned count, const pj_uint16_t types[],
                                     stun_unknown_attr** out) {
    // The upper bound also guards the loop below, which writes into an array of fixed size inside
    // the record.
    if (pool == nullptr || out == nullptr || count >= STUN_MAX_UNKNOWN_ATTRS) return PJ_EINVAL;
    if (count > 0 && types == nullptr) return PJ_EINVAL;
    // Each type takes two bytes, so three types give a length of 6; padding is not counted.
    auto* a = stun_new_attr<stun_unknown_attr>(pool, STUN_ATTR_UNKNOWN_ATTRIBUTES, 2 * count);
    if (a == nullptr) return PJ_ENOMEM;
    a->attr_count = count;
    for (unsigned i = 0; i < count; ++i) a->attrs[i] = types[i];
    *out = a;
    return PJ_SUCCESS;
}

pj_status_t stun_msg_add_unknown_attr(pj_pool_t* pool, stun_message* msg, unsigned count,
                                      const pj_uint16_t types[]) {
    return add_created<stun_unknown_attr>(msg, [&](stun_unknown_attr** out) {
        return stun_unknown_attr_create(pool, count, types, out);
    });
}

pj_status_t stun_binary_attr_create(pj_pool_t* pool, int type, const pj_uint8_t* data,
                                    unsigned length, stun_binary_attr** out) {
    if (pool == nullptr || out == nullptr || (length > 0 && data == nullptr)) return PJ_EINVAL;
    if (length > 0xFFFF) return PJ_EINVAL;
    auto* a = stun_new_attr<stun_binary_attr>(pool, type, length);
    if (a == nullptr) return PJ_ENOMEM;
    // The extra byte holds the closing zero and keeps the request above zero bytes for an empty
    // value, so a null result can only mean failure.
    a->data = static_cast<pj_uint8_t*>(pj_pool_alloc(pool, length + 1));
    if (a->data == nullptr) return PJ_ENOMEM;
    if (length > 0) std::memcpy(a->data, data, length);
    a->data[length] = 0;
    // Kept a second time next to the 16-bit header length, without the closing zero.
    a->length = length;
    *out = a;
    return PJ_SUCCESS;
}

pj_status_t stun_msg_add_binary_attr(pj_pool_t* pool, stun_message* msg, int type,
                                     const pj_uint8_t* data, unsigned length) {
    return add_created<stun_binary_attr>(msg, [&](stun_binary_attr** out) {
        return stun_binary_attr_create(pool, type, data, length, out);
    });
}

// The result is a string literal for every input, so it can be logged directly and must not be
// freed.
const char* stun_get_method_name(unsigned msg_type) {
    static const char* const kNames[] = {
        "Unknown",       "Binding", "Shared Secret",          "Allocate",
        "Send",          "Data",    "Set Active Destination", "Connect",
        "Connect Status"};
    // The class bits are masked out first: 0x0113 gives method 3, "Allocate", just as 0x0003 does.
    unsigned method = stun_get_method(msg_type);
    return method < sizeof kNames / sizeof kNames[0] ? kNames[method] : "???";
}

const char* stun_get_class_name(unsigned msg_type) {
    // The mask keeps the two class bits and drops the method: 0x0116 leaves 0x0110, an
    // "err_response".
    switch (msg_type & STUN_CLASS_MASK) {
        case STUN_REQUEST_CLASS:
            return "request";
        case STUN_INDICATION_CLASS:
            return "indication";
        case STUN_SUCCESS_CLASS:
            return "response";
        case STUN_ERROR_CLASS:
            return "err_response";
        default:
            return "???";
    }
}
