// Shut-down against the stack's event thread and the agent's own threads, and exports from
// several threads at once (run under TSan too).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "agent/CCallManager.h"
#include "agent/tests/ScriptedAgentTest.h"
#include "platform/sipstack/SipStack.h"

namespace morvik::test {
namespace {

using Lines = std::vector<std::string>;

class AgentThreads : public AgentTest {};

// 99 is neither result the test could confuse it with, 0 or -1, so it shows that the callback has
// not run.
std::atomic<int> g_destructFromCallback{99};

void DestructingRegisterDone(int state) {
    // The result is stored before the callback is recorded, so whoever sees the record can read
    // it.
    g_destructFromCallback = SIP_Destruct();
    RecordRegisterDone(state);
}

TEST_F(AgentThreads, NoCallbackDuringOrAfterDestruct) {
    Start();
    Stack().EmitDuringUninit(50);
    std::atomic<bool> stop{false};
    // Emits without pause until told to stop, so events keep arriving before, during and after
    // SIP_Destruct.
    std::thread emitter([&] {
        while (!stop) Stack().Emit(0, EVT_P2P_OPTION_TIMEOUT, 0);
    });
    // Waits until callbacks are flowing; otherwise the destruct could finish before the first
    // event and prove nothing.
    ASSERT_TRUE(CallbackRecorder::Instance().WaitFor(3));
    ASSERT_EQ(SIP_Destruct(), 0);
    // Taken as soon as SIP_Destruct returns: the loop's further events and the register event
    // below must not raise this count.
    size_t atReturn = Recorded().size();
    Stack().Emit(0, EVT_REGISTER_OK, 0);
    stop = true;
    emitter.join();
    // Joining first ends the supply of events, and draining then lets late ones be handled before
    // the counts are compared.
    EXPECT_TRUE(Stack().Drain());
    EXPECT_EQ(Recorded().size(), atReturn);
    for (const std::string& line : Recorded()) EXPECT_EQ(line, "callmsg 21 100 P2P option timeout!");
}

TEST_F(AgentThreads, DestructFromInsideACallbackIsRefused) {
    SipAgentCfg cfg = ValidCfg();
    cfg.registerdone = DestructingRegisterDone;
    ASSERT_EQ(SIP_Construct(&cfg), 0);
    Stack().Emit(0, EVT_REGISTER_OK, 0);
    Delivered();
    EXPECT_EQ(g_destructFromCallback, -1);
    // A refused destruct must leave the manager in place, as well as returning -1.
    EXPECT_NE(CCallManager::Current(), nullptr);
}

std::atomic<int> g_reconfigDuringDestruct{99};
std::atomic<bool> g_callbackEntered{false};

// Waits until another thread holds the export lock (SIP_Destruct), then calls an export.
void ReconfiguringCallMsg(int type, int code, const char* text) {
    // Must come before the loop: the test calls SIP_Destruct only after seeing this flag, and the
    // loop ends only once that call holds the lock. Set later, both threads would wait for each
    // other.
    g_callbackEntered = true;
    g_callbackEntered.notify_all();
    std::recursive_mutex& lock = CCallManager::ExportLock();
    // A successful try_lock means no other thread holds the lock, so it is given back at once to
    // let SIP_Destruct take it.
    while (lock.try_lock()) {
        lock.unlock();
        std::this_thread::yield();
    }
    SipAgentCfg cfg = ValidCfg();
    SIP_ReConfig(&cfg);
    g_reconfigDuringDestruct = SIP_BindWindows(5);
    RecordCallMsg(type, code, text);
}

TEST_F(AgentThreads, ACallbackCallingAnExportDuringDestructDoesNotHang) {
    SipAgentCfg cfg = ValidCfg();
    cfg.callmsg = ReconfiguringCallMsg;
    ASSERT_EQ(SIP_Construct(&cfg), 0);
    Stack().Emit(0, EVT_P2P_OPTION_TIMEOUT, 0);  // its callback waits for the destruct
    // Blocks only while the flag is false, so it returns at once if the callback got there first.
    g_callbackEntered.wait(false);
    EXPECT_EQ(SIP_Destruct(), 0);
    // Reading 0 rather than 99 also shows that SIP_Destruct did not return before the callback had
    // made its export calls.
    EXPECT_EQ(g_reconfigDuringDestruct, 0);
}

// Return values inside the loops go unchecked because they depend on how the threads interleave;
// the test judges the final state.
TEST_F(AgentThreads, ExportsFromThreeThreads) {
    constexpr int kRounds = 30;
    std::thread starter([] {
        for (int i = 0; i < kRounds; ++i) {
            SipAgentCfg cfg = ValidCfg();
            SIP_Construct(&cfg);
            // These events are raised just before the destruct, so they may still be under way
            // when it starts.
            sipstack::script::ScriptStack::Instance().Emit(0, EVT_REGISTER_OK, 0);
            sipstack::script::ScriptStack::Instance().IncomingCall("alice");
            SIP_Destruct();
        }
    });
    std::thread configurer([] {
        for (int i = 0; i < kRounds; ++i) {
            SipAgentCfg cfg = ValidCfg();
            cfg.nLocalPort = 6000 + i;
            SIP_ReConfig(&cfg);
            SIP_BindWindows(i);
        }
    });
    std::thread overlay([] {
        for (int i = 0; i < kRounds; ++i) {
            CCallManager::ReportVYNError(i % 2 ? 16 : 37);
            CCallManager::ReportUCSError(-1008);
            SIP_GetECStatus();
        }
    });
    starter.join();
    configurer.join();
    overlay.join();
    // The starter's last round already ended with a destruct, so this further call must also
    // return 0.
    EXPECT_EQ(SIP_Destruct(), 0);
    EXPECT_FALSE(Stack().Initialised());
}

}  // namespace
}  // namespace morvik::test
