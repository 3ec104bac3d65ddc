/*
 * Tests the timer heap: firing order, cancelling, capacity, callbacks that use the heap, and
 * polling from two threads. TimerHeapTest replaces the clock with a number the test moves by hand,
 * so its timing is exact and needs no waiting. The test with two pollers makes its own heap and
 * keeps the default clock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "pj/os.h"
#include "pj/pool.h"
#include "pj/status.h"
#include "pj/timer.h"

namespace {

// user points to the fixture's now_, so adding to now_ moves the heap's time.
long long FakeNow(void* user) {
    return *static_cast<long long*>(user);
}

class TimerHeapTest : public ::testing::Test {
protected:
    void SetUp() override {
        pj_caching_pool_init(&cp_, 0);
        pool_ = pj_pool_create(cp_.factory, "timers", 1024, 1024);
        ASSERT_EQ(pj_timer_heap_create(pool_, 4, &heap_), PJ_SUCCESS);
        pj_timer_heap_set_clock(heap_, FakeNow, &now_);
    }
    // Goes in reverse order of creation, because the heap lives in the pool and the pool belongs
    // to the factory.
    void TearDown() override {
        pj_timer_heap_destroy(heap_);
        pj_pool_release(pool_);
        pj_caching_pool_destroy(&cp_);
    }
    pj_status_t Schedule(pj_timer_entry* e, long msec) {
        pj_time_val delay = pj_time_val_from_msec(msec);
        return pj_timer_heap_schedule(heap_, e, &delay);
    }

    pj_caching_pool cp_{};
    pj_pool_t* pool_ = nullptr;
    pj_timer_heap_t* heap_ = nullptr;
    long long now_ = 1000;
};

// Ids in the order they fired. It is shared by the tests, so each one that checks it clears it
// first.
std::vector<int> g_fired;

void Record(pj_timer_heap_t*, pj_timer_entry* e) {
    g_fired.push_back(e->id);
}

}  // namespace

TEST_F(TimerHeapTest, FiresInTimeOrderAndHonoursCancelAndCapacity) {
    g_fired.clear();
    pj_timer_entry e[5];
    for (int i = 0; i < 5; ++i) pj_timer_entry_init(&e[i], i, nullptr, Record);
    ASSERT_EQ(Schedule(&e[0], 300), PJ_SUCCESS);
    ASSERT_EQ(Schedule(&e[1], 100), PJ_SUCCESS);
    ASSERT_EQ(Schedule(&e[2], 200), PJ_SUCCESS);
    // Due at the same time as entry 1 but scheduled later, so it is expected to fire after it.
    ASSERT_EQ(Schedule(&e[3], 100), PJ_SUCCESS);
    // The heap has 4 places and all are taken.
    EXPECT_EQ(Schedule(&e[4], 1), PJ_ETOOMANY);
    // The heap is still full here, so an entry that is already scheduled must be recognised before
    // the capacity is checked. Its delay of 100 ms stays as it was.
    EXPECT_EQ(Schedule(&e[1], 1), PJ_EINVALIDOP);
    EXPECT_EQ(pj_timer_heap_cancel(heap_, &e[2]), 1);
    EXPECT_EQ(pj_timer_heap_cancel(heap_, &e[2]), 0);
    pj_time_val next;
    EXPECT_EQ(pj_timer_heap_poll(heap_, &next), 0u);
    EXPECT_EQ(pj_time_val_msec(next), 100);
    // Time goes from 1000 to 1100, which makes entries 1 and 3 due. Entry 2 was cancelled, and
    // entry 0 waits until 1300.
    now_ += 100;
    EXPECT_EQ(pj_timer_heap_poll(heap_, nullptr), 2u);
    now_ += 1000;
    EXPECT_EQ(pj_timer_heap_poll(heap_, nullptr), 1u);
    EXPECT_EQ(g_fired, (std::vector<int>{1, 3, 0}));
    EXPECT_FALSE(pj_timer_entry_running(&e[0]));
    EXPECT_EQ(pj_timer_heap_count(heap_), 0u);
}

namespace {

// State that RearmAndProbe reaches through user_data; victim is the entry it cancels.
struct Rearm {
    pj_timer_entry entry;
    pj_timer_entry* victim;
    int runs = 0;
    bool other_thread_got_lock = false;
};

// Cancels an entry due in the same poll and schedules its own again, which leaves exactly one
// entry for the other thread to count.
void RearmAndProbe(pj_timer_heap_t* heap, pj_timer_entry* e) {
    auto* r = static_cast<Rearm*>(e->user_data);
    ++r->runs;
    pj_timer_heap_cancel(heap, r->victim);
    pj_time_val zero{0, 0};
    pj_timer_heap_schedule(heap, e, &zero);  // due now, but only in the next poll
    // Another thread can use the heap while this callback runs: its lock is not held.
    std::thread other([&] { r->other_thread_got_lock = pj_timer_heap_count(heap) == 1; });
    // If the heap held its lock during callbacks, the other thread would block in
    // pj_timer_heap_count and this join would not return: the test would hang, not just fail.
    other.join();
}

}  // namespace

TEST_F(TimerHeapTest, CallbacksRunOutsideTheLockAndMayRearm) {
    Rearm r;
    pj_timer_entry victim;
    pj_timer_entry_init(&victim, 9, nullptr, Record);
    pj_timer_entry_init(&r.entry, 1, &r, RearmAndProbe);
    r.victim = &victim;
    // Scheduled before victim with the same due time, so its callback runs first and can still
    // cancel victim.
    ASSERT_EQ(Schedule(&r.entry, 0), PJ_SUCCESS);
    ASSERT_EQ(Schedule(&victim, 0), PJ_SUCCESS);
    g_fired.clear();
    // Both entries were due, but the cancelled one is neither fired nor counted, and the one
    // scheduled again waits for the next poll.
    EXPECT_EQ(pj_timer_heap_poll(heap_, nullptr), 1u);
    EXPECT_EQ(r.runs, 1);
    EXPECT_TRUE(r.other_thread_got_lock);
    EXPECT_TRUE(g_fired.empty());
    EXPECT_EQ(pj_timer_heap_poll(heap_, nullptr), 1u);
    EXPECT_EQ(r.runs, 2);
    // The second run scheduled the entry once more. It is a local variable, so it must leave the
    // heap before the function returns.
    pj_timer_heap_cancel(heap_, &r.entry);
}

TEST(TimerHeapThreads, TwoPollersFireEachEntryOnce) {
    pj_caching_pool cp;
    pj_caching_pool_init(&cp, 0);
    pj_pool_t* pool = pj_pool_create(cp.factory, "timers", 1024, 1024);
    pj_timer_heap_t* heap;
    ASSERT_EQ(pj_timer_heap_create(pool, 1000, &heap), PJ_SUCCESS);
    std::atomic<int> fired{0};
    // Sized once and not grown afterwards, so the entry addresses given to the heap stay valid.
    std::vector<pj_timer_entry> entries(500);
    for (auto& e : entries) {
        // The callback is a plain function pointer, so the lambda cannot capture and gets the
        // counter through user_data.
        pj_timer_entry_init(&e, 0, &fired, [](pj_timer_heap_t*, pj_timer_entry* t) {
            static_cast<std::atomic<int>*>(t->user_data)->fetch_add(1);
        });
        pj_time_val zero{0, 0};
        ASSERT_EQ(pj_timer_heap_schedule(heap, &e, &zero), PJ_SUCCESS);
    }
    auto poll = [heap] {
        while (pj_timer_heap_count(heap) > 0) pj_timer_heap_poll(heap, nullptr);
    };
    std::thread a(poll), b(poll);
    // The count can reach 0 while the other poller is still inside a callback, so fired is final
    // only after both joins.
    a.join();
    b.join();
    EXPECT_EQ(fired.load(), 500);
    pj_timer_heap_destroy(heap);
    pj_pool_release(pool);
    pj_caching_pool_destroy(&cp);
}
