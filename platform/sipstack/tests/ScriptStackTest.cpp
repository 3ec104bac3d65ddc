// The scriptable stand-in: its call model, scripted results, event thread and race hooks.
#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/sipstack/SipStack.h"
#include "platform/sipstack/script/ScriptStack.h"

namespace sipstack::script {
namespace {

// Guards g_scriptEvents, because the callback can append from the stack's event thread while a
// test reads the list.
std::mutex g_scriptEventsMutex;
std::vector<std::string> g_scriptEvents;

// Flattens an event to "handle:event:reason", so a test can compare a whole sequence, order
// included, in one assertion. The text argument is ignored.
void RecordScriptEvent(int handle, int event, int reason, const char*) {
    std::lock_guard<std::mutex> lock(g_scriptEventsMutex);
    g_scriptEvents.push_back(std::to_string(handle) + ":" + std::to_string(event) + ":" +
                             std::to_string(reason));
}

// Returns a copy made under the lock, so assertions work on a snapshot that later events cannot
// change.
std::vector<std::string> ScriptEvents() {
    std::lock_guard<std::mutex> lock(g_scriptEventsMutex);
    return g_scriptEvents;
}

class ScriptStackTest : public testing::Test {
protected:
    // The stack is one shared instance whose state outlives a test, so both it and the recorded
    // events are cleared before each one.
    ScriptStackTest() {
        Stack().Reset();
        std::lock_guard<std::mutex> lock(g_scriptEventsMutex);
        g_scriptEvents.clear();
    }
    ~ScriptStackTest() override { uninit_zrphone(); }
    void StartStack() {
        set_send_message_cb(RecordScriptEvent);
        ASSERT_EQ(init_zrphone(), 0);
    }
    static ScriptStack& Stack() { return ScriptStack::Instance(); }
};

TEST_F(ScriptStackTest, AutoModeRunsCallsWithHandlesThatAreNeverReused) {
    StartStack();
    Stack().SetAutoMode(true);
    int first = make_call("a@h:1", 0);
    EXPECT_EQ(hangup_call(first), 0);
    EXPECT_EQ(hangup_call(first), -1);  // no longer a call
    // The first call's events must be delivered before the reset, since the final comparison
    // expects them.
    ASSERT_TRUE(Stack().Drain());
    Stack().Reset();
    // The callback and auto mode are set again after the reset. Handle numbering is expected to
    // carry on, hence incoming > first below.
    set_send_message_cb(RecordScriptEvent);
    Stack().SetAutoMode(true);
    int incoming = Stack().IncomingCall("bob");
    EXPECT_EQ(answer_call(incoming), 0);
    ASSERT_TRUE(Stack().Drain());
    EXPECT_GE(first, 1);
    EXPECT_GT(incoming, first);
    std::string f = std::to_string(first), i = std::to_string(incoming);
    // Event 4103 ends the first call; the second, failed hangup adds nothing. The incoming call is
    // announced as 65539 before answering leads to 4097 and 4101.
    EXPECT_EQ(ScriptEvents(), (std::vector<std::string>{f + ":4104:0", f + ":4101:0", f + ":4103:0",
                                                        i + ":65539:0", i + ":4097:0", i + ":4101:0"}));
    EXPECT_EQ(hold_call(999), -1);
}

TEST_F(ScriptStackTest, ScriptedResultsThrowsAndBoundedFills) {
    StartStack();
    Stack().SetResult("make_call", -103);
    EXPECT_EQ(make_call("x", 0), -103);
    Stack().SetThrow("answer_call");
    EXPECT_THROW(answer_call(1), std::runtime_error);
    Stack().SetWebCamList("camera one;camera two");
    // Five bytes hold four characters and the terminator, so the expected result is 4 and the text
    // "came".
    char cams[5];
    EXPECT_EQ(get_web_cam_list(cams, sizeof(cams)), 4);
    EXPECT_STREQ(cams, "came");
    Stack().SetRelayAddr(std::string(40, '9'), 7);
    char ip[kSipStackRelayAddrSize];
    int port = 0;
    EXPECT_EQ(zrVYN_get_sip_relay_addr("s", 1, ip, &port), 0);
    EXPECT_EQ(std::string(ip), std::string(kSipStackRelayAddrSize - 1, '9'));
    EXPECT_EQ(port, 7);
    // A call with a scripted result is still recorded, with its integer argument as text.
    ASSERT_EQ(Stack().Calls("make_call").size(), 1u);
    EXPECT_EQ(Stack().Calls("make_call")[0].args, (std::vector<std::string>{"x", "0"}));
}

TEST_F(ScriptStackTest, RaceHooksAndTheEndOfTheEventThread) {
    StartStack();
    // Armed before make_call; the event must carry the handle that this call returns.
    Stack().EmitAfterMakeCall(EVT_CALL_DISCONNECTED, 486);
    int handle = make_call("a@h:1", 2);
    // Two events are expected during shutdown, with their index, 0 and 1, as the reason.
    Stack().EmitDuringUninit(2);
    int fromEventThread = 0;
    Stack().OnUninit([&] { fromEventThread = uninit_zrphone(); });
    EXPECT_EQ(uninit_zrphone(), 0);
    EXPECT_EQ(fromEventThread, -1);  // never joins itself
    EXPECT_EQ(ScriptEvents(), (std::vector<std::string>{std::to_string(handle) + ":4103:486",
                                                        "0:32788:0", "0:32788:1"}));
    Stack().Emit(1, EVT_REGISTER_OK, 0);  // not initialised: dropped
    EXPECT_TRUE(Stack().Drain());
    EXPECT_EQ(ScriptEvents().size(), 3u);
}

}  // namespace
}  // namespace sipstack::script
