/*
 * Converts single STUN attributes between wire bytes and typed records, driven by a table that
 * gives each known type a name and a value kind. A caller looks up the descriptor first and passes
 * it to stun_attr_decode or stun_attr_encode, which switch on the kind. Decoding checks the
 * length, then builds the record from the caller's pool; encoding reserves header, value and
 * padding in one step, then fills in the value. The only mutable shared state is the padding
 * character for strings, which is atomic.
 */
#include "nat/p2p/pjnath/stun_attr_table.h"

#include <arpa/inet.h>

#include <atomic>
#include <cstring>

#include "nat/p2p/pjnath/nat_errno.h"
#include "nat/p2p/pjnath/stun_bytes.h"
#include "pj/pool.h"
#include "pj/status.h"
#include "pj/string.h"

namespace {

using K = stun_attr_kind;

// The null name marks a type number without an attribute. stun_find_attr_desc turns such a slot
// into a null result, so the kind given here is never acted on.
constexpr stun_attr_desc kNone{nullptr, K::empty, false};

// Types 0x0000 .. 0x0027, by index.
constexpr stun_attr_desc kLow[] = {
    kNone,                                         // 0x0000
    {"MAPPED", K::address, false},                 // 0x0001
    {"RESPONSE", K::address, false},               // 0x0002
    {"CHANGE-REQUEST", K::uint32, false},          // 0x0003
    {"SOURCE", K::address, false},                 // 0x0004
    {"CHANGED-ADDRESS", K::address, false},        // 0x0005
    {"USERNAME", K::string, false},                // 0x0006
    {"PASSWORD", K::string, false},                // 0x0007
    {"MESSAGE-INTEGRITY", K::integrity, false},    // 0x0008
    {"ERROR", K::errcode, false},                  // 0x0009
    {"UNKNOWN", K::unknown_list, false},           // 0x000A
    {"REFLECTED-FROM", K::address, false},         // 0x000B
    kNone,                                         // 0x000C
    {"LIFETIME", K::uint32, false},                // 0x000D
    kNone,                                         // 0x000E
    {"MAGIC", K::uint32, false},                   // 0x000F
    {"BANDWIDTH", K::uint32, false},               // 0x0010
    kNone,                                         // 0x0011
    {"REMOTE", K::address, false},                 // 0x0012
    {"DATA", K::binary, false},                    // 0x0013
    {"REALM", K::string, false},                   // 0x0014
    {"NONCE", K::string, false},                   // 0x0015
    {"RELAY", K::address, false},                  // 0x0016
    {"REQUESTED-ADDRESS-TYPE", K::uint32, false},  // 0x0017
    {"REQUESTED-PORT-PROPS", K::uint32, false},    // 0x0018
    {"REQUESTED-TRANSPORT", K::uint32, false},     // 0x0019
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,
    kNone,                                        // 0x001A .. 0x001F
    {"XOR-MAPPED", K::address, false},            // 0x0020
    {"TIMER-VAL", K::uint32, false},              // 0x0021
    {"REQUESTED-IP", K::address, true},           // 0x0022
    {"XOR-REFLECTED-FROM", K::address, false},    // 0x0023
    {"PRIORITY", K::uint32, false},               // 0x0024
    {"USECAND", K::empty, false},                 // 0x0025
    {"XOR-INTERNAL-ADDRESS", K::address, false},  // 0x0026
    {"USERID", K::string, false},                 // 0x0027
};
// Ties the row count to the 0x28 bound in stun_find_attr_desc. Rows are found by position, so a
// dropped or extra row would shift the types after it.
static_assert(sizeof kLow / sizeof kLow[0] == 0x28);

// Types 0x8021 .. 0x802B, by index from 0x8021.
constexpr stun_attr_desc kHigh[] = {
    kNone,                                   // 0x8021
    {"SERVER", K::string, false},            // 0x8022
    {"ALTERNATE-SERVER", K::address, true},  // 0x8023
    {"REFRESH-INTERVAL", K::uint32, false},  // 0x8024
    kNone,
    kNone,
    kNone,                                      // 0x8025 .. 0x8027
    {"FINGERPRINT", K::uint32, false},          // 0x8028
    {"ICE-CONTROLLED", K::uint64, false},       // 0x8029
    {"ICE-CONTROLLING", K::uint64, false},      // 0x802A
    {"ICE_NOMINATE_RESULT", K::uint32, false},  // 0x802B
};
// 0x802B - 0x8021 + 1 = 11 rows, the range that stun_find_attr_desc accepts.
static_assert(sizeof kHigh / sizeof kHigh[0] == 0x0B);

// Shared by the whole process: a change affects string attributes encoded afterwards on any
// thread.
std::atomic<int> g_padding_char{0};

// Reads an IPv4 address value: byte 1 is the family, bytes 2 and 3 the port, bytes 4 to 7 the
// address. Byte 0 is ignored.
pj_status_t decode_address(pj_pool_t* pool, unsigned type, const stun_attr_desc* desc,
                           const pj_uint8_t* v, unsigned len, stun_attr_hdr** out) {
    // The length test must come first, because the family, port and address reads rely on eight
    // bytes being there.
    if (len != 8) return PJNATH_ESTUNINATTRLEN;
    if (v[1] != 1) return PJNATH_ESTUNIPV6NOTSUPP;
    auto* a = stun_new_attr<stun_sockaddr_attr>(pool, type, len);
    if (a == nullptr) return PJ_ENOMEM;
    a->sockaddr.ipv4.sin_family = AF_INET;
    pj_uint16_t port = stun_get16(v + 2);
    pj_uint32_t addr = stun_get32(v + 4);
    // The mask is removed from every address type not flagged plain in the table, so MAPPED is
    // unmasked just like XOR-MAPPED. xor_encoded records this, so that encoding the record again
    // puts the mask back; for plain types it stays zero from the zeroed allocation.
    if (!desc->plain_address) {
        port ^= STUN_XOR_PORT_MASK;
        addr ^= STUN_MAGIC;
        a->xor_encoded = PJ_TRUE;
    }
    // The XOR above works on host-order numbers; only the result goes into network order, as a
    // sockaddr requires.
    a->sockaddr.ipv4.sin_port = htons(port);
    a->sockaddr.ipv4.sin_addr.s_addr = htonl(addr);
    *out = &a->hdr;
    return PJ_SUCCESS;
}

// Handles the kinds whose value has one exact length; any other length gives PJNATH_ESTUNINATTRLEN
// before the value is read.
pj_status_t decode_fixed(pj_pool_t* pool, unsigned type, stun_attr_kind kind, const pj_uint8_t* v,
                         unsigned len, stun_attr_hdr** out) {
    switch (kind) {
        case K::uint32: {
            if (len != 4) return PJNATH_ESTUNINATTRLEN;
            stun_uint_attr* a = nullptr;
            pj_status_t status =
                stun_uint_attr_create(pool, static_cast<int>(type), stun_get32(v), &a);
            if (status == PJ_SUCCESS) *out = &a->hdr;
            return status;
        }
        case K::uint64: {
            if (len != 8) return PJNATH_ESTUNINATTRLEN;
            // The high word comes first on the wire, as in the encoder: 00 00 00 01 00 00 00 02
            // means hi 1 and lo 2. The brace order therefore needs lo to be the first member of
            // pj_timestamp.
            const pj_timestamp value{stun_get32(v + 4), stun_get32(v)};
            stun_uint64_attr* a = nullptr;
            pj_status_t status = stun_uint64_attr_create(pool, static_cast<int>(type), &value, &a);
            if (status == PJ_SUCCESS) *out = &a->hdr;
            return status;
        }
        case K::empty: {
            if (len != 0) return PJNATH_ESTUNINATTRLEN;
            stun_empty_attr* a = nullptr;
            pj_status_t status = stun_empty_attr_create(pool, static_cast<int>(type), &a);
            if (status == PJ_SUCCESS) *out = &a->hdr;
            return status;
        }
        default: {  // integrity
            // 20 bytes is the size of an HMAC-SHA1. The hash is only stored here, not checked
            // against the message.
            if (len != 20) return PJNATH_ESTUNINATTRLEN;
            auto* a = stun_new_attr<stun_msgint_attr>(pool, type, len);
            if (a == nullptr) return PJ_ENOMEM;
            std::memcpy(a->hmac, v, 20);
            *out = &a->hdr;
            return PJ_SUCCESS;
        }
    }
}

pj_status_t decode_variable(pj_pool_t* pool, unsigned type, stun_attr_kind kind,
                            const pj_uint8_t* v, unsigned len, stun_attr_hdr** out) {
    switch (kind) {
        case K::string: {
            // A view of the input bytes without a terminator; its end is known only from the
            // length.
            const pj_str_t value{reinterpret_cast<char*>(const_cast<pj_uint8_t*>(v)),
                                 static_cast<pj_ssize_t>(len)};
            stun_string_attr* a = nullptr;
            pj_status_t status = stun_string_attr_create(pool, static_cast<int>(type), &value, &a);
            if (status == PJ_SUCCESS) *out = &a->hdr;
            return status;
        }
        case K::errcode: {
            // Two leading bytes, the hundreds and the remainder are mandatory; the reason may be
            // empty.
            if (len < 4) return PJNATH_ESTUNINATTRLEN;
            auto* a = stun_new_attr<stun_errcode_attr>(pool, type, len);
            if (a == nullptr) return PJ_ENOMEM;
            // Bytes 4 and 38 give 438.
            a->err_code = v[2] * 100 + v[3];
            pj_str_t src{reinterpret_cast<char*>(const_cast<pj_uint8_t*>(v + 4)),
                         static_cast<pj_ssize_t>(len - 4)};
            // The reason is duplicated into the pool, so the record does not point into the input
            // buffer.
            if (!pj_str_present(pj_strdup(pool, &a->reason, &src))) return PJ_ENOMEM;
            *out = &a->hdr;
            return PJ_SUCCESS;
        }
        case K::unknown_list: {
            // Checked before the loop below, which would otherwise store as many entries as the
            // sender claims.
            if (len / 2 > STUN_MAX_UNKNOWN_ATTRS) return PJ_ETOOMANY;
            auto* a = stun_new_attr<stun_unknown_attr>(pool, type, len);
            if (a == nullptr) return PJ_ENOMEM;
            // An odd last byte is dropped: a length of 5 gives 2 entries.
            a->attr_count = len / 2;
            for (unsigned i = 0; i < a->attr_count; ++i) a->attrs[i] = stun_get16(v + 2 * i);
            *out = &a->hdr;
            return PJ_SUCCESS;
        }
        default: {  // binary; the copy is followed by a zero byte
            stun_binary_attr* a = nullptr;
            pj_status_t status = stun_binary_attr_create(pool, static_cast<int>(type), v, len, &a);
            if (status == PJ_SUCCESS) *out = &a->hdr;
            return status;
        }
    }
}

// Writes the header and reserves the padded value; the padding is filled with `pad`.
pj_uint8_t* begin_attr(const stun_attr_hdr* attr, unsigned len, pj_uint8_t* buf, pj_size_t room,
                       pj_size_t* written, int pad) {
    // For a value of 5 bytes the total is 4 + 8 = 12, of which the last 3 are padding.
    pj_size_t total = 4 + stun_padded(len);
    // Tested before the first write, so on a null result neither buf nor *written has changed.
    if (room < total) return nullptr;
    stun_put16(buf, attr->type);
    // The length field carries the unpadded length; a reader has to round it up itself to find the
    // next attribute.
    stun_put16(buf + 2, len);
    std::memset(buf + 4 + len, pad, total - 4 - len);
    *written = total;
    // Only header and padding are filled so far; the caller must write all len value bytes.
    return buf + 4;
}

}  // namespace

