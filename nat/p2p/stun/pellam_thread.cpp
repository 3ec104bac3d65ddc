/*
 * Registers the calling thread with pj, either anonymously on demand or under a given name.
 */
#include "nat/p2p/stun/pellam_thread.h"

#include <cstdio>

#include "nat/p2p/stun/pellam_log.h"
#include "pj/os.h"

namespace {

// pj keeps its thread record inside the descriptor, which must therefore last as long as the
// thread. With separate descriptors, naming an anonymously registered thread does not overwrite
// its first record.
thread_local pj_thread_desc t_anonymous;
thread_local pj_thread_desc t_named;

}  // namespace

void pellam_register_this_thread() {
    if (pj_thread_is_registered()) return;
    pj_thread_t* thread = nullptr;
    if (pj_thread_register(nullptr, t_anonymous, &thread) != PJ_SUCCESS)
        std::printf("线程注册不成功 [%s]\n", "failed");
}

pj_status_t pellam_register_thread(const char* name) {
    pj_thread_t* thread = nullptr;
    pj_status_t status = pj_thread_register(name, t_named, &thread);
    if (status != PJ_SUCCESS)
        pellam::pellam_log_state().main_logger().error("register thread to pjnath,thread name [%s]",
                                                       name ? name : "");
    return status;
}
