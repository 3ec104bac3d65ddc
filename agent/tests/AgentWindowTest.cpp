// The bound window of the window kit (a winmsg handle) receives the call's messages: the agent
// holds the handle while it is bound, and a window that went meanwhile takes nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "agent/CCallManager.h"
#include "agent/tests/ScriptedAgentTest.h"
#include "platform/winmsg/MessageWindow.h"

namespace morvik::test {
namespace {

using lumavo::winmsg::MessageWindow;
using lumavo::winmsg::WindowMessage;
using Lines = std::vector<std::string>;

// Everything queued for the window, as "message wParam lParam".
Lines Queued(MessageWindow& window) {
    Lines lines;
    WindowMessage message;
    while (window.Pending() > 0 && window.Get(message, std::chrono::milliseconds(0)))
        lines.push_back(std::to_string(message.msg) + " " + std::to_string(message.wParam) + " " +
                        std::to_string(message.lParam));
    return lines;
}

class AgentWindow : public AgentTest {
protected:
    AgentWindow() { AgentSeams::Install(static_cast<IWindowPoster*>(nullptr)); }  // the kit's poster
};

TEST_F(AgentWindow, BoundKitWindowReceivesTheMessagesOfACallsEvents) {
    Start();
    MessageWindow* window = MessageWindow::Create();
    ASSERT_EQ(SIP_BindWindows(reinterpret_cast<intptr_t>(window)), 0);
    window->Release();  // the agent holds its own reference while the window is bound

    const int first = Stack().IncomingCall("alice");
    Stack().RemoteAnswer(first);
    Stack().RemoteHangup(first, 0);
    const int second = Stack().IncomingCall("bob");
    Stack().RemoteHangup(second, 486);
    ASSERT_TRUE(Stack().Drain());
    EXPECT_EQ(Queued(*window), (Lines{"3023 1 4098", "3023 1 4098", "3024 1 4100", "3025 1 0",
                                      "3023 2 4098", "3025 2 486"}));

    // The window is destroyed while bound: the next call's messages are dropped.
    window->Destroy();
    const int third = Stack().IncomingCall("carol");
    Stack().RemoteHangup(third, 0);
    ASSERT_TRUE(Stack().Drain());
    EXPECT_EQ(window->Pending(), 0u);
    EXPECT_EQ(SIP_BindWindows(0), 0);  // lets the handle go
}

// Any value may be bound; one that is no live window of the kit (never one, or one already freed)
// is kept and takes nothing, and a real window bound after it receives the messages again.
TEST_F(AgentWindow, AValueThatIsNoKitWindowIsKeptAndTakesNothing) {
    Start();
    MessageWindow* freed = MessageWindow::Create();
    MessageWindow* live = MessageWindow::Create();
    const intptr_t freedHandle = reinterpret_cast<intptr_t>(freed);
    freed->Release();  // destroyed and freed: its value is a dangling address

    for (const intptr_t value : {intptr_t{77}, freedHandle, intptr_t{0},
                                 std::numeric_limits<intptr_t>::max(), intptr_t{-1}}) {
        ASSERT_EQ(SIP_BindWindows(value), 0) << value;
        EXPECT_EQ(CCallManager::BoundWindow(), value);
        const int call = Stack().IncomingCall("alice");
        Stack().RemoteAnswer(call);
        Stack().RemoteHangup(call, 0);
        ASSERT_TRUE(Stack().Drain()) << value;
    }

    ASSERT_EQ(SIP_BindWindows(reinterpret_cast<intptr_t>(live)), 0);
    Stack().RemoteHangup(Stack().IncomingCall("bob"), 486);
    ASSERT_TRUE(Stack().Drain());
    EXPECT_EQ(Queued(*live), (Lines{"3023 6 4098", "3025 6 486"}));  // the sixth call
    EXPECT_EQ(SIP_BindWindows(77), 0);  // lets the live window go
    live->Release();
    EXPECT_EQ(SIP_BindWindows(0), 0);
}

}  // namespace
}  // namespace morvik::test
