// Result codes, states, modes and kinds of the overlay library, with their fixed name texts.
#pragma once

#include <cstdint>

namespace VYNFramework {

// Result of every overlay operation; 0 is success.
enum resultcode : int32_t {
    SUCCESS = 0,
    FAIL,
    CONTINUE,
    MYSELF,
    REDIRECT,
    PEER_EXIST,
    UNSUPPORTED_TRANSPORT_PROTOCOL,
    SOCKET_ERROR,
    INVALID_PARAM,
    NULL_POINTER,
    REPEAT_SOCKET_TYPE,
    OPERATION_NOT_SUPPORTED,
    TRANSC_ID_EXIST,
    TRANSC_NOT_EXIST,
    MESSAGE_ERROR,
    UNSUPPORTED_TRANSPORT_TYPE,
    NO_SN,
    BOOTSTRAP_FAIL,
    TIMEOUT,
    SHOULD_NOT_BE_HERE,
    RESOURCE_NOT_EXIST,
    INVALID_PACKET_TYPE,
    NOT_FOUND,
    USER_KICKED,
    INVALID_K_BUCKET_ID,
    NOT_ENOUGH_RT_SPACE,
    INVALID_STATE,
    NO_DATA,
    STUN_BINDING_FAIL,
    STUN_NAT_TYPE_ERROR,
    STUN_ALLOCATE_FAIL,
    STUN_DISCONNECT,
    HOST_CACHE_ERROR,
    INVALID_MAGIC,
    HOST_CACHE_NOT_EXIST,
    RECONNECTED,
    ALREADY_EXIST,
    NO_UCS,
    SWITCH_UCS,
    NOT_AUTHENTICATED,
    FATAL_ERROR,
    FORCE_LOGOFF,
    RECURSIVE,
    REMOTE_LOGON,
    PLEASE_WAIT,
};
inline constexpr int kResultCodeCount = 45;

// State of the client node.
enum nodestate : int32_t {
    INITIAL = 0,
    PBOOTSTRAP,
    PBOOTSTRAPSENT,
    PLOOKUPSTUN,
    PJOIN,
    PCONNECTED,
    PFAILURE,
    PDISCONNECTED,
};

enum initstate : int32_t {
    IS_NOTINITIALIZED = 0,
    IS_INITIALIZING,
    IS_INITIALIZED,
    IS_UNINITIALIZING,
};

enum joinstate : int32_t {
    JS_NOT_JOINED = 0,
    JS_JOINING,
    JS_TRYJOINING,
    JS_JOINED,
    JS_LEAVING,
};

// How a transaction's retransmission times are spaced.
enum timermode : int32_t { AVERAGE = 0, STEP = 1 };

// How many copies one send puts on the wire.
enum retransmitmode : int32_t { FLOOD = 0, SLOW = 1 };

// Key of the transport's socket map.
enum transtype : int32_t { TCP = 0, UDP, TLS, DTLS, OTHER };

// Kind of a candidate address of a peer.
enum addrtype : int32_t { HOST = 0, SVRREFLEX, PEERREFLEX, RELAY };

// Name texts. A value outside its table yields the empty text.
const char* result_name(int32_t code);
const char* node_state_name(int32_t state);
const char* init_state_name(int32_t state);
const char* join_state_name(int32_t state);
const char* timer_mode_name(int32_t mode);
const char* retransmit_mode_name(int32_t mode);
const char* transport_name(int32_t type);
const char* address_kind_name(int32_t kind);

// Value of an address-kind text (already lower-cased by the caller); -1 when no name matches.
int32_t address_kind_from_text(const char* text);

}  // namespace VYNFramework
