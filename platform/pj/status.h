// Status codes and their texts. 0 is success; the layer's own codes start at 70000; a system error
// is 120000 plus the errno value; other modules register texts for their own ranges.
#pragma once

#include "pj/types.h"

constexpr pj_status_t PJ_ERRNO_START_STATUS = 70000;
constexpr pj_status_t PJ_ERRNO_START_SYS = 120000;
constexpr pj_status_t PJ_ERRNO_START_USER = 170000;

constexpr pj_status_t PJ_EUNKNOWN = 70001;
constexpr pj_status_t PJ_EPENDING = 70002;
constexpr pj_status_t PJ_ETOOMANYCONN = 70003;
constexpr pj_status_t PJ_EINVAL = 70004;
constexpr pj_status_t PJ_ENAMETOOLONG = 70005;
constexpr pj_status_t PJ_ENOTFOUND = 70006;
constexpr pj_status_t PJ_ENOMEM = 70007;
constexpr pj_status_t PJ_EBUG = 70008;
constexpr pj_status_t PJ_ETIMEDOUT = 70009;
constexpr pj_status_t PJ_ETOOMANY = 70010;
constexpr pj_status_t PJ_EBUSY = 70011;
constexpr pj_status_t PJ_ENOTSUP = 70012;
constexpr pj_status_t PJ_EINVALIDOP = 70013;
constexpr pj_status_t PJ_ECANCELLED = 70014;
constexpr pj_status_t PJ_EEXISTS = 70015;
constexpr pj_status_t PJ_EEOF = 70016;
constexpr pj_status_t PJ_ETOOBIG = 70017;
constexpr pj_status_t PJ_ERESOLVE = 70018;
constexpr pj_status_t PJ_ETOOSMALL = 70019;
constexpr pj_status_t PJ_EIGNORED = 70020;
constexpr pj_status_t PJ_EIPV6NOTSUP = 70021;
constexpr pj_status_t PJ_EAFNOTSUP = 70022;

// The status of a system error number (errno).
inline pj_status_t pj_status_from_os(int err) {
    return err == 0 ? PJ_SUCCESS : PJ_ERRNO_START_SYS + err;
}
// The status of the calling thread's last system error (errno), never 0.
pj_status_t pj_get_os_error();
pj_status_t pj_get_netos_error();

// Writes the text of `status` into `buf` (cut to `size`, always terminated when size > 0) and
// returns it as a pj_str_t pointing into buf.
pj_str_t pj_strerror(pj_status_t status, char* buf, pj_size_t size);

// A text service for the codes start .. start + space - 1. It writes into buf like pj_strerror.
using pj_error_callback = pj_str_t (*)(pj_status_t status, char* buf, pj_size_t size);

// Registers a text service. Registering the same range with the same service again succeeds;
// a range that overlaps another gives PJ_EEXISTS. Any thread; services live until
// pj_clear_strerror or process end.
pj_status_t pj_register_strerror(pj_status_t start, pj_status_t space, pj_error_callback fn);
void pj_clear_strerror();
