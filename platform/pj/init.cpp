/*
 * Counts starts and stops under a lock and supplies the utility error texts.
 */
#include "pj/init.h"

#include <cstdio>
#include <mutex>

#include "pj/status.h"

namespace {

std::mutex g_init_lock;
int g_init_count = 0;

pj_str_t util_text(pj_status_t status, char* buf, pj_size_t size) {
    int n = std::snprintf(buf, size, "Unknown pjlib-util error %d", status);
    if (n < 0) n = 0;
    // snprintf returns the untruncated length; the buffer really holds at most size - 1
    // characters.
    if (static_cast<pj_size_t>(n) >= size) n = static_cast<int>(size - 1);
    return pj_str_t{buf, n};
}

}  // namespace

pj_status_t pj_init() {
    std::lock_guard<std::mutex> guard(g_init_lock);
    ++g_init_count;
    return PJ_SUCCESS;
}

void pj_shutdown() {
    std::lock_guard<std::mutex> guard(g_init_lock);
    // After two pj_init calls the first shutdown only lowers the count to 1; a shutdown at 0 does
    // nothing.
    if (g_init_count > 0 && --g_init_count == 0) pj_clear_strerror();
}

const char* pj_get_version() {
    return "1.0";
}

pj_status_t pjlib_util_init() {
    return pj_register_strerror(PJLIB_UTIL_ERRNO_START, 50000, util_text);
}
