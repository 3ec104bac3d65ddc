// The exports of the agent frame: configuration, start-up, shut-down, window binding and stubs.
#include <cstring>
#include <mutex>

#include "agent/CAgentLog.h"
#include "agent/CCallManager.h"
#include "agent/ExportFrame.h"
#include "agent/SipAgent.h"

using morvik::CAgentLog;
using morvik::CCallManager;

namespace {

using morvik::BadArgument;
using morvik::ExportLockGuard;
using morvik::GuardedExport;

// Shared tail of both construct exports. The lambda passes Construct's result on unchanged: -1 for
// a rejected configuration, otherwise what the stack start-up gave.
int RunConstruct(const char* name, const SipAgentCfg& cfg) {
    // Taken before the manager is reached, because Instance() may create it and relies on this
    // lock to create only one.
    ExportLockGuard lock;
    return GuardedExport(name, "!", -2, [&] {
        int result = CCallManager::Instance().Construct(cfg);
        CAgentLog::Instance().Info("%s,return %d.", name, result);
        return result;
    });
}

// A stub that logs its name and returns 0.
int StubExport(const char* name, const char* ending = "!") {
    return GuardedExport(name, ending, -2, [&] {
        CAgentLog::Instance().Info("%s.", name);
        return 0;
    });
}

}  // namespace

// Clears the record, so that fields the caller leaves alone read as zero or null. A null record
// returns -3 directly, without the BadArgument path that the other exports use.
int SIP_InitCfg(SipAgentCfg* cfg) {
    if (!cfg) return -3;
    std::memset(static_cast<void*>(cfg), 0, sizeof(*cfg));
    return 0;
}

int SIP_Construct(const SipAgentCfg* cfg) {
    if (!cfg) return BadArgument("SIP_Construct");
    return RunConstruct("SIP_Construct", *cfg);
}

int SIP_ConstructEx(const char* szDomainIP, int nDomainPort, const char* szOutboundProxyIP,
                    int nOutboundProxyPort, const char* szLocalIP, int nLocalPort, int nAutoAnswer,
                    int nAutoAnswerDelay, int nMediaStrategy, const char* szRingBackFile,
                    const char* szRingFile, const char* szDailToneFile,
                    SipInboundCallback inbound, SipDisconnectCallback disconnect,
                    SipRegisterDoneCallback registerdone, SipCallMsgCallback callmsg) {
    CAgentLog::Instance().Info("SIP_ConstructEx.");
    // Value-initialised, so fields without a parameter here do not hold leftover stack bytes. The
    // record only borrows the caller's pointers and ends with this call.
    SipAgentCfg cfg{};
    cfg.szDomainIP = szDomainIP;
    cfg.nDomainPort = nDomainPort;
    cfg.szOutboundProxyIP = szOutboundProxyIP;
    cfg.nOutboundProxyPort = nOutboundProxyPort;
    cfg.szLocalIP = szLocalIP;
    cfg.nLocalPort = nLocalPort;
    cfg.nAutoAnswer = nAutoAnswer;
    cfg.nAutoAnswerDelay = nAutoAnswerDelay;
    cfg.nMediaStrategy = nMediaStrategy;
    cfg.szRingBackFile = szRingBackFile;
    cfg.szRingFile = szRingFile;
    cfg.szDailToneFile = szDailToneFile;
    cfg.inbound = inbound;
    cfg.disconnect = disconnect;
    cfg.registerdone = registerdone;
    cfg.callmsg = callmsg;
    return RunConstruct("SIP_ConstructEx", cfg);
}

// Refused on a thread that is inside a callback, because Destruct waits for the stack's event
// thread to end and that thread would then wait for itself. Returns -1 when refused, 0 when done
// and -2 on an exception.
int SIP_Destruct(void) {
    if (CCallManager::InCallback()) {
        CAgentLog::Instance().Error("SIP_Destruct refused inside a callback.");
        return -1;
    }
    ExportLockGuard lock;
    try {
        CAgentLog::Instance().Info("SIP_Destruct.");
        CCallManager::Destruct();
        return 0;
    } catch (...) {
        return -2;
    }
}

int SIP_UnInitialize(void) { return 0; }

// The caller gets no result: what ReConfig returns appears only in the log line after it. Without
// an earlier construct, Instance() creates a manager here.
void SIP_ReConfig(const SipAgentCfg* cfg) {
    if (!cfg) {
        BadArgument("SIP_ReConfig");
        return;
    }
    ExportLockGuard lock;
    GuardedExport("SIP_ReConfig", "!", -2, [&] {
        CAgentLog& log = CAgentLog::Instance();
        log.Info("Agent SIP_Reconfig,Before.\n");
        int result = CCallManager::Instance().ReConfig(*cfg);
        log.Info("Agent SIP_Reconfig,return %d.\n", result);
        return result;
    });
}

// Takes no export lock and needs no manager: BindWindow is static and serialises itself with its
// own mutex, so a window can be bound before construction.
int SIP_BindWindows(intptr_t window) {
    return GuardedExport("SIP_BindWindows", ".", -2, [&] {
        CAgentLog::Instance().Info("SIP_BindWindows");
        CCallManager::BindWindow(window);
        return 0;
    });
}

// Null is turned away before the stub runs; any other file text is not read, and the unnamed
// integer is ignored.
int SIP_StartRecordFile(int, const char* file) {
    if (!file) return BadArgument("SIP_StartRecordFile");
    return StubExport("SIP_StartRecordFile");
}
int SIP_StopRecordFile(int) { return StubExport("SIP_StopRecordFile"); }
int SIP_IsRecordingFile(int) { return StubExport("SIP_IsRecordingFile"); }
int SIP_SetVADStatus(int) { return StubExport("SIP_SetVADStatus", "."); }
int SIP_GetVADStatus(void) { return StubExport("SIP_GetVADStatus"); }
int SIP_SetECStatus(int) { return StubExport("SIP_SetECStatus", "."); }
int SIP_GetECStatus(void) { return StubExport("SIP_GetECStatus"); }
int VYN_UnSubPresence(int, int) { return StubExport("VYN_UnSubPresence"); }
