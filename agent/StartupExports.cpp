// The overlay start-up exports, the relay list and bytes to the signalling node. The start-up
// bodies block (a join with retries, the endless signalling look-up, the login wait): they run
// without the export lock inside a StartupScope, so SIP_Destruct from another thread stops their
// waits and waits for them.
#include <memory>

#include "agent/CAgentLog.h"
#include "agent/CCallManager.h"
#include "agent/ExportFrame.h"
#include "agent/SipAgent.h"

using morvik::CAgentLog;
using morvik::CCallManager;

namespace {

using morvik::ExportLockGuard;
using morvik::GuardedExport;

template <typename Body>
int RunStartupExport(const char* name, Body body) {
    return GuardedExport(name, "!", -2, [&] {
        CCallManager* manager = nullptr;
        std::unique_ptr<CCallManager::StartupScope> scope;
        {
            ExportLockGuard lock;
            manager = &CCallManager::Instance();
            scope = std::make_unique<CCallManager::StartupScope>(*manager);
        }
        int result = body(*manager);
        CAgentLog::Instance().Info("%s,return %d.", name, result);
        return result;
    });
}

}  // namespace

int SDK_VYNC_Init(void) {
    return RunStartupExport("SDK_VYNC_Init", [](CCallManager& m) { return m.VYN_Client_init(); });
}

int SDK_VYNC_Start(void) {
    return RunStartupExport("SDK_VYNC_Start", [](CCallManager& m) { return m.VYNC_Start(); });
}

int SDK_VYNC_Try_Start(void) {
    return RunStartupExport("SDK_VYNC_Try_Start",
                            [](CCallManager& m) { return m.VYNC_Try_Start(); });
}

int SDK_UCS_Init(void) {
    return RunStartupExport("SDK_UCS_Init", [](CCallManager& m) {
        CAgentLog::Instance().Info("SDK_UCS_Init.");
        return m.Init_UCS();
    });
}

unsigned char Get_RelayServer(RelayServerInfo* relays, int* count) {
    if (!relays || !count) {
        morvik::BadArgument("Get_RelayServer");
        return 0;
    }
    ExportLockGuard lock;
    // The 8-bit result reads 1 as relays written: an exception gives 0.
    return static_cast<unsigned char>(GuardedExport("Get_RelayServer_Vector", "!", 0, [&] {
        return static_cast<int>(CCallManager::Instance().Get_MediaRelayServer(relays, count));
    }));
}

void SendUserInfo2SN(const char* data, int length) {
    GuardedExport("SendUserInfo2SN", "!", -2,
                  [&] { return CCallManager::SendMsg2SN(data, length); });
}
