// Threads, thread registration, recursive mutexes and locks, sleeping and clocks.
#pragma once

#include "pj/types.h"

struct pj_pool_t;
struct pj_thread_t;
struct pj_mutex_t;
struct pj_lock_t;

// Room for the record of a registered thread; the caller keeps it valid for the thread's life.
using pj_thread_desc = long[64];
using pj_thread_proc = int (*)(void* arg);

// Starts `proc(arg)` on a new thread registered under `name` ("%p" is replaced by the thread
// record's address; null gives "thr%p"). The record lives in the pool. The thread must be
// joined (pj_thread_join or pj_thread_destroy) before the pool is released.
pj_status_t pj_thread_create(pj_pool_t* pool, const char* name, pj_thread_proc proc, void* arg,
                             pj_size_t stack_size, unsigned flags, pj_thread_t** out);
// Waits without limit for the thread to end. Joining the calling thread gives PJ_EINVALIDOP.
pj_status_t pj_thread_join(pj_thread_t* thread);
// Joins the thread when that was not done yet and ends the record.
pj_status_t pj_thread_destroy(pj_thread_t* thread);

// Makes an outside thread known to the layer under `name` (null: "thr%p"), with its record in
// `desc`. Registering again replaces the record.
pj_status_t pj_thread_register(const char* name, pj_thread_desc desc, pj_thread_t** out);
pj_bool_t pj_thread_is_registered();
// The calling thread's record, or null when it is not registered.
pj_thread_t* pj_thread_this();
const char* pj_thread_get_name(const pj_thread_t* thread);
pj_status_t pj_thread_sleep(unsigned msec);

// A recursive mutex in the pool; the owner may lock it again. Destroy before releasing the pool.
pj_status_t pj_mutex_create_recursive(pj_pool_t* pool, const char* name, pj_mutex_t** out);
pj_status_t pj_mutex_lock(pj_mutex_t* mutex);
pj_status_t pj_mutex_trylock(pj_mutex_t* mutex);  // PJ_EBUSY when held by another thread
pj_status_t pj_mutex_unlock(pj_mutex_t* mutex);
pj_status_t pj_mutex_destroy(pj_mutex_t* mutex);

// A lock object over a recursive mutex (the form the timer heap takes).
pj_status_t pj_lock_create_recursive_mutex(pj_pool_t* pool, const char* name, pj_lock_t** out);
pj_status_t pj_lock_acquire(pj_lock_t* lock);
pj_status_t pj_lock_release(pj_lock_t* lock);
pj_status_t pj_lock_destroy(pj_lock_t* lock);

// Wall-clock time since 1970 (for texts and stored times).
pj_status_t pj_gettimeofday(pj_time_val* tv);
// Monotonic time since an arbitrary start (for timers and durations).
pj_status_t pj_gettickcount(pj_time_val* tv);

inline long pj_time_val_msec(const pj_time_val& t) {
    return t.sec * 1000 + t.msec;
}
inline void pj_time_val_normalize(pj_time_val* t) {
    t->sec += t->msec / 1000;
    t->msec %= 1000;
    if (t->msec < 0) {
        t->msec += 1000;
        --t->sec;
    }
}
inline pj_time_val pj_time_val_from_msec(long msec) {
    pj_time_val t{0, msec};
    pj_time_val_normalize(&t);
    return t;
}
