/*
 * Exercises a window's queue, its discard callbacks and the table of live handles. Discards are
 * measured by adding lParam to a global, because the callback is a plain function without a
 * context; the tests that use it reset it before posting.
 */
#include "platform/winmsg/MessageWindow.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "platform/winmsg/LiveWindows.h"

namespace {

using lumavo::winmsg::MessageWindow;
using lumavo::winmsg::WindowMessage;

int g_discarded = 0;
void CountDiscard(uint32_t, uintptr_t, intptr_t lParam) {
    g_discarded += static_cast<int>(lParam);
}

TEST(MessageWindow, QueuesInOrderAndRefusesPostsOnceDestroyed) {
    MessageWindow* window = MessageWindow::Create();
    ASSERT_TRUE(window->Post(1, 10, 0, nullptr));
    ASSERT_TRUE(window->Post(2, 20, 0, nullptr));
    WindowMessage m;
    ASSERT_TRUE(window->Get(m, std::chrono::milliseconds(0)));
    EXPECT_EQ(m.msg, 1u);
    ASSERT_TRUE(window->Get(m, std::chrono::milliseconds(0)));
    EXPECT_EQ(m.wParam, 20u);
    // With a zero timeout an empty queue fails at once instead of waiting.
    EXPECT_FALSE(window->Get(m, std::chrono::milliseconds(0)));

    g_discarded = 0;
    window->Post(3, 0, 5, &CountDiscard);
    window->Post(3, 0, 7, &CountDiscard);
    window->Destroy();
    // 5 + 7: both queued messages were discarded, once each.
    EXPECT_EQ(g_discarded, 12);
    EXPECT_FALSE(window->IsAlive());
    EXPECT_FALSE(window->Post(4, 0, 1, &CountDiscard));
    // A refused post does not run its callback, so whatever lParam carries stays with the caller.
    EXPECT_EQ(g_discarded, 12);
    window->Release();
}

TEST(MessageWindow, LastReleaseDiscardsWhatIsQueued) {
    g_discarded = 0;
    MessageWindow* window = MessageWindow::Create();
    window->AddRef();
    window->Post(1, 0, 3, &CountDiscard);
    // Two references become one, so the queue survives; the next Release is the last and discards
    // the message.
    window->Release();
    EXPECT_EQ(g_discarded, 0);
    window->Release();
    EXPECT_EQ(g_discarded, 3);
}

TEST(MessageWindow, GetWaitsForAPostFromAnotherThread) {
    MessageWindow* window = MessageWindow::Create();
    std::thread poster([window] { window->Post(9, 1, 2, nullptr); });
    WindowMessage m;
    // The post may come before or during the wait; the ten seconds are only an upper bound.
    EXPECT_TRUE(window->Get(m, std::chrono::seconds(10)));
    EXPECT_EQ(m.msg, 9u);
    // The poster uses the window without a reference of its own, so it must end before the
    // Release.
    poster.join();
    window->Release();
}

// Only a handle that exists is held: never a made-up value or a freed handle, and never one
// whose last reference goes in the same moment on another thread.
TEST(LiveWindows, HoldTakesAReferenceOfAnExistingHandleOnly) {
    namespace live = lumavo::winmsg::LiveWindows;
    EXPECT_FALSE(live::Hold(0));
    EXPECT_FALSE(live::Hold(77));
    EXPECT_FALSE(live::Hold(UINTPTR_MAX));

    MessageWindow* window = MessageWindow::Create();
    const auto value = reinterpret_cast<uintptr_t>(window);
    window->Destroy();
    ASSERT_TRUE(live::Hold(value)) << "a destroyed window is held until its last release";
    // Two releases: one for the reference Hold took, one for the creator's.
    window->Release();
    window->Release();
    EXPECT_FALSE(live::Hold(value));

    for (int round = 0; round < 200; ++round) {
        MessageWindow* raced = MessageWindow::Create();
        const auto handle = reinterpret_cast<uintptr_t>(raced);
        std::thread holder([handle] {
            while (live::Hold(handle)) reinterpret_cast<MessageWindow*>(handle)->Release();
        });
        // Whichever thread gives back the last reference frees the window; the holder's loop ends
        // when Hold fails.
        raced->Release();
        holder.join();
    }
}

}  // namespace
