/*
 * Turns the engine's status codes and STUN error codes into readable text from two constant
 * tables. errno_init hands two callbacks to the pj layer, one for each code range, and
 * stun_log_err gets its text through pj_strerror. Both callbacks share one lookup and one length
 * clamp, and a code without an entry gets a generic text carrying its number. stun_get_err_reason
 * reads the reason table directly and does not depend on the registration.
 */
#include "nat/p2p/pjnath/nat_errno.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "pj/log.h"
#include "pj/status.h"

namespace {

struct CodeText {
    int code;
    const char* text;
};

// Both tables are sorted by code and searched by halving.
constexpr CodeText kEngineTexts[] = {
    {370001, "Invalid STUN message length (PJNATH_EINSTUNMSGLEN)"},
    {370002, "Invalid or unexpected STUN message type (PJNATH_EINSTUNMSGTYPE)"},
    {370003, "STUN transaction has timed out (PJNATH_ESTUNTIMEDOUT)"},
    {370021, "Too many STUN attributes (PJNATH_ESTUNTOOMANYATTR)"},
    {370022, "Invalid STUN attribute length (PJNATH_ESTUNINATTRLEN)"},
    {370023, "Found duplicate STUN attribute (PJNATH_ESTUNDUPATTR)"},
    {370030, "STUN FINGERPRINT verification failed (PJNATH_ESTUNFINGERPRINT)"},
    {370031, "Invalid STUN attribute after MESSAGE-INTEGRITY (PJNATH_ESTUNMSGINTPOS)"},
    {370033, "Invalid STUN attribute after FINGERPRINT (PJNATH_ESTUNFINGERPOS)"},
    {370040, "STUN (XOR-)MAPPED-ADDRESS attribute not found (PJNATH_ESTUNNOMAPPEDADDR)"},
    {370041, "STUN IPv6 attribute not supported (PJNATH_ESTUNIPV6NOTSUPP)"},
    {370042, "Invalid STUN server or server not configured (PJNATH_ESTUNINSERVER)"},
    {370080, "ICE session not available (PJNATH_ENOICE)"},
    {370081, "ICE check is in progress (PJNATH_EICEINPROGRESS)"},
    {370082, "All ICE checklists failed (PJNATH_EICEFAILED)"},
    {370086, "Invalid ICE component ID (PJNATH_EICEINCOMPID)"},
    {370087, "Invalid ICE candidate ID (PJNATH_EICEINCANDID)"},
    {370088, "Source address mismatch (PJNATH_EICEINSRCADDR)"},
    {370090, "Missing ICE SDP attribute (PJNATH_EICEMISSINGSDP)"},
    {370091, "Invalid SDP \"candidate\" attribute (PJNATH_EICEINCANDSDP)"},
    {370092, "No host candidate associated with srflx (PJNATH_EICENOHOSTCAND)"},
};

// Keyed by the bare STUN code, not by the status: the entry for 401 serves status 370401.
constexpr CodeText kReasons[] = {
    {300, "Try Alternate"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {420, "Unknown Attribute"},
    {437, "No Binding"},
    {438, "Stale Nonce"},
    {439, "Active Destination Already Set"},
    {442, "Unsupported Transport Protocol"},
    {443, "Invalid IP Address"},
    {444, "Invalid Port"},
    {445, "Operation for TCP Only"},
    {446, "Connection Failure"},
    {447, "Connection Timeout"},
    {486, "Allocation Quota Reached"},
    {487, "Role Conflict"},
    {500, "Server Error"},
    {507, "Insufficient Capacity"},
    {600, "Global Failure"},
};

template <std::size_t N>
const char* find_text(const CodeText (&table)[N], int code) {
    // lower_bound yields the first entry not below the code, so the equality test is needed: 402
    // lands on 420 and gives null. An entry added out of order could make lookups miss.
    auto it = std::lower_bound(std::begin(table), std::end(table), code,
                               [](const CodeText& e, int c) { return e.code < c; });
    return (it != std::end(table) && it->code == code) ? it->text : nullptr;
}

// Turns snprintf's result into the length really held in buf. snprintf reports what the full text
// would need, so 100 characters into 80 bytes become 79, which leaves out the terminator; a
// negative result becomes an empty string. size must be at least 1.
pj_str_t cut_into(char* buf, pj_size_t size, int n) {
    if (n < 0) n = 0;
    if (static_cast<pj_size_t>(n) >= size) n = static_cast<int>(size - 1);
    return pj_str_t{buf, n};
}

pj_str_t engine_text(pj_status_t status, char* buf, pj_size_t size) {
    if (const char* text = find_text(kEngineTexts, status))
        return cut_into(buf, size, std::snprintf(buf, size, "%s", text));
    return cut_into(buf, size, std::snprintf(buf, size, "Unknown pjnath error %d", status));
}

pj_str_t stun_code_text(pj_status_t status, char* buf, pj_size_t size) {
    int code = status - PJNATH_ERRNO_START;
    if (const char* text = find_text(kReasons, code))
        return cut_into(buf, size, std::snprintf(buf, size, "%s", text));
    return cut_into(buf, size, std::snprintf(buf, size, "Unknown STUN err-code %d", code));
}

}  // namespace

pj_str_t stun_get_err_reason(int code) {
    const char* text = find_text(kReasons, code);
    // The pointer refers to a string literal and the const_cast only satisfies pj_str_t, so
    // callers must not write through it.
    return pj_str_t{const_cast<char*>(text),
                    text ? static_cast<pj_ssize_t>(std::char_traits<char>::length(text)) : 0};
}

pj_status_t errno_init() {
    pj_status_t status = pj_register_strerror(PJNATH_ERRNO_START, PJNATH_ERRNO_SPACE, engine_text);
    if (status != PJ_SUCCESS) return status;
    // Reached only when the engine range was accepted; if this call fails, nothing here takes the
    // first registration back.
    return pj_register_strerror(PJNATH_STUN_CODE_START, PJNATH_STUN_CODE_SPACE, stun_code_text);
}

void stun_log_err(const char* sender, const char* title, pj_status_t status) {
    // Both callbacks end their text with a zero byte even when they cut it, which the %s below
    // needs.
    char text[80];
    pj_strerror(status, text, sizeof text);
    PJ_LOG(1, sender, "%s: %s", title, text);
}
