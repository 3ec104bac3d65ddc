/*
 * Puts threads, recursive mutexes and clocks on the C++ standard library. Records are built by
 * placement new in pool memory or a caller's descriptor, so ending one runs its destructor and
 * leaves the memory to its owner. A thread-local pointer holds the running thread's own record:
 * pj_thread_create sets it inside the new thread, pj_thread_register in the calling one. A lock
 * wraps a mutex and forwards to it.
 */
#include "pj/os.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <new>
#include <thread>

#include "pj/objname.h"
#include "pj/pool.h"
#include "pj/status.h"

struct pj_thread_t {
    char obj_name[32];
    pj_thread_proc proc;
    void* arg;
    std::thread thread;
};
// pj_thread_register builds the record inside a pj_thread_desc, so a field that makes it outgrow
// that array must stop the build.
static_assert(sizeof(pj_thread_t) <= sizeof(pj_thread_desc));

struct pj_mutex_t {
    std::recursive_mutex mutex;
    char obj_name[32];
};

struct pj_lock_t {
    pj_mutex_t* mutex;
};

namespace {

thread_local pj_thread_t* t_current = nullptr;

void name_thread(pj_thread_t* t, const char* name) {
    pj_detail::format_objname(t->obj_name, sizeof t->obj_name, name ? name : "thr%p", t);
}

}  // namespace

pj_status_t pj_thread_create(pj_pool_t* pool, const char* name, pj_thread_proc proc, void* arg,
                             pj_size_t /*stack_size*/, unsigned /*flags*/, pj_thread_t** out) {
    if (pool == nullptr || proc == nullptr || out == nullptr) return PJ_EINVAL;
    void* mem = pj_pool_alloc(pool, sizeof(pj_thread_t));
    if (mem == nullptr) return PJ_ENOMEM;
    auto* t = new (mem) pj_thread_t{};
    name_thread(t, name);
    t->proc = proc;
    t->arg = arg;
    try {
        // The record is filled in before the start because the new thread reads proc and arg at
        // once. proc may also run before *out is set, and its result is dropped.
        t->thread = std::thread([t] {
            t_current = t;
            t->proc(t->arg);
        });
    } catch (const std::system_error&) {
        // The thread did not start, so just the record is ended; its bytes stay with the pool.
        t->~pj_thread_t();
        return PJ_ENOMEM;
    }
    *out = t;
    return PJ_SUCCESS;
}

pj_status_t pj_thread_join(pj_thread_t* thread) {
    if (thread == nullptr) return PJ_EINVAL;
    // Covers a thread that was already joined and a registered one, whose std::thread member was
    // never started.
    if (!thread->thread.joinable()) return PJ_SUCCESS;
    if (thread->thread.get_id() == std::this_thread::get_id()) return PJ_EINVALIDOP;
    thread->thread.join();
    return PJ_SUCCESS;
}

pj_status_t pj_thread_destroy(pj_thread_t* thread) {
    if (thread == nullptr) return PJ_EINVAL;
    // Joining comes first because destroying a joinable std::thread ends the program. If a thread
    // tries to destroy itself, the join fails and the record stays intact.
    pj_status_t status = pj_thread_join(thread);
    if (status != PJ_SUCCESS) return status;
    thread->~pj_thread_t();
    return PJ_SUCCESS;
}

pj_status_t pj_thread_register(const char* name, pj_thread_desc desc, pj_thread_t** out) {
    if (desc == nullptr) return PJ_EINVAL;
    auto* t = new (desc) pj_thread_t{};
    name_thread(t, name);
    t_current = t;
    if (out != nullptr) *out = t;
    return PJ_SUCCESS;
}

pj_bool_t pj_thread_is_registered() {
    return t_current != nullptr;
}
pj_thread_t* pj_thread_this() {
    return t_current;
}
const char* pj_thread_get_name(const pj_thread_t* thread) {
    return thread ? thread->obj_name : "";
}

pj_status_t pj_thread_sleep(unsigned msec) {
    std::this_thread::sleep_for(std::chrono::milliseconds(msec));
    return PJ_SUCCESS;
}

pj_status_t pj_mutex_create_recursive(pj_pool_t* pool, const char* name, pj_mutex_t** out) {
    if (pool == nullptr || out == nullptr) return PJ_EINVAL;
    void* mem = pj_pool_alloc(pool, sizeof(pj_mutex_t));
    if (mem == nullptr) return PJ_ENOMEM;
    auto* m = new (mem) pj_mutex_t{};
    pj_detail::format_objname(m->obj_name, sizeof m->obj_name, name ? name : "mtx%p", m);
    *out = m;
    return PJ_SUCCESS;
}

pj_status_t pj_mutex_lock(pj_mutex_t* mutex) {
    if (mutex == nullptr) return PJ_EINVAL;
    mutex->mutex.lock();
    return PJ_SUCCESS;
}

pj_status_t pj_mutex_trylock(pj_mutex_t* mutex) {
    if (mutex == nullptr) return PJ_EINVAL;
    return mutex->mutex.try_lock() ? PJ_SUCCESS : PJ_EBUSY;
}

pj_status_t pj_mutex_unlock(pj_mutex_t* mutex) {
    if (mutex == nullptr) return PJ_EINVAL;
    mutex->mutex.unlock();
    return PJ_SUCCESS;
}

pj_status_t pj_mutex_destroy(pj_mutex_t* mutex) {
    if (mutex == nullptr) return PJ_EINVAL;
    // The mutex must be unlocked by now: destroying a held std::recursive_mutex is undefined.
    mutex->~pj_mutex_t();
    return PJ_SUCCESS;
}

pj_status_t pj_lock_create_recursive_mutex(pj_pool_t* pool, const char* name, pj_lock_t** out) {
    if (pool == nullptr || out == nullptr) return PJ_EINVAL;
    auto* lock = static_cast<pj_lock_t*>(pj_pool_zalloc(pool, sizeof(pj_lock_t)));
    if (lock == nullptr) return PJ_ENOMEM;
    pj_status_t status = pj_mutex_create_recursive(pool, name, &lock->mutex);
    // The lock object's few bytes stay in the pool when the mutex cannot be made, and *out is left
    // alone.
    if (status != PJ_SUCCESS) return status;
    *out = lock;
    return PJ_SUCCESS;
}

pj_status_t pj_lock_acquire(pj_lock_t* lock) {
    return lock ? pj_mutex_lock(lock->mutex) : PJ_EINVAL;
}
pj_status_t pj_lock_release(pj_lock_t* lock) {
    return lock ? pj_mutex_unlock(lock->mutex) : PJ_EINVAL;
}
pj_status_t pj_lock_destroy(pj_lock_t* lock) {
    return lock ? pj_mutex_destroy(lock->mutex) : PJ_EINVAL;
}

namespace {

template <typename Clock>
pj_status_t read_clock(pj_time_val* tv) {
    if (tv == nullptr) return PJ_EINVAL;
    // Whole milliseconds are split in two: 12345 becomes sec 12 and msec 345.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
                  .count();
    tv->sec = static_cast<long>(ms / 1000);
    tv->msec = static_cast<long>(ms % 1000);
    return PJ_SUCCESS;
}

}  // namespace

pj_status_t pj_gettimeofday(pj_time_val* tv) {
    return read_clock<std::chrono::system_clock>(tv);
}
pj_status_t pj_gettickcount(pj_time_val* tv) {
    return read_clock<std::chrono::steady_clock>(tv);
}
