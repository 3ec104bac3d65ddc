// The timer heap: entries scheduled with a delay fire when the heap is polled at or after their
// time. The heap's lock guards its table only; callbacks run outside it, so a callback may
// schedule or cancel entries, and another thread may cancel an entry meanwhile. Entries are owned
// by the caller and must stay valid while scheduled.
#pragma once

#include "pj/types.h"

struct pj_pool_t;
struct pj_lock_t;
struct pj_timer_heap_t;
struct pj_timer_entry;

using pj_timer_heap_callback = void (*)(pj_timer_heap_t* heap, pj_timer_entry* entry);

struct pj_timer_entry {
    void* user_data;
    int id;  // free for the owner (the engine uses it to tell its timers apart)
    pj_timer_heap_callback cb;
    // Private to the heap: the sequence number while scheduled (0 when idle) and the due time.
    pj_uint64_t _seq;
    long long _due_msec;
};

pj_timer_entry* pj_timer_entry_init(pj_timer_entry* entry, int id, void* user_data,
                                    pj_timer_heap_callback cb);
pj_bool_t pj_timer_entry_running(const pj_timer_entry* entry);

// A heap of at most `count` entries, in the pool. Destroy it before releasing the pool.
pj_status_t pj_timer_heap_create(pj_pool_t* pool, pj_size_t count, pj_timer_heap_t** out);
void pj_timer_heap_destroy(pj_timer_heap_t* heap);
// Replaces the heap's own lock; with auto_delete the lock is destroyed with the heap.
void pj_timer_heap_set_lock(pj_timer_heap_t* heap, pj_lock_t* lock, pj_bool_t auto_delete);

// Test seam: the heap reads "now" through `now` (monotonic milliseconds) instead of the clock.
using pj_timer_clock = long long (*)(void* user);
void pj_timer_heap_set_clock(pj_timer_heap_t* heap, pj_timer_clock now, void* user);

// PJ_EINVALIDOP when the entry is already scheduled, PJ_ETOOMANY when the heap is full.
pj_status_t pj_timer_heap_schedule(pj_timer_heap_t* heap, pj_timer_entry* entry,
                                   const pj_time_val* delay);
// 1 when the entry was scheduled and is now cancelled, else 0.
int pj_timer_heap_cancel(pj_timer_heap_t* heap, pj_timer_entry* entry);
pj_size_t pj_timer_heap_count(pj_timer_heap_t* heap);

// Fires every entry due now that was scheduled before the poll began; returns how many fired.
// `next_delay` (optional) receives the wait until the next entry (about a minute when none).
unsigned pj_timer_heap_poll(pj_timer_heap_t* heap, pj_time_val* next_delay);
