// The message codec of pellam's STUN dialect (module `stun_msg`): the in-memory message record,
// attribute kinds, creation of messages and attributes, encoding, the quick check of a received
// datagram, and decoding.
//
// The dialect's 20-byte header is magic (0x8348B449), transaction id (12 bytes), type, length, in
// this order. Address attributes in XOR form mask the port with 0x2992 and the address with
// 0x8348B449, whatever the magic of the message.
//
// Messages and attributes live in a pool given by the caller and are released with it. The codec
// keeps no state but the transaction counter, the padding character and the attribute table.
#pragma once

#include "pj/sock.h"
#include "pj/types.h"

struct pj_pool_t;

constexpr pj_uint32_t STUN_MAGIC = 0x8348B449;
constexpr pj_uint16_t STUN_XOR_PORT_MASK = 0x2992;
constexpr pj_uint32_t STUN_XOR_FINGERPRINT = 0x5354554E;
constexpr unsigned STUN_HEADER_SIZE = 20;
constexpr unsigned STUN_MAX_ATTR = 16;
constexpr unsigned STUN_MAX_UNKNOWN_ATTRS = 16;

// Options of check and decode.
constexpr unsigned STUN_IS_DATAGRAM = 1;      // the bytes are exactly one datagram
constexpr unsigned STUN_CHECK_PACKET = 2;     // decode runs stun_msg_check first
constexpr unsigned STUN_NO_AUTHENTICATE = 4;  // read by sessions only

// Classes and methods; type = method | class.
constexpr pj_uint16_t STUN_CLASS_MASK = 0x0110;
constexpr pj_uint16_t STUN_METHOD_MASK = 0xFEEF;
constexpr pj_uint16_t STUN_REQUEST_CLASS = 0x0000;
constexpr pj_uint16_t STUN_INDICATION_CLASS = 0x0010;
constexpr pj_uint16_t STUN_SUCCESS_CLASS = 0x0100;
constexpr pj_uint16_t STUN_ERROR_CLASS = 0x0110;

enum stun_method {
    STUN_BINDING_METHOD = 1,
    STUN_SHARED_SECRET_METHOD = 2,
    STUN_ALLOCATE_METHOD = 3,
    STUN_SEND_METHOD = 4,
    STUN_DATA_METHOD = 5,
    STUN_SET_ACTIVE_DEST_METHOD = 6,
    STUN_CONNECT_METHOD = 7,
    STUN_CONNECT_STATUS_METHOD = 8,
};

enum stun_msg_type {
    STUN_BINDING_REQUEST = 0x0001,
    STUN_BINDING_RESPONSE = 0x0101,
    STUN_BINDING_ERROR_RESPONSE = 0x0111,
    STUN_ALLOCATE_REQUEST = 0x0003,
    STUN_ALLOCATE_RESPONSE = 0x0103,
    STUN_ALLOCATE_ERROR_RESPONSE = 0x0113,
    STUN_SET_ACTIVE_DEST_REQUEST = 0x0006,
    STUN_SET_ACTIVE_DEST_RESPONSE = 0x0106,
    STUN_SET_ACTIVE_DEST_ERROR_RESPONSE = 0x0116,
    STUN_SEND_INDICATION = 0x0014,
    STUN_DATA_INDICATION = 0x0015,
};

enum stun_attr_type {
    STUN_ATTR_MAPPED_ADDR = 0x0001,
    STUN_ATTR_RESPONSE_ADDR = 0x0002,
    STUN_ATTR_CHANGE_REQUEST = 0x0003,
    STUN_ATTR_SOURCE_ADDR = 0x0004,
    STUN_ATTR_CHANGED_ADDR = 0x0005,
    STUN_ATTR_USERNAME = 0x0006,
    STUN_ATTR_PASSWORD = 0x0007,
    STUN_ATTR_MESSAGE_INTEGRITY = 0x0008,
    STUN_ATTR_ERROR_CODE = 0x0009,
    STUN_ATTR_UNKNOWN_ATTRIBUTES = 0x000A,
    STUN_ATTR_REFLECTED_FROM = 0x000B,
    STUN_ATTR_LIFETIME = 0x000D,
    STUN_ATTR_MAGIC_COOKIE = 0x000F,
    STUN_ATTR_BANDWIDTH = 0x0010,
    STUN_ATTR_REMOTE_ADDR = 0x0012,
    STUN_ATTR_DATA = 0x0013,
    STUN_ATTR_REALM = 0x0014,
    STUN_ATTR_NONCE = 0x0015,
    STUN_ATTR_RELAY_ADDR = 0x0016,
    STUN_ATTR_REQ_ADDR_TYPE = 0x0017,
    STUN_ATTR_REQ_PORT_PROPS = 0x0018,
    STUN_ATTR_REQ_TRANSPORT = 0x0019,
    STUN_ATTR_XOR_MAPPED_ADDR = 0x0020,
    STUN_ATTR_TIMER_VAL = 0x0021,
    STUN_ATTR_REQ_IP = 0x0022,
    STUN_ATTR_XOR_REFLECTED_FROM = 0x0023,
    STUN_ATTR_PRIORITY = 0x0024,
    STUN_ATTR_USE_CANDIDATE = 0x0025,
    STUN_ATTR_XOR_INTERNAL_ADDR = 0x0026,
    STUN_ATTR_USERID = 0x0027,
    STUN_ATTR_SERVER = 0x8022,
    STUN_ATTR_ALTERNATE_SERVER = 0x8023,
    STUN_ATTR_REFRESH_INTERVAL = 0x8024,
    STUN_ATTR_FINGERPRINT = 0x8028,
    STUN_ATTR_ICE_CONTROLLED = 0x8029,
    STUN_ATTR_ICE_CONTROLLING = 0x802A,
    STUN_ATTR_ICE_NOMINATE_RESULT = 0x802B,
};

