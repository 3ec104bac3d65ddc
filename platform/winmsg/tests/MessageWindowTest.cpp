#include "platform/winmsg/MessageWindow.h"

#include <gtest/gtest.h>

#include <thread>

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
    EXPECT_FALSE(window->Get(m, std::chrono::milliseconds(0)));

    g_discarded = 0;
    window->Post(3, 0, 5, &CountDiscard);
    window->Post(3, 0, 7, &CountDiscard);
    window->Destroy();
    EXPECT_EQ(g_discarded, 12);
    EXPECT_FALSE(window->IsAlive());
    EXPECT_FALSE(window->Post(4, 0, 1, &CountDiscard));
    EXPECT_EQ(g_discarded, 12);
    window->Release();
}

TEST(MessageWindow, LastReleaseDiscardsWhatIsQueued) {
    g_discarded = 0;
    MessageWindow* window = MessageWindow::Create();
    window->AddRef();
    window->Post(1, 0, 3, &CountDiscard);
    window->Release();
    EXPECT_EQ(g_discarded, 0);
    window->Release();
    EXPECT_EQ(g_discarded, 3);
}

TEST(MessageWindow, GetWaitsForAPostFromAnotherThread) {
    MessageWindow* window = MessageWindow::Create();
    std::thread poster([window] { window->Post(9, 1, 2, nullptr); });
    WindowMessage m;
    EXPECT_TRUE(window->Get(m, std::chrono::seconds(10)));
    EXPECT_EQ(m.msg, 9u);
    poster.join();
    window->Release();
}

}  // namespace
