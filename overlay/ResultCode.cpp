/*
 * Turns the numeric codes, states, modes and kinds into fixed texts, and an address kind's text
 * back into its number. The name functions share one bounded lookup that uses the value as a row
 * index, so the rows must stand in the order of the enums in the header; a row put in the wrong
 * place shifts the names after it. The returned texts are static: callers may keep them and must
 * not free them.
 */
#include "ResultCode.h"

#include <cstring>

namespace VYNFramework {
namespace {

// Fixed-width NUL-padded rows, as the tables are laid out in the library.
constexpr char kResultNames[kResultCodeCount][68] = {
    "SUCCESS",
    "FAIL",
    "CONTINUE",
    "MYSELF",
    "REDIRECT",
    "PEER_EXIST",
    "UNSUPPORTED_TRANSPORT_PROTOCOL",
    "SOCKET_ERROR",
    "INVALID_PARAM",
    "NULL_POINTER",
    "REPEAT_SOCKET_TYPE",
    "OPERATION_NOT_SUPPORTED",
    "TRANSC_ID_EXIST",
    "TRANSC_NOT_EXIST",
    "MESSAGE_ERROR",
    "UNSUPPORTED_TRANSPORT_TYPE",
    "NO_SN",
    "BOOTSTRAP_FAIL",
    "TIMEOUT",
    "SHOULD_NOT_BE_HERE",
    "RESOURCE_NOT_EXIST",
    "INVALID_PACKET_TYPE",
    "NOT_FOUND",
    "USER_KICKED",
    "INVALID_K_BUCKET_ID",
    "NOT_ENOUGH_RT_SPACE",
    "INVALID_STATE",
    "NO_DATA",
    "STUN_BINDING_FAIL",
    "STUN_NAT_TYPE_ERROR",
    "STUN_ALLOCATE_FAIL",
    "STUN_DISCONNECT",
    "HOST_CACHE_ERROR",
    "INVALID_MAGIC",
    "HOST_CACHE_NOT_EXIST",
    "RECONNECTED",
    "ALREADY_EXIST",
    "NO_UCS",
    "SWITCH_UCS",
    "NOT_AUTHENTICATED",
    "FATAL_ERROR",
    "FORCE_LOGOFF",
    "RECURSIVE",
    "REMOTE_LOGON",
    "PLEASE_WAIT",
};

// This and the following tables take their row count from the initialiser, so the lookup's bound
// grows with them when a state is added.
constexpr char kNodeStateNames[][64] = {
    "INITIAL", "PBOOTSTRAP", "PBOOTSTRAPSENT", "PLOOKUPSTUN",
    "PJOIN",   "PCONNECTED", "PFAILURE",       "PDISCONNECTED",
};

constexpr char kInitStateNames[][64] = {
    "IS_NOTINITIALIZED",
    "IS_INITIALIZING",
    "IS_INITIALIZED",
    "IS_UNINITIALIZING",
};

constexpr char kJoinStateNames[][64] = {
    "JS_NOT_JOINED", "JS_JOINING", "JS_TRYJOINING", "JS_JOINED", "JS_LEAVING",
};

constexpr char kTimerModeNames[][64] = {"AVERAGE", "STEP"};
constexpr char kRetransmitModeNames[][64] = {"FLOOD", "SLOW"};
constexpr char kTransportNames[][20] = {"TCP", "UDP", "TLS", "DTLS", "OTHER"};
constexpr char kAddressKindNames[][30] = {"host", "svrreflex", "peerreflex", "relay"};

// Taking the table by reference keeps its row count in the type, so the bound cannot differ from
// the table. For result codes 44 gives PLEASE_WAIT, while 45 and -1 give the empty text, never
// null.
template <std::size_t Rows, std::size_t Width>
const char* row(const char (&table)[Rows][Width], int32_t value) {
    if (value < 0 || static_cast<std::size_t>(value) >= Rows) return "";
    return table[value];
}

}  // namespace

const char* result_name(int32_t code) { return row(kResultNames, code); }
const char* node_state_name(int32_t state) { return row(kNodeStateNames, state); }
const char* init_state_name(int32_t state) { return row(kInitStateNames, state); }
const char* join_state_name(int32_t state) { return row(kJoinStateNames, state); }
const char* timer_mode_name(int32_t mode) { return row(kTimerModeNames, mode); }
const char* retransmit_mode_name(int32_t mode) { return row(kRetransmitModeNames, mode); }
const char* transport_name(int32_t type) { return row(kTransportNames, type); }
const char* address_kind_name(int32_t kind) { return row(kAddressKindNames, kind); }

// The match is exact and case-sensitive: "relay" gives 3, "Relay" gives -1.
int32_t address_kind_from_text(const char* text) {
    if (text == nullptr) return -1;
    // The bound repeats the row count of kAddressKindNames and must change with it.
    for (int32_t i = 0; i < 4; ++i) {
        if (std::strcmp(text, kAddressKindNames[i]) == 0) return i;
    }
    return -1;
}

}  // namespace VYNFramework
