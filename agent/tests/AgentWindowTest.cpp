// The bound window of the window kit (a winmsg handle) receives the call's messages: the agent
// holds the handle while it is bound, and a window that went meanwhile takes nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace morvik::test
