// Worker pool: pool size, channel choice, per-channel order, refusal and disposal of handlers.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "src/worker/VYNDispatcher.h"

using namespace VYNFramework;

namespace {

// What the handlers of one test did.
struct Journal {
    // Guards the maps and the two plain counters while workers run. The tests read those without
    // it only after the workers have stopped or where none was started.
    std::mutex mutex;
    std::condition_variable cond;
    std::map<std::string, std::vector<int>> runs;  // channel -> sequence numbers in run order
    std::map<std::string, int> busy;               // channel -> handlers running now
    // Times a handler started while another one of its channel was still running.
    int overlaps = 0;
    int total = 0;
    // Atomic because handlers raise these two counters without taking the mutex.
    std::atomic<int> discarded{0};
    std::atomic<int> destroyed{0};

    // Counts handlers that ran; discarded ones do not add to the total.
    bool wait_for(int count) {
        std::unique_lock<std::mutex> lock(mutex);
        return cond.wait_for(lock, std::chrono::seconds(10), [&] { return total >= count; });
    }
};

// Deletes itself at the end of either run or discard, so it must be created with new, and the pool
// may call just one of the two, once. The journal must outlive it.
class TestHandler : public VYNMessage_Handler {
public:
    TestHandler(Journal& journal, std::string channel, int sequence, bool refuse = false)
        : m_journal(journal),
          m_channel(std::move(channel)),
          m_sequence(sequence),
          m_refuse(refuse) {}
    ~TestHandler() override { ++m_journal.destroyed; }

    std::string get_channel() const override { return m_channel; }
    // A refusal here has to lead to discard instead of run.
    bool bind_to_worker(VYNWorkerThread*) override { return !m_refuse; }
    void discard() override {
        ++m_journal.discarded;
        delete this;
    }
    int run() override {
        {
            std::lock_guard<std::mutex> lock(m_journal.mutex);
            // The count before the increment tells whether the channel was free: 0 means it was,
            // anything else is an overlap.
            if (m_journal.busy[m_channel]++ != 0) ++m_journal.overlaps;
        }
        // The mutex is released here, giving a second handler of the channel the chance to start
        // and be caught.
        std::this_thread::yield();
        {
            std::lock_guard<std::mutex> lock(m_journal.mutex);
            --m_journal.busy[m_channel];
            m_journal.runs[m_channel].push_back(m_sequence);
            ++m_journal.total;
        }
        // The journal is reached through a member, so this must come before the delete.
        m_journal.cond.notify_all();
        delete this;
        return 0;
    }

private:
    Journal& m_journal;
    const std::string m_channel;
    const int m_sequence;
    const bool m_refuse;
};

TEST(WorkerCount, PowerOfTwoWithinOneAnd128) {
    // A count is rounded down to a power of two, so 6 and 7 both give 4 and 127 gives 64; requests
    // below 1 give 1 and those above 128 give 128.
    const std::pair<int, int> cases[] = {{-3, 1},  {0, 1},   {1, 1},    {2, 2},     {3, 2},
                                         {4, 4},   {6, 4},   {7, 4},    {8, 8},     {15, 8},
                                         {16, 16}, {64, 64}, {127, 64}, {128, 128}, {200, 128}};
    for (const auto& [requested, count] : cases) {
        EXPECT_EQ(VYNDispatcher::trim_worker_count(requested), count) << requested;
    }
    VYNDispatcher* dispatcher = VYNDispatcher::instance();
    dispatcher->set_worker_count(2 * 1 + 2);
    EXPECT_EQ(dispatcher->get_worker_count(), 4);
    VYNDispatcher::release();
}

TEST(ChannelWorker, SumOfBytesModuloTheCount) {
    VYNDispatcher* dispatcher = VYNDispatcher::instance();
    EXPECT_EQ(dispatcher->get_channel_worker("ab"), nullptr) << "no workers yet";
    dispatcher->set_worker_count(4);
    // The remainder picks the worker: 195 is 48 times 4 plus 3.
    EXPECT_EQ(dispatcher->get_channel_worker("ab")->index(), 3);  // 97 + 98 = 195
    EXPECT_EQ(dispatcher->get_channel_worker("")->index(), 0);
    // Bytes count as unsigned: 510 leaves 2 modulo 4, whereas signed characters would add up to
    // -2.
    EXPECT_EQ(dispatcher->get_channel_worker("\xff\xff")->index(), 2);  // 510, never negative
    EXPECT_EQ(dispatcher->get_channel_worker("\x80")->index(), 0);
    VYNDispatcher::release();
}

TEST(WorkerPool, ChannelsRunInOrderOneAtATime) {
    Journal journal;
    VYNDispatcher* dispatcher = VYNDispatcher::instance();
    dispatcher->set_worker_count(4);
    dispatcher->start_workers();
    constexpr int kProducers = 4, kChannels = 8, kPerChannel = 200;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            // Each producer owns two channels, so every channel's posting order is known.
            for (int i = 0; i < kPerChannel; ++i) {
                // Producer 1 posts to c1 and c5, for example. Their byte sums, 148 and 152, both
                // leave 0 modulo 4, so the two channels also share a worker.
                for (int c = p; c < kChannels; c += kProducers) {
                    dispatcher->dispatch(new TestHandler(journal, "c" + std::to_string(c), i));
                }
            }
        });
    }
    for (auto& producer : producers) producer.join();
    // 8 channels with 200 handlers each make 1600 runs.
    ASSERT_TRUE(journal.wait_for(kChannels * kPerChannel));
    dispatcher->stop_workers();
    dispatcher->delete_workers();
    VYNDispatcher::release();

    EXPECT_EQ(journal.overlaps, 0);
    for (int c = 0; c < kChannels; ++c) {
        const auto& runs = journal.runs["c" + std::to_string(c)];
        // Fatal on a wrong size, because the loop below indexes up to the expected count.
        ASSERT_EQ(runs.size(), static_cast<size_t>(kPerChannel));
        for (int i = 0; i < kPerChannel; ++i) EXPECT_EQ(runs[i], i);
    }
}

