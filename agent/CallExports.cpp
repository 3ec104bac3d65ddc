// The call-control exports: registration, dialling, answer, hang-up, hold, DTMF, file play,
// tone files and auto answer.
#include <cstring>

#include "agent/ExportFrame.h"
#include "agent/SipAgent.h"
#include "platform/sipstack/SipStack.h"

using morvik::BadArgument;
using morvik::CAgentLog;
using morvik::CCallManager;
using morvik::ExportLockGuard;
using morvik::GuardedExport;

namespace {

int SetToneFileExport(const char* name, int which, const char* file) {
    // The null test comes before the lock and before the lambda, which hands file to a %s format.
    if (!file) return BadArgument(name);
    ExportLockGuard lock;
    return GuardedExport(name, ".", -2, [&] {
        CAgentLog::Instance().Info("%s,File %s.", name, file);
        CCallManager::Instance().SetToneFile(which, file);
        return 0;
    });
}

}  // namespace

int SIP_Register(const char* user, const char* password, int expire, int timeout, int,
                 int keepAlive, int interval) {
    CAgentLog& log = CAgentLog::Instance();
    // The order of the three tests decides which line is logged, while the result is -3 each time:
    // expire -1 stops here, expire 10 at the next test, and interval 0 passes here but fails the
    // last one. Accepted values are 30 to 3600 for expire and 1 to 120 for interval, ends
    // included.
    if (!user || !password || timeout < 0 || expire < 0 || interval < 0) {
        log.Error("Bad argument in SIP_Register.");
        return -3;
    }
    if (expire < 30 || expire > 3600) {
        log.Error("Expire seconds error in SIP_Register.");
        return -3;
    }
    if (interval < 1 || interval > 120) {
        log.Error("KeepAliveInterval seconds error in SIP_Register.");
        return -3;
    }
    ExportLockGuard lock;
    return GuardedExport("SIP_Register", "!", -2, [&] {
        log.Info("SIP_Register,User %s,Expire %d,nTimeOut %d", user, expire, timeout);
        int result =
            CCallManager::Instance().Register(user, password, expire, keepAlive, interval);
        // This is only the answer to the request. Whether the registration succeeded arrives later
        // as a stack event and reaches the caller through NotifyRegisterDone.
        log.Info("SIP_Register,return %d.", result);
        return result;
    });
}

// With timeout 0 this returns once the stack has taken the dial; otherwise it stays inside, with
// the guard in scope, until the call connects, ends or the milliseconds run out. MakeCall writes
// *callId only when it returns 0, so after a failure the caller's variable keeps its old value.
int SIP_MakeCall(const char* ani, const char* dnis, int* callId, int timeout) {
    if (!ani || !dnis || !callId) return BadArgument("SIP_MakeCall");
    ExportLockGuard lock;
    return GuardedExport("SIP_MakeCall", "!", -2, [&] {
        CAgentLog& log = CAgentLog::Instance();
        log.Info("SIP_MakeCall,ANI %s,DNIS %s,nTimeOut %d", ani, dnis, timeout);
        int result = CCallManager::Instance().MakeCall(ani, dnis, callId, timeout);
        log.Info("SIP_MakeCall,return %d,CallID is %d.", result, *callId);
        return result;
    });
}

// callId is only logged; AnswerCall works on the manager's one current call. Hang-up, hold, DTMF
// and file play treat their id the same way.
int SIP_AnswerCall(int callId, int timeout) {
    ExportLockGuard lock;
    return GuardedExport("SIP_AnswerCall", "!", -2, [&] {
        CAgentLog& log = CAgentLog::Instance();
        log.Info("SIP_AnswerCall,CallID %d,nTimeOut %d", callId, timeout);
        int result = CCallManager::Instance().AnswerCall(timeout);
        log.Info("SIP_AnswerCall,return %d.", result);
        return result;
    });
}

int SIP_HangupCall(int callId, int timeout) {
    ExportLockGuard lock;
    return GuardedExport("SIP_HangupCall", "!", -2, [&] {
        CAgentLog& log = CAgentLog::Instance();
        log.Info("SIP_HangupCall,CallID %d,nTimeOut %d", callId, timeout);
        int result = CCallManager::Instance().HangupCall(timeout);
        log.Info("SIP_HangupCall,return %d.", result);
        return result;
    });
}

int SIP_HoldCall(int callId, int hold) {
    ExportLockGuard lock;
    return GuardedExport("SIP_HoldCall", "!", -2, [&] {
        CAgentLog::Instance().Info("SIP_HoldCall,CallID %d", callId);
        return CCallManager::Instance().HoldCall(hold);
    });
}

int SIP_SendDTMF(int callId, const char* digits, int size) {
    // The size must equal the length of the text: "12#" passes with 3 and fails with 2. The null
    // test has to stand before strlen, and the sign test before the cast, which would turn a
    // negative size into a huge one.
    if (!digits || size < 0 || std::strlen(digits) != static_cast<size_t>(size))
        return BadArgument("SIP_SendDTMF");
    ExportLockGuard lock;
    return GuardedExport("SIP_SendDTMF", "!", -2, [&] {
        CAgentLog::Instance().Info("SIP_SendDTMF,CallID %d,DTMF %s,DTMF size %d.", callId, digits,
                                   size);
        return CCallManager::Instance().SendDTMF(digits);
    });
}

int SIP_StartPlayFile(int callId, const char* file) {
    if (!file) return BadArgument("SIP_StartPlayFile");
    ExportLockGuard lock;
    return GuardedExport("SIP_StartPlayFile", "!", -2, [&] {
        CAgentLog::Instance().Info("SIP_StartPlayFile,CallID %d,File %s.", callId, file);
        return CCallManager::Instance().StartPlayFile(file);
    });
}

int SIP_StopPlayFile(int callId) {
    ExportLockGuard lock;
    return GuardedExport("SIP_StopPlayFile", "!", -2, [&] {
        CAgentLog::Instance().Info("SIP_StopPlayFile,CallID %d.", callId);
        return CCallManager::Instance().StopPlayFile();
    });
}

int SIP_IsPlayingFile(int) {
    ExportLockGuard lock;
    return GuardedExport("SIP_IsPlayingFile", "!", -2,
                         [&] { return CCallManager::Instance().IsPlayingFile(); });
}

int SIP_SetAutoAnswer(int on, int delay) {
    ExportLockGuard lock;
    return GuardedExport("SIP_SetAutoAnswer", "!", -2, [&] {
        CAgentLog& log = CAgentLog::Instance();
        log.Info("SIP_SetAutoAnswer, Delay MilliSeconds %d", delay);
        // 9000 is the largest delay accepted; 9001 returns -1 before SetAutoAnswer is reached, so
        // the previous flag and delay stay in force. The test also applies when auto answer is
        // being switched off.
        if (delay >= 9001) {
            log.Error("SIP_SetAutoAnswer, Delay MilliSeconds %d, Delay MilliSecond out of range!\n",
                      delay);
            return -1;
        }
        // Only the low byte of on counts: 1 and 257 switch auto answer on, 256 switches it off.
        return CCallManager::Instance().SetAutoAnswer((on & 0xFF) != 0, delay);
    });
}

int SIP_SetRingingFile(const char* file) {
    return SetToneFileExport("SIP_SetRingingFile", CCallManager::kRingTone, file);
}

int SIP_SetRingBackFile(const char* file) {
    return SetToneFileExport("SIP_SetRingBackFile", CCallManager::kRingBack, file);
}

int SIP_SetDailtoneFile(const char* file) {
    return SetToneFileExport("SIP_SetDailtoneFile", CCallManager::kDialTone, file);
}
