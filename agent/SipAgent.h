// Morvik, the call agent (libMorvik.so): the exported SIP API and its configuration record.
//
// Every export returns 0 on success, -1 on failure, -2 when an exception was caught inside,
// -3 for a bad argument, -5 when a wait timed out, or a positive code of its own. Exports may be
// called from any thread; they are serialised by one lock of the agent. Flags marked (b) are read
// through their low byte only (256 counts as false).
//
// The four callbacks are called on the SIP stack's event thread and on the agent's threads; none
// runs after SIP_Destruct has returned. A callback must not call SIP_Destruct (it returns -1).
#pragma once

#include <cstdint>

#define MORVIK_API extern "C" __attribute__((visibility("default")))

extern "C" {

typedef void (*SipInboundCallback)(int callId, const char* calling, const char* called, int state);
typedef void (*SipDisconnectCallback)(int callId, int reason);
typedef void (*SipRegisterDoneCallback)(int state);
typedef void (*SipCallMsgCallback)(int type, int code, const char* text);

// The configuration record, in its field order; texts and callbacks are native pointers owned by
// the caller, which may free them once SIP_Construct or SIP_ReConfig returns.
struct SipAgentCfg {
    const char* szBootIP;
    int nBootPort;
    int nLocalVYNPort;
    const char* szLocalUserNum;
    const char* szPassWord;
    const char* szAccessToken;
    int nTokenAuthen;
    const char* szExtInfo4Pre;
    int nDetectRelay;
    const char* szDomainIP;
    int nDomainPort;
    const char* szOutboundProxyIP;
    int nOutboundProxyPort;
    const char* szLocalIP;
    int nLocalPort;
    int nAutoAnswer;
    int nAutoAnswerDelay;
    int nMediaStrategy;
    const char* szRingBackFile;
    const char* szRingFile;
    const char* szDailToneFile;
    SipInboundCallback inbound;
    SipDisconnectCallback disconnect;
    SipRegisterDoneCallback registerdone;
    SipCallMsgCallback callmsg;
};

}  // extern "C"

// Clears the record: -3 for NULL, else 0.
MORVIK_API int SIP_InitCfg(SipAgentCfg* cfg);
// Checks and copies the record and starts the SIP stack; the stack's start result, -1 for a
// record that fails the check, -3 for NULL.
MORVIK_API int SIP_Construct(const SipAgentCfg* cfg);
// SIP_Construct on a record holding only these sixteen values (it always fails the check: -1).
MORVIK_API int SIP_ConstructEx(const char* szDomainIP, int nDomainPort,
                               const char* szOutboundProxyIP, int nOutboundProxyPort,
                               const char* szLocalIP, int nLocalPort, int nAutoAnswer,
                               int nAutoAnswerDelay, int nMediaStrategy,
                               const char* szRingBackFile, const char* szRingFile,
                               const char* szDailToneFile, SipInboundCallback inbound,
                               SipDisconnectCallback disconnect,
                               SipRegisterDoneCallback registerdone, SipCallMsgCallback callmsg);
// Stops the agent's threads and the SIP stack and drops the agent's state; 0 (-1 from inside a
// callback).
MORVIK_API int SIP_Destruct(void);
MORVIK_API int SIP_UnInitialize(void);
// New domain, proxy, local address, tones and auto answer (no check); unregisters.
MORVIK_API void SIP_ReConfig(const SipAgentCfg* cfg);
// Binds the window that receives messages 3023, 3024 and 3025 (0 unbinds); 0.
MORVIK_API int SIP_BindWindows(intptr_t window);

// Stubs.
MORVIK_API int SIP_StartRecordFile(int callId, const char* file);
MORVIK_API int SIP_StopRecordFile(int callId);
MORVIK_API int SIP_IsRecordingFile(int callId);
MORVIK_API int SIP_SetVADStatus(int value);
MORVIK_API int SIP_GetVADStatus(void);
MORVIK_API int SIP_SetECStatus(int value);
MORVIK_API int SIP_GetECStatus(void);
MORVIK_API int VYN_UnSubPresence(int first, int second);