inline unsigned stun_get_method(unsigned type) {
    return type & STUN_METHOD_MASK;
}
inline bool stun_is_request(unsigned type) {
    return (type & STUN_CLASS_MASK) == STUN_REQUEST_CLASS;
}
inline bool stun_is_indication(unsigned type) {
    return (type & STUN_CLASS_MASK) == STUN_INDICATION_CLASS;
}
inline bool stun_is_success_response(unsigned type) {
    return (type & STUN_CLASS_MASK) == STUN_SUCCESS_CLASS;
}
inline bool stun_is_error_response(unsigned type) {
    return (type & STUN_CLASS_MASK) == STUN_ERROR_CLASS;
}
inline bool stun_is_response(unsigned type) {
    return (type & STUN_SUCCESS_CLASS) != 0;
}

// Header, numbers in host order.
struct stun_msg_hdr {
    pj_uint32_t magic;
    pj_uint8_t tsx_id[12];
    pj_uint16_t type;
    pj_uint16_t length;
};

// Every attribute record starts with this; `length` is the value length without padding.
struct stun_attr_hdr {
    pj_uint16_t type;
    pj_uint16_t length;
};

struct stun_sockaddr_attr {
    stun_attr_hdr hdr;
    pj_bool_t xor_encoded;
    pj_sockaddr sockaddr;
};
struct stun_uint_attr {
    stun_attr_hdr hdr;
    pj_uint32_t value;
};
struct stun_uint64_attr {
    stun_attr_hdr hdr;
    pj_timestamp value;
};
struct stun_empty_attr {
    stun_attr_hdr hdr;
};
struct stun_string_attr {
    stun_attr_hdr hdr;
    pj_str_t value;
};
struct stun_msgint_attr {
    stun_attr_hdr hdr;
    pj_uint8_t hmac[20];
};
struct stun_errcode_attr {
    stun_attr_hdr hdr;
    int err_code;
    pj_str_t reason;
};
struct stun_unknown_attr {
    stun_attr_hdr hdr;
    unsigned attr_count;
    pj_uint16_t attrs[STUN_MAX_UNKNOWN_ATTRS];
};
// DATA and other raw values; a decoded value is followed by a zero byte not counted in length.
struct stun_binary_attr {
    stun_attr_hdr hdr;
    pj_uint8_t* data;
    unsigned length;
};

struct stun_message {
    stun_msg_hdr hdr;
    unsigned attr_count;
    stun_attr_hdr* attr[STUN_MAX_ATTR];
};

// A message without attributes; a null tsx_id makes a new transaction id.
pj_status_t stun_msg_create(pj_pool_t* pool, unsigned msg_type, pj_uint32_t magic,
                            const pj_uint8_t tsx_id[12], stun_message** out);
// The response to a request: success when err_code is 0, else error with ERROR-CODE (reason, or
// the code's standard reason, or "Unknown error %d"). 370002 when `request` is no request.
pj_status_t stun_msg_create_response(pj_pool_t* pool, const stun_message* request,
                                     unsigned err_code, const pj_str_t* reason, stun_message** out);
// Appends; PJ_ETOOMANY when the message holds 16 attributes.
pj_status_t stun_msg_add_attr(stun_message* msg, stun_attr_hdr* attr);
// The first attribute of `type` at or after `index`, or null.
stun_attr_hdr* stun_msg_find_attr(const stun_message* msg, int type, unsigned index);

