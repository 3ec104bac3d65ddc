/*
 * Tests threads, the recursive mutex, registration of threads created elsewhere, and the time
 * functions. Two workers run the same function with separate result records and one common mutex,
 * and the test reads the records once both threads have ended.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "pj/os.h"
#include "pj/pool.h"
#include "pj/status.h"

namespace {

// Only the mutex is common to both workers. The other fields belong to one worker each, so the
// main thread must not read them before that worker has ended.
struct Shared {
    pj_mutex_t* mutex;
    int counter = 0;
    std::string name_seen;
    bool registered = false;
};

int Worker(void* arg) {
    auto* s = static_cast<Shared*>(arg);
    s->registered = pj_thread_is_registered();
    s->name_seen = pj_thread_get_name(pj_thread_this());
    for (int i = 0; i < 1000; ++i) {
        pj_mutex_lock(s->mutex);
        // A plain mutex would block its own thread here. The lock is free for the other worker
        // only after both unlocks.
        pj_mutex_lock(s->mutex);  // recursive
        ++s->counter;
        pj_mutex_unlock(s->mutex);
        pj_mutex_unlock(s->mutex);
    }
    return 0;
}

}  // namespace

TEST(PjThread, CreatedThreadsAreRegisteredAndShareARecursiveMutex) {
    pj_caching_pool cp;
    pj_caching_pool_init(&cp, 0);
    pj_pool_t* pool = pj_pool_create(cp.factory, "thr", 512, 512);
    Shared a, b;
    ASSERT_EQ(pj_mutex_create_recursive(pool, nullptr, &a.mutex), PJ_SUCCESS);
    b.mutex = a.mutex;
    pj_thread_t *ta, *tb;
    ASSERT_EQ(pj_thread_create(pool, "stun", Worker, &a, 0, 0, &ta), PJ_SUCCESS);
    // Without a name the thread gets one made from "thr" and an address, as checked below.
    ASSERT_EQ(pj_thread_create(pool, nullptr, Worker, &b, 0, 0, &tb), PJ_SUCCESS);
    EXPECT_EQ(pj_thread_join(ta), PJ_SUCCESS);
    // tb is not joined first, yet b is read below, so the test relies on pj_thread_destroy waiting
    // for the thread to end.
    EXPECT_EQ(pj_thread_destroy(tb), PJ_SUCCESS);
    pj_thread_destroy(ta);
    EXPECT_TRUE(a.registered && b.registered);
    EXPECT_EQ(a.name_seen, "stun");
    EXPECT_EQ(b.name_seen.rfind("thr0x", 0), 0u);
    EXPECT_EQ(a.counter + b.counter, 2000);
    // Succeeds only if the workers released the mutex as often as they locked it.
    EXPECT_EQ(pj_mutex_trylock(a.mutex), PJ_SUCCESS);
    pj_mutex_unlock(a.mutex);
    pj_mutex_destroy(a.mutex);
    pj_pool_release(pool);
    pj_caching_pool_destroy(&cp);
}

TEST(PjThread, OutsideThreadRegistersOnce) {
    // Needs a thread that is not registered yet, so no earlier test on this thread may register
    // it.
    EXPECT_FALSE(pj_thread_is_registered());
    // The thread stays registered after the test returns, so its descriptor must live as long as
    // the thread, not just this function.
    static thread_local pj_thread_desc desc;
    pj_thread_t* t = nullptr;
    ASSERT_EQ(pj_thread_register("KeepAliveThreadFun", desc, &t), PJ_SUCCESS);
    EXPECT_TRUE(pj_thread_is_registered());
    EXPECT_EQ(pj_thread_this(), t);
    EXPECT_STREQ(pj_thread_get_name(t), "KeepAliveThreadFun");
}

TEST(PjTime, ClocksAdvance) {
    pj_time_val a, b, wall;
    pj_gettickcount(&a);
    pj_thread_sleep(5);
    pj_gettickcount(&b);
    EXPECT_GE(pj_time_val_msec(b) - pj_time_val_msec(a), 5);
    ASSERT_EQ(pj_gettimeofday(&wall), PJ_SUCCESS);
    EXPECT_GT(wall.sec, 1600000000L);
    // 2500 ms carry 2 whole seconds over, giving 3 s and 500 ms.
    pj_time_val t{1, 2500};
    pj_time_val_normalize(&t);
    EXPECT_EQ(t.sec, 3);
    EXPECT_EQ(t.msec, 500);
}