TEST(WorkerPool, BusyChannelQueuesBehindItsWorker) {
    Journal journal;
    VYNDispatcher* dispatcher = VYNDispatcher::instance();
    dispatcher->set_worker_count(4);
    // The same channel name always leads to the same worker, so its queue size shows where both
    // handlers went.
    VYNWorkerThread* worker = dispatcher->get_channel_worker("ab");
    // Posted before the workers run: both wait on the same worker although others are idle.
    dispatcher->dispatch(new TestHandler(journal, "ab", 1));
    dispatcher->dispatch(new TestHandler(journal, "ab", 2));
    EXPECT_EQ(worker->queue_size(), 2u);
    dispatcher->start_workers();
    ASSERT_TRUE(journal.wait_for(2));
    dispatcher->stop_workers();
    VYNDispatcher::release();
    EXPECT_EQ(journal.runs["ab"], (std::vector<int>{1, 2}));
}

TEST(WorkerPool, RefusedHandlerIsDiscardedUnrun) {
    Journal journal;
    VYNDispatcher* dispatcher = VYNDispatcher::instance();
    dispatcher->set_worker_count(1);
    dispatcher->start_workers();
    dispatcher->dispatch(new TestHandler(journal, "t1", 1, /*refuse=*/true));
    dispatcher->dispatch(new TestHandler(journal, "t1", 2));
    // Waits for a single run, since the refused handler never reaches the total. With one worker
    // the refused handler, posted first, has been dealt with by then.
    ASSERT_TRUE(journal.wait_for(1));
    // A handler signals before it deletes itself, so the count of destroyed ones is only final
    // once the worker has stopped.
    dispatcher->stop_workers();
    VYNDispatcher::release();
    EXPECT_EQ(journal.runs["t1"], (std::vector<int>{2}));
    EXPECT_EQ(journal.discarded, 1);
    EXPECT_EQ(journal.destroyed, 2);
}

TEST(WorkerPool, DroppedAndLeftoverHandlersAreDiscarded) {
    Journal journal;
    // Three more than the queue holds, so exactly three must be pushed out.
    constexpr int kPosted = static_cast<int>(VYNWorkerThread::kQueueCapacity) + 3;
    {
        VYNWorkerThread worker(0);  // never started: everything stays queued
        for (int i = 0; i < kPosted; ++i) worker.post(new TestHandler(journal, "x", i));
        EXPECT_EQ(journal.discarded, 3) << "a full queue drops its oldest handlers";
        EXPECT_EQ(worker.queue_size(), VYNWorkerThread::kQueueCapacity);
    }
    // Leaving the block destroyed the worker, which discarded what was still queued: the 3 dropped
    // earlier plus a full queue make up the number posted.
    EXPECT_EQ(journal.discarded, kPosted);
    EXPECT_EQ(journal.destroyed, kPosted);
    EXPECT_EQ(journal.total, 0);

    VYNDispatcher* dispatcher = VYNDispatcher::instance();
    dispatcher->dispatch(new TestHandler(journal, "x", 0));  // no worker: discarded
    EXPECT_EQ(journal.discarded, kPosted + 1);
    VYNDispatcher::release();
}

TEST(WorkerPool, StopIsPromptAndLeavesNoThread) {
    VYNDispatcher* dispatcher = VYNDispatcher::instance();
    dispatcher->set_worker_count(16);
    dispatcher->start_workers();
    const auto begin = std::chrono::steady_clock::now();
    dispatcher->stop_workers();
    // The workers have nothing to do at this point, so stopping has to wake them instead of
    // waiting for the next handler.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
    for (int i = 0; i < 16; ++i) {
        EXPECT_TRUE(
            dispatcher->get_channel_worker(std::string(1, static_cast<char>(i)))->is_finished());
    }
    dispatcher->delete_workers();
    VYNDispatcher::release();
}

}  // namespace