// Maps a type to its row through two dense ranges: 0x8028 is row 7 of the high table, FINGERPRINT.
// Types outside both ranges and empty slots give null.
const stun_attr_desc* stun_find_attr_desc(unsigned type) {
    const stun_attr_desc* d = nullptr;
    if (type < 0x28)
        d = &kLow[type];
    else if (type >= 0x8021 && type <= 0x802B)
        d = &kHigh[type - 0x8021];
    return (d != nullptr && d->name != nullptr) ? d : nullptr;
}

// Never returns null, so the result can be printed directly.
const char* stun_get_attr_name(unsigned attr_type) {
    const stun_attr_desc* d = stun_find_attr_desc(attr_type);
    return d ? d->name : "???";
}

// Keeps only the low byte, so 0x120 is stored as 0x20, and returns the previous character, which
// lets a caller restore it later.
int stun_set_padding_char(int ch) {
    return g_padding_char.exchange(ch & 0xFF);
}

// desc is dereferenced at once, so a null lookup result must be handled before the call. *out is
// written only on success.
pj_status_t stun_attr_decode(pj_pool_t* pool, unsigned type, const stun_attr_desc* desc,
                             const pj_uint8_t* value, unsigned len, stun_attr_hdr** out) {
    switch (desc->kind) {
        case K::address:
            return decode_address(pool, type, desc, value, len, out);
        case K::uint32:
        case K::uint64:
        case K::empty:
        case K::integrity:
            return decode_fixed(pool, type, desc->kind, value, len, out);
        // Kinds not listed above go to decode_variable, where one without a case of its own is
        // treated as binary.
        default:
            return decode_variable(pool, type, desc->kind, value, len, out);
    }
}

