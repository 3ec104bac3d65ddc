/*
 * Turns status codes into text and keeps a run-time list of text services for other modules' code
 * ranges. pj_strerror tries success, the layer's own codes, system errors and registered services
 * in that order, and falls back to a text with the number. One mutex guards the list for
 * registering, lookup and clearing.
 */
#include "pj/status.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Ranges in g_services do not overlap, because pj_register_strerror turns such a range away; a
// code therefore matches one service at most.
struct TextService {
    pj_status_t start;
    pj_status_t space;
    pj_error_callback fn;
};

std::mutex g_services_lock;
std::vector<TextService> g_services;

const char* own_text(pj_status_t status) {
    switch (status) {
        case PJ_EUNKNOWN:
            return "Unknown Error (PJ_EUNKNOWN)";
        case PJ_EPENDING:
            return "Pending operation (PJ_EPENDING)";
        case PJ_ETOOMANYCONN:
            return "Too many connecting sockets (PJ_ETOOMANYCONN)";
        case PJ_EINVAL:
            return "Invalid argument (PJ_EINVAL)";
        case PJ_ENAMETOOLONG:
            return "Name too long (PJ_ENAMETOOLONG)";
        case PJ_ENOTFOUND:
            return "Not found (PJ_ENOTFOUND)";
        case PJ_ENOMEM:
            return "Not enough memory (PJ_ENOMEM)";
        case PJ_EBUG:
            return "Internal error (PJ_EBUG)";
        case PJ_ETIMEDOUT:
            return "Timed out (PJ_ETIMEDOUT)";
        case PJ_ETOOMANY:
            return "Too many objects of the specified type (PJ_ETOOMANY)";
        case PJ_EBUSY:
            return "Object is busy (PJ_EBUSY)";
        case PJ_ENOTSUP:
            return "Option/operation is not supported (PJ_ENOTSUP)";
        case PJ_EINVALIDOP:
            return "Invalid operation (PJ_EINVALIDOP)";
        case PJ_ECANCELLED:
            return "Operation cancelled (PJ_ECANCELLED)";
        case PJ_EEXISTS:
            return "Object already exists (PJ_EEXISTS)";
        case PJ_EEOF:
            return "End of file (PJ_EEOF)";
        case PJ_ETOOBIG:
            return "Size is too big (PJ_ETOOBIG)";
        case PJ_ERESOLVE:
            return "gethostbyname() has returned error (PJ_ERESOLVE)";
        case PJ_ETOOSMALL:
            return "Size is too short (PJ_ETOOSMALL)";
        case PJ_EIGNORED:
            return "Ignored (PJ_EIGNORED)";
        case PJ_EIPV6NOTSUP:
            return "IPv6 is not supported (PJ_EIPV6NOTSUP)";
        case PJ_EAFNOTSUP:
            return "Unsupported address family (PJ_EAFNOTSUP)";
        default:
            return nullptr;
    }
}

pj_str_t write_text(char* buf, pj_size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// vsnprintf returns the length the full text would have had, so the count is cut to what fits
// before the terminator. With size 5, "Success" gives n = 7, which becomes 4, and buf holds
// "Succ". A null buf or zero size writes nothing and yields length 0.
pj_str_t write_text(char* buf, pj_size_t size, const char* format, ...) {
    if (buf == nullptr || size == 0) return pj_str_t{buf, 0};
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buf, size, format, args);
    va_end(args);
    if (n < 0) n = 0;
    if (static_cast<pj_size_t>(n) >= size) n = static_cast<int>(size - 1);
    return pj_str_t{buf, n};
}

}  // namespace

// An errno of 0 would map to PJ_SUCCESS, so it becomes PJ_EUNKNOWN and a failure path still
// reports a failure. Call this before anything else that may change errno.
pj_status_t pj_get_os_error() {
    return errno ? pj_status_from_os(errno) : PJ_EUNKNOWN;
}
pj_status_t pj_get_netos_error() {
    return pj_get_os_error();
}

pj_str_t pj_strerror(pj_status_t status, char* buf, pj_size_t size) {
    if (status == PJ_SUCCESS) return write_text(buf, size, "%s", "Success");
    if (const char* text = own_text(status)) return write_text(buf, size, "%s", text);
    // Covers 120000 to 169999 and returns from here, so a service registered inside that range is
    // not consulted for its text.
    if (status >= PJ_ERRNO_START_SYS && status < PJ_ERRNO_START_USER) {
        char sys[128];
        // This form of strerror_r returns the text and may leave sys untouched, so the returned
        // pointer is the one to copy. Status 120111 asks for errno 111.
        const char* text = strerror_r(status - PJ_ERRNO_START_SYS, sys, sizeof sys);
        return write_text(buf, size, "%s", text);
    }
    pj_error_callback fn = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_services_lock);
        for (const TextService& s : g_services) {
            if (status >= s.start && status < s.start + s.space) fn = s.fn;
        }
    }
    // The service runs after the lock is released, so it may itself call pj_strerror or
    // pj_register_strerror; the mutex is not recursive. It gets a non-null buffer with room for at
    // least one byte.
    if (fn != nullptr && buf != nullptr && size > 0) return fn(status, buf, size);
    return write_text(buf, size, "Unknown error %d", status);
}

pj_status_t pj_register_strerror(pj_status_t start, pj_status_t space, pj_error_callback fn) {
    if (start <= 0 || space <= 0 || fn == nullptr) return PJ_EINVAL;
    std::lock_guard<std::mutex> guard(g_services_lock);
    for (const TextService& s : g_services) {
        // An exact repeat also overlaps, so it must be recognised before the overlap test. With
        // 400000 + 100 stored, a range starting at 400050 is refused, while one starting at 400100
        // is accepted.
        if (s.start == start && s.space == space && s.fn == fn) return PJ_SUCCESS;
        if (start < s.start + s.space && s.start < start + space) return PJ_EEXISTS;
    }
    g_services.push_back(TextService{start, space, fn});
    return PJ_SUCCESS;
}

void pj_clear_strerror() {
    std::lock_guard<std::mutex> guard(g_services_lock);
    g_services.clear();
}
