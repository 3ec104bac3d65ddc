/*
 * Keeps caller-owned entries in an ordered set and runs the callbacks of those that are due.
 * Scheduling gives an entry a sequence number and a due time and inserts it under the heap's lock;
 * polling takes due entries out one at a time and drops the lock around each callback. A nonzero
 * _seq marks an entry as being in a table, and scheduling, cancelling, polling and destroying keep
 * that mark in step with the set.
 */
#include "pj/timer.h"

#include <chrono>
#include <new>
#include <set>
#include <tuple>

#include "pj/os.h"
#include "pj/pool.h"
#include "pj/status.h"

namespace {

// Set key, ordered by due time and then by sequence number, so entries due in the same millisecond
// fire in the order they were scheduled. The entry pointer takes no part in the comparison.
struct Due {
    long long when;
    pj_uint64_t seq;
    pj_timer_entry* entry;
    bool operator<(const Due& o) const { return std::tie(when, seq) < std::tie(o.when, o.seq); }
};

long long monotonic_msec(void*) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

struct pj_timer_heap_t {
    pj_size_t max_count = 0;
    pj_lock_t* lock = nullptr;
    bool auto_delete_lock = true;
    pj_timer_clock now = nullptr;
    void* now_user = nullptr;
    // Starts at 1 because 0 in an entry means idle.
    pj_uint64_t next_seq = 1;
    std::set<Due> table;
};

pj_timer_entry* pj_timer_entry_init(pj_timer_entry* entry, int id, void* user_data,
                                    pj_timer_heap_callback cb) {
    entry->user_data = user_data;
    entry->id = id;
    entry->cb = cb;
    entry->_seq = 0;
    entry->_due_msec = 0;
    return entry;
}

pj_bool_t pj_timer_entry_running(const pj_timer_entry* entry) {
    return entry->_seq != 0;
}

pj_status_t pj_timer_heap_create(pj_pool_t* pool, pj_size_t count, pj_timer_heap_t** out) {
    if (pool == nullptr || out == nullptr || count == 0) return PJ_EINVAL;
    void* mem = pj_pool_alloc(pool, sizeof(pj_timer_heap_t));
    if (mem == nullptr) return PJ_ENOMEM;
    auto* heap = new (mem) pj_timer_heap_t{};
    heap->max_count = count;
    heap->auto_delete_lock = true;
    heap->now = monotonic_msec;
    pj_status_t status = pj_lock_create_recursive_mutex(pool, "tmrheap%p", &heap->lock);
    if (status != PJ_SUCCESS) {
        // The heap was built by placement new in pool memory, so its destructor is run by hand and
        // the memory stays with the pool.
        heap->~pj_timer_heap_t();
        return status;
    }
    *out = heap;
    return PJ_SUCCESS;
}

void pj_timer_heap_destroy(pj_timer_heap_t* heap) {
    if (heap == nullptr) return;
    // Entries outlive the heap; one left with a nonzero _seq would be refused by a later schedule
    // call.
    for (const Due& d : heap->table) d.entry->_seq = 0;
    if (heap->auto_delete_lock) pj_lock_destroy(heap->lock);
    heap->~pj_timer_heap_t();
}

void pj_timer_heap_set_lock(pj_timer_heap_t* heap, pj_lock_t* lock, pj_bool_t auto_delete) {
    if (heap->auto_delete_lock) pj_lock_destroy(heap->lock);
    heap->lock = lock;
    heap->auto_delete_lock = auto_delete != PJ_FALSE;
}

void pj_timer_heap_set_clock(pj_timer_heap_t* heap, pj_timer_clock now, void* user) {
    pj_lock_acquire(heap->lock);
    heap->now = now ? now : monotonic_msec;
    heap->now_user = user;
    pj_lock_release(heap->lock);
}

pj_status_t pj_timer_heap_schedule(pj_timer_heap_t* heap, pj_timer_entry* entry,
                                   const pj_time_val* delay) {
    if (heap == nullptr || entry == nullptr || delay == nullptr || entry->cb == nullptr)
        return PJ_EINVAL;
    pj_lock_acquire(heap->lock);
    pj_status_t status = PJ_SUCCESS;
    if (entry->_seq != 0) {
        status = PJ_EINVALIDOP;
    } else if (heap->table.size() >= heap->max_count) {
        status = PJ_ETOOMANY;
    } else {
        entry->_seq = heap->next_seq++;
        // The due time is absolute: at clock 5000 a delay of 1 s 250 ms gives 6250. It is stored
        // in the entry so that cancel can rebuild the set key.
        entry->_due_msec = heap->now(heap->now_user) + pj_time_val_msec(*delay);
        heap->table.insert(Due{entry->_due_msec, entry->_seq, entry});
    }
    pj_lock_release(heap->lock);
    return status;
}

int pj_timer_heap_cancel(pj_timer_heap_t* heap, pj_timer_entry* entry) {
    if (heap == nullptr || entry == nullptr) return 0;
    pj_lock_acquire(heap->lock);
    int cancelled = 0;
    if (entry->_seq != 0) {
        cancelled = static_cast<int>(heap->table.erase(Due{entry->_due_msec, entry->_seq, entry}));
        entry->_seq = 0;
    }
    pj_lock_release(heap->lock);
    return cancelled;
}

pj_size_t pj_timer_heap_count(pj_timer_heap_t* heap) {
    pj_lock_acquire(heap->lock);
    pj_size_t n = heap->table.size();
    pj_lock_release(heap->lock);
    return n;
}

unsigned pj_timer_heap_poll(pj_timer_heap_t* heap, pj_time_val* next_delay) {
    if (heap == nullptr) return 0;
    unsigned fired = 0;
    pj_lock_acquire(heap->lock);
    const long long now = heap->now(heap->now_user);
    // Entries scheduled from here on get this number or a higher one and wait for a later poll.
    // Without the limit, a callback that reschedules its entry with zero delay could keep this
    // loop running forever.
    const pj_uint64_t seq_limit = heap->next_seq;
    for (;;) {
        // The search restarts at the front each round, because callbacks and other threads may
        // have changed the table while the lock was free.
        auto it = heap->table.begin();
        while (it != heap->table.end() && it->when <= now && it->seq >= seq_limit) ++it;
        if (it == heap->table.end() || it->when > now) break;
        pj_timer_entry* entry = it->entry;
        heap->table.erase(it);
        // Marked idle before the callback runs, so the callback can schedule the same entry again.
        entry->_seq = 0;
        pj_timer_heap_callback cb = entry->cb;
        pj_lock_release(heap->lock);
        cb(heap, entry);
        ++fired;
        pj_lock_acquire(heap->lock);
    }
    if (next_delay != nullptr) {
        long long wait = 60000;
        if (!heap->table.empty()) {
            // The clock is read again since callbacks may have taken time; an entry that became
            // due meanwhile gives a wait of 0.
            long long now2 = heap->now(heap->now_user);
            wait = heap->table.begin()->when - now2;
            if (wait < 0) wait = 0;
        }
        *next_delay = pj_time_val_from_msec(static_cast<long>(wait));
    }
    pj_lock_release(heap->lock);
    return fired;
}