// The kind decides which record type attr is cast to, so desc must belong to the attribute that
// was really built. The wire length comes from the record's content, not from its header's length
// field. Every failure is found before the first write, so buf and *written are then unchanged.
pj_status_t stun_attr_encode(const stun_attr_hdr* attr, const stun_attr_desc* desc, pj_uint8_t* buf,
                             pj_size_t room, pj_size_t* written) {
    pj_uint8_t* v = nullptr;
    switch (desc->kind) {
        case K::address: {
            const auto* a = reinterpret_cast<const stun_sockaddr_attr*>(attr);
            if (a->sockaddr.addr.sa_family != AF_INET) return PJ_EINVAL;
            if ((v = begin_attr(attr, 8, buf, room, written, 0)) == nullptr) return PJ_ETOOSMALL;
            pj_uint16_t port = ntohs(a->sockaddr.ipv4.sin_port);
            pj_uint32_t addr = ntohl(a->sockaddr.ipv4.sin_addr.s_addr);
            // The record's own flag decides here, not plain_address in the table, so whoever
            // builds a record chooses whether it is masked.
            if (a->xor_encoded) {
                port ^= STUN_XOR_PORT_MASK;
                addr ^= STUN_MAGIC;
            }
            v[0] = 0;
            // Family 1 is IPv4, the only value decode_address accepts.
            v[1] = 1;
            stun_put16(v + 2, port);
            stun_put32(v + 4, addr);
            return PJ_SUCCESS;
        }
        case K::uint32: {
            if ((v = begin_attr(attr, 4, buf, room, written, 0)) == nullptr) return PJ_ETOOSMALL;
            stun_put32(v, reinterpret_cast<const stun_uint_attr*>(attr)->value);
            return PJ_SUCCESS;
        }
        case K::uint64: {
            const auto* a = reinterpret_cast<const stun_uint64_attr*>(attr);
            if ((v = begin_attr(attr, 8, buf, room, written, 0)) == nullptr) return PJ_ETOOSMALL;
            stun_put32(v, a->value.hi);
            stun_put32(v + 4, a->value.lo);
            return PJ_SUCCESS;
        }
        case K::empty:
            return begin_attr(attr, 0, buf, room, written, 0) ? PJ_SUCCESS : PJ_ETOOSMALL;
        case K::integrity: {
            if ((v = begin_attr(attr, 20, buf, room, written, 0)) == nullptr) return PJ_ETOOSMALL;
            // Copies the hash already in the record; nothing is computed here, so it must have
            // been set beforehand.
            std::memcpy(v, reinterpret_cast<const stun_msgint_attr*>(attr)->hmac, 20);
            return PJ_SUCCESS;
        }
        case K::string: {
            const auto* a = reinterpret_cast<const stun_string_attr*>(attr);
            // A null pointer counts as an empty string whatever slen says. A negative slen becomes
            // a huge unsigned number and fails the next test.
            unsigned len = a->value.ptr ? static_cast<unsigned>(a->value.slen) : 0;
            if (len > 0xFFFF) return PJ_ETOOBIG;
            // Strings alone use the configurable padding character; the other kinds pad with zero.
            v = begin_attr(attr, len, buf, room, written, g_padding_char.load());
            if (v == nullptr) return PJ_ETOOSMALL;
            // The guard keeps a null pointer away from memcpy, which does not allow one even for
            // zero bytes.
            if (len > 0) std::memcpy(v, a->value.ptr, len);
            return PJ_SUCCESS;
        }
        case K::errcode: {
            const auto* a = reinterpret_cast<const stun_errcode_attr*>(attr);
            unsigned rlen = a->reason.ptr ? static_cast<unsigned>(a->reason.slen) : 0;
            // The four fixed bytes share the 16-bit length, which leaves at most 65531 for the
            // reason.
            if (rlen > 0xFFFF - 4) return PJ_ETOOBIG;
            if ((v = begin_attr(attr, 4 + rlen, buf, room, written, 0)) == nullptr)
                return PJ_ETOOSMALL;
            v[0] = v[1] = 0;
            // The reverse of the decoder: 438 is written as 4 and 38.
            v[2] = static_cast<pj_uint8_t>(a->err_code / 100);
            v[3] = static_cast<pj_uint8_t>(a->err_code % 100);
            if (rlen > 0) std::memcpy(v + 4, a->reason.ptr, rlen);
            return PJ_SUCCESS;
        }
        case K::unknown_list: {
            const auto* a = reinterpret_cast<const stun_unknown_attr*>(attr);
            // A count above the limit is cut without an error, whereas the decoder refuses such a
            // list with PJ_ETOOMANY.
            unsigned n =
                a->attr_count > STUN_MAX_UNKNOWN_ATTRS ? STUN_MAX_UNKNOWN_ATTRS : a->attr_count;
            if ((v = begin_attr(attr, 2 * n, buf, room, written, 0)) == nullptr)
                return PJ_ETOOSMALL;
            for (unsigned i = 0; i < n; ++i) stun_put16(v + 2 * i, a->attrs[i]);
            return PJ_SUCCESS;
        }
        case K::binary: {
            const auto* a = reinterpret_cast<const stun_binary_attr*>(attr);
            if (a->length > 0xFFFF) return PJ_ETOOBIG;
            if ((v = begin_attr(attr, a->length, buf, room, written, 0)) == nullptr)
                return PJ_ETOOSMALL;
            if (a->length > 0) std::memcpy(v, a->data, a->length);
            return PJ_SUCCESS;
        }
    }
    // Each kind of the enum returns from its own case, so only a value outside the enum gets here.
    return PJ_EBUG;
}