// Attribute creators and their adding twins. addr_len must be 16 (IPv4) or 28 (IPv6).
pj_status_t stun_sockaddr_attr_create(pj_pool_t* pool, int type, pj_bool_t xor_encoded,
                                      const void* addr, unsigned addr_len,
                                      stun_sockaddr_attr** out);
pj_status_t stun_msg_add_sockaddr_attr(pj_pool_t* pool, stun_message* msg, int type,
                                       pj_bool_t xor_encoded, const void* addr, unsigned addr_len);
pj_status_t stun_string_attr_create(pj_pool_t* pool, int type, const pj_str_t* value,
                                    stun_string_attr** out);
pj_status_t stun_msg_add_string_attr(pj_pool_t* pool, stun_message* msg, int type,
                                     const pj_str_t* value);
pj_status_t stun_uint_attr_create(pj_pool_t* pool, int type, pj_uint32_t value,
                                  stun_uint_attr** out);
pj_status_t stun_msg_add_uint_attr(pj_pool_t* pool, stun_message* msg, int type, pj_uint32_t value);
pj_status_t stun_uint64_attr_create(pj_pool_t* pool, int type, const pj_timestamp* value,
                                    stun_uint64_attr** out);
pj_status_t stun_msg_add_uint64_attr(pj_pool_t* pool, stun_message* msg, int type,
                                     const pj_timestamp* value);
pj_status_t stun_empty_attr_create(pj_pool_t* pool, int type, stun_empty_attr** out);
pj_status_t stun_msg_add_empty_attr(pj_pool_t* pool, stun_message* msg, int type);
// MESSAGE-INTEGRITY; its value is filled by the encoder.
pj_status_t stun_msgint_attr_create(pj_pool_t* pool, stun_msgint_attr** out);
pj_status_t stun_msg_add_msgint_attr(pj_pool_t* pool, stun_message* msg);
pj_status_t stun_errcode_attr_create(pj_pool_t* pool, int err_code, const pj_str_t* reason,
                                     stun_errcode_attr** out);
pj_status_t stun_msg_add_errcode_attr(pj_pool_t* pool, stun_message* msg, int err_code,
                                      const pj_str_t* reason);
// At most 15 types.
pj_status_t stun_unknown_attr_create(pj_pool_t* pool, unsigned count, const pj_uint16_t types[],
                                     stun_unknown_attr** out);
pj_status_t stun_msg_add_unknown_attr(pj_pool_t* pool, stun_message* msg, unsigned count,
                                      const pj_uint16_t types[]);
pj_status_t stun_binary_attr_create(pj_pool_t* pool, int type, const pj_uint8_t* data,
                                    unsigned length, stun_binary_attr** out);
pj_status_t stun_msg_add_binary_attr(pj_pool_t* pool, stun_message* msg, int type,
                                     const pj_uint8_t* data, unsigned length);

// Quick test whether `pdu` may be a message of the dialect (0, 370001, 370002, 370022, 370030).
pj_status_t stun_msg_check(const pj_uint8_t* pdu, pj_size_t len, unsigned options);
// The lighter form: length, type byte and header length only.
pj_status_t stun_msg_check_header(const pj_uint8_t* pdu, pj_size_t len, unsigned options);

// Decodes one message into the pool. `parsed_len` and `p_response` are optional; an error
// response is made only for a request that fails to decode. Never reads past `len`.
pj_status_t stun_msg_decode(pj_pool_t* pool, const pj_uint8_t* pdu, pj_size_t len, unsigned options,
                            stun_message** out, pj_size_t* parsed_len, stun_message** p_response);

// Encodes into buf. `key` is the MESSAGE-INTEGRITY key: null (or a missing text) is no key; a
// present text of length 0 is an empty key. Options must be 0.
pj_status_t stun_msg_encode(stun_message* msg, pj_uint8_t* buf, pj_size_t size, unsigned options,
                            const pj_str_t* key, pj_size_t* out_len);
// Copies the value of the first DATA attribute into buf (370031 without DATA, PJ_ETOOSMALL when
// buf is too small).
pj_status_t stun_msg_copy_data(stun_message* msg, pj_uint8_t* buf, pj_size_t size, unsigned options,
                               const pj_str_t* key, pj_size_t* out_len);

const char* stun_get_method_name(unsigned msg_type);
const char* stun_get_class_name(unsigned msg_type);
const char* stun_get_attr_name(unsigned attr_type);
// Sets the padding byte of string attributes; returns the previous one.
int stun_set_padding_char(int ch);
