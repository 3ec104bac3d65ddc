/*
 * Pins down the contracts of SafeQueue and SafeMap. A full queue accepts a new element by giving
 * up its oldest, which goes back to the pusher or to a disposer if one was set; the tests follow
 * which values are dropped and which remain. Waiting and timed pops are tried alone, then together
 * with many pushes under contention. The map tests cover duplicate and missing keys, visiting
 * order and calls made from inside a visit.
 */
#include "comlib/SafeMap.h"
#include "comlib/SafeQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using comLib::SafeMap;
using comLib::SafeQueue;
using namespace std::chrono;

TEST(SafeQueue, FullQueueHandsBackItsOldestElement) {
    SafeQueue<std::unique_ptr<int>> q(3);
    for (int i = 1; i <= 3; ++i) EXPECT_FALSE(q.push(std::make_unique<int>(i)));
    auto dropped = q.push(std::make_unique<int>(4));
    // Two checks are needed: that push returned an element at all, and that the returned pointer
    // is not null.
    ASSERT_TRUE(dropped && *dropped);
    EXPECT_EQ(**dropped, 1);
    EXPECT_EQ(q.size(), 3u);
    std::unique_ptr<int> out;
    ASSERT_TRUE(q.pop(out, 0));
    EXPECT_EQ(*out, 2);
}

TEST(SafeQueue, FullQueueGivesDroppedElementToDisposer) {
    // Declared before the queue so that it outlives the disposer that refers to it.
    std::vector<int> disposed;
    SafeQueue<int*> q(2, [&](int*&& p) {
        disposed.push_back(*p);
        delete p;
    });
    // With room for two, pushes 3, 4 and 5 evict 1, 2 and 3. The disposer owns and deletes those,
    // so push returns nothing; 4 and 5 are left for the loop below to delete.
    for (int i = 1; i <= 5; ++i) EXPECT_FALSE(q.push(new int(i)));  // leak check covers the drops
    EXPECT_EQ(disposed, (std::vector<int>{1, 2, 3}));
    int* p = nullptr;
    while (q.pop(p, 0)) delete p;
}

TEST(SafeQueue, CapacityIsClampedToTheMaximum) {
    SafeQueue<int> q(5000000);
    // Pushes one value more than the maximum, so exactly the 0 is dropped and 1 becomes the front.
    for (int i = 0; i <= static_cast<int>(SafeQueue<int>::kMaxCapacity); ++i) q.push(i);
    EXPECT_EQ(q.size(), SafeQueue<int>::kMaxCapacity);
    int out = -1;
    ASSERT_TRUE(q.pop(out, 0));
    EXPECT_EQ(out, 1);
}

TEST(SafeQueue, PopTimesOutWithOutUntouched) {
    SafeQueue<int> q(16);
    int out = 7;
    EXPECT_FALSE(q.pop(out, 0));
    auto t0 = steady_clock::now();
    EXPECT_FALSE(q.pop(out, 50));
    // Only the lower bound is checked, since a loaded machine may wake the thread much later.
    EXPECT_GE(steady_clock::now() - t0, milliseconds(50));
    EXPECT_EQ(out, 7);
}

TEST(SafeQueue, ClearEmptiesAndRestoresRoom) {
    SafeQueue<int> q(4);
    for (int i = 0; i < 6; ++i) q.push(i);
    q.clear();
    EXPECT_EQ(q.size(), 0u);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(q.push(i).has_value());
    int out = -1;
    ASSERT_TRUE(q.pop_wait(out));
    // The queue held 2 to 5 before the clear, so a 0 here shows that none of the old elements
    // survived.
    EXPECT_EQ(out, 0);
}

// The push may come before or during the wait; both orders must deliver 42.
TEST(SafeQueue, PopWaitIsReleasedByAPushFromAnotherThread) {
    SafeQueue<int> q(4);
    std::thread producer([&] { q.push(42); });
    int out = 0;
    EXPECT_TRUE(q.pop_wait(out));
    EXPECT_EQ(out, 42);
    producer.join();
}

