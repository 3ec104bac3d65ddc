// Status codes of the STUN and ICE engine and their texts (module `errno`). Engine codes are
// 370000 .. 370298; STUN error codes travel as 370000 + the code (370300 .. 370698).
#pragma once

#include "pj/types.h"

constexpr pj_status_t PJNATH_ERRNO_START = 370000;
constexpr pj_status_t PJNATH_ERRNO_SPACE = 299;
constexpr pj_status_t PJNATH_STUN_CODE_START = 370300;
constexpr pj_status_t PJNATH_STUN_CODE_SPACE = 399;

constexpr pj_status_t PJNATH_EINSTUNMSGLEN = 370001;
constexpr pj_status_t PJNATH_EINSTUNMSGTYPE = 370002;
constexpr pj_status_t PJNATH_ESTUNTIMEDOUT = 370003;
constexpr pj_status_t PJNATH_ESTUNTOOMANYATTR = 370021;
constexpr pj_status_t PJNATH_ESTUNINATTRLEN = 370022;
constexpr pj_status_t PJNATH_ESTUNDUPATTR = 370023;
constexpr pj_status_t PJNATH_ESTUNFINGERPRINT = 370030;
constexpr pj_status_t PJNATH_ESTUNMSGINTPOS = 370031;
constexpr pj_status_t PJNATH_ESTUNFINGERPOS = 370033;
constexpr pj_status_t PJNATH_ESTUNNOMAPPEDADDR = 370040;
constexpr pj_status_t PJNATH_ESTUNIPV6NOTSUPP = 370041;
constexpr pj_status_t PJNATH_ESTUNINSERVER = 370042;
constexpr pj_status_t PJNATH_ENOICE = 370080;
constexpr pj_status_t PJNATH_EICEINPROGRESS = 370081;
constexpr pj_status_t PJNATH_EICEFAILED = 370082;
constexpr pj_status_t PJNATH_EICEINCOMPID = 370086;
constexpr pj_status_t PJNATH_EICEINCANDID = 370087;
constexpr pj_status_t PJNATH_EICEINSRCADDR = 370088;
constexpr pj_status_t PJNATH_EICEMISSINGSDP = 370090;
constexpr pj_status_t PJNATH_EICEINCANDSDP = 370091;
constexpr pj_status_t PJNATH_EICENOHOSTCAND = 370092;

// STUN error codes (the ERROR-CODE attribute).
enum stun_status_code {
    STUN_SC_TRY_ALTERNATE = 300,
    STUN_SC_BAD_REQUEST = 400,
    STUN_SC_UNAUTHORIZED = 401,
    STUN_SC_UNKNOWN_ATTRIBUTE = 420,
    STUN_SC_NO_BINDING = 437,
    STUN_SC_STALE_NONCE = 438,
    STUN_SC_TRANSITIONING = 439,
    STUN_SC_WRONG_CREDENTIALS = 441,
    STUN_SC_UNSUPP_TRANSPORT_PROTO = 442,
    STUN_SC_INVALID_IP_ADDR = 443,
    STUN_SC_INVALID_PORT = 444,
    STUN_SC_OPER_TCP_ONLY = 445,
    STUN_SC_CONNECTION_FAILURE = 446,
    STUN_SC_CONNECTION_TIMEOUT = 447,
    STUN_SC_ALLOCATION_QUOTA_REACHED = 486,
    STUN_SC_ROLE_CONFLICT = 487,
    STUN_SC_SERVER_ERROR = 500,
    STUN_SC_INSUFFICIENT_CAPACITY = 507,
    STUN_SC_GLOBAL_FAILURE = 600,
};

constexpr pj_status_t pj_status_from_stun_code(int code) {
    return PJNATH_ERRNO_START + code;
}

// The reason phrase of a STUN error code; a missing text (null ptr) when the code has none.
pj_str_t stun_get_err_reason(int code);

// Registers the engine's two text services with the pj layer.
pj_status_t errno_init();

// Logs "<title>: <status text>" at level 1 under `sender`.
void stun_log_err(const char* sender, const char* title, pj_status_t status);