// Producers push distinct values into a small queue; every value ends up exactly once either
// popped by a consumer or handed back to its producer by a drop.
TEST(SafeQueue, ManyProducersAndConsumersLoseAndDuplicateNothing) {
    constexpr int kProducers = 4, kConsumers = 4, kPerProducer = 20000;
    SafeQueue<int> q(64);
    std::mutex seen_lock;
    std::vector<int> seen;
    std::atomic<int> producers_left{kProducers};

    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p) {
        threads.emplace_back([&, p] {
            std::vector<int> mine;
            for (int i = 0; i < kPerProducer; ++i) {
                // Values are distinct across producers: producer 2 pushes 40000 to 59999. The
                // dropped element is the queue's oldest and may be another producer's, so
                // whichever thread receives it counts it.
                if (auto dropped = q.push(p * kPerProducer + i)) mine.push_back(*dropped);
            }
            std::lock_guard<std::mutex> lock(seen_lock);
            seen.insert(seen.end(), mine.begin(), mine.end());
            // Lowered only after this producer's last push, so zero means that nothing more will
            // enter the queue.
            --producers_left;
        });
    }
    for (int c = 0; c < kConsumers; ++c) {
        threads.emplace_back([&] {
            std::vector<int> mine;
            int v = 0;
            while (true) {
                // The pop needs a time-out: a consumer waiting without one could never notice that
                // the producers are done.
                if (q.pop(v, 5)) {
                    // The counter is tested before the size. In the other order, a last push could
                    // slip in between the two checks and its value would be left unread.
                    mine.push_back(v);
                } else if (producers_left == 0 && q.size() == 0) {
                    break;
                }
            }
            std::lock_guard<std::mutex> lock(seen_lock);
            seen.insert(seen.end(), mine.begin(), mine.end());
        });
    }
    for (auto& t : threads) t.join();

    std::sort(seen.begin(), seen.end());
    // With the right count, sorted values equal to their indexes prove that each of the 80000
    // appears exactly once.
    ASSERT_EQ(seen.size(), static_cast<size_t>(kProducers * kPerProducer));
    for (int i = 0; i < kProducers * kPerProducer; ++i) ASSERT_EQ(seen[i], i);
}

TEST(SafeMap, InsertKeepsTheFirstValue) {
    SafeMap<std::string, int> m;
    EXPECT_TRUE(m.insert("a", 1));
    EXPECT_FALSE(m.insert("a", 2));
    int v = 0;
    ASSERT_TRUE(m.find("a", v));
    EXPECT_EQ(v, 1);
    EXPECT_TRUE(m.contains("a"));
    EXPECT_FALSE(m.erase("missing"));
    v = 9;
    EXPECT_FALSE(m.find("missing", v));
    EXPECT_EQ(v, 9);
}

TEST(SafeMap, TakeRemovesAndEraseIfVisitsInKeyOrder) {
    SafeMap<int, int> m;
    for (int k : {3, 1, 2, 5, 4}) m.insert(k, k * 10);
    int v = 0;
    ASSERT_TRUE(m.take(2, v));
    EXPECT_EQ(v, 20);
    EXPECT_FALSE(m.contains(2));
    EXPECT_FALSE(m.take(2, v));

    std::vector<int> visited;
    m.erase_if([&](int& value) {
        visited.push_back(value);
        return value >= 40;
    });
    // Key 2 was taken, so four values are visited in key order, not insertion order; 40 and 50 are
    // then erased.
    EXPECT_EQ(visited, (std::vector<int>{10, 30, 40, 50}));
    EXPECT_EQ(m.size(), 2u);

    std::vector<int> keys;
    m.for_each([&](const int& key, int& value) {
        keys.push_back(key);
        ++value;
        // This would deadlock if for_each held a non-recursive lock during the visit.
        EXPECT_TRUE(m.contains(key));  // re-entry on the same thread
    });
    EXPECT_EQ(keys, (std::vector<int>{1, 3}));
    ASSERT_TRUE(m.find(3, v));
    // The visitor got a reference, so its increment of 30 is stored in the map.
    EXPECT_EQ(v, 31);
    m.clear();
    EXPECT_EQ(m.size(), 0u);
}
