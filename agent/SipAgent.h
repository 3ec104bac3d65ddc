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

#include <cstddef>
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

// Records of the media exports, in their field order.
extern "C" {

// Video settings (copied before use; window handles are the platform's pointer-sized handles).
struct VideoSetting {
    uint8_t bPreview;
    uint8_t bMirror;
    int32_t nPreviewCorner;
    char szCamera[256];
    intptr_t hWindow1;
    intptr_t hWindow2;
    int32_t nWidth;
    int32_t nHeight;
};
static_assert(offsetof(VideoSetting, nPreviewCorner) == 4);
static_assert(offsetof(VideoSetting, szCamera) == 8);
static_assert(sizeof(intptr_t) != 8 || offsetof(VideoSetting, hWindow1) == 264);
static_assert(sizeof(intptr_t) != 8 || offsetof(VideoSetting, hWindow2) == 272);
static_assert(sizeof(intptr_t) != 8 || offsetof(VideoSetting, nWidth) == 280);
static_assert(sizeof(intptr_t) != 8 || offsetof(VideoSetting, nHeight) == 284);

// Playback and capture device names.
struct AudioSetting {
    char szPlayback[256];
    char szCapture[256];
};
static_assert(sizeof(AudioSetting) == 512);

// One flag byte per codec (nonzero = on): PCMA, PCMU, iLBC, G.729, Speex, three unread bytes,
// H.263, H.264.
struct CodecSetting {
    uint8_t bPCMA;
    uint8_t bPCMU;
    uint8_t bILBC;
    uint8_t bG729;
    uint8_t bSpeex;
    uint8_t reserved[3];
    uint8_t bH263;
    uint8_t bH264;
};
static_assert(sizeof(CodecSetting) == 10);

// Media information of a call: call id and query in, the rest out.
struct SipMediaInfo {
    int32_t nCallId;
    int32_t nQuery;
    int32_t nValue;
    char szCodec[16];
    int32_t nValue1;
    int32_t nValue2;
};
static_assert(sizeof(SipMediaInfo) == 36);

// RTPP and FEC settings; bytes 2, 3 and 13..15 are neither read nor written.
struct RtppCfg {
    uint8_t bRtppMode;
    uint8_t bP2PPunchMode;
    uint8_t reserved1[2];
    int32_t nFecRatio1;
    int32_t nFecRatio2;
    uint8_t bFecIMode;
    uint8_t reserved2[3];
};
static_assert(sizeof(RtppCfg) == 16);

// One media relay of Get_RelayServer (112 bytes): its 1-based position, its measures, its
// service port and address.
struct RelayServerInfo {
    int32_t nIndex;
    uint8_t reserved1[4];
    double dDelay;
    double dLossRate;
    double dJitter;
    double dLateRate;
    int32_t nPort;
    char szIP[64];
    uint8_t reserved2[4];
};
static_assert(sizeof(RelayServerInfo) == 112);
static_assert(offsetof(RelayServerInfo, dDelay) == 8 && offsetof(RelayServerInfo, nPort) == 40 &&
              offsetof(RelayServerInfo, szIP) == 44);

}  // extern "C"

// Call control. Results beyond the shared codes: 107 call to oneself, 108 a call exists, 105 no
// relay, 102/103/106 stack refusals, the callee look-up's codes (404, 408), a timed dial's end
// reason (486, ...).
MORVIK_API int SIP_Register(const char* user, const char* password, int expire, int timeout,
                            int flag, int keepAlive, int interval);
MORVIK_API int SIP_MakeCall(const char* ani, const char* dnis, int* callId, int timeout);
MORVIK_API int SIP_AnswerCall(int callId, int timeout);
MORVIK_API int SIP_HangupCall(int callId, int timeout);
MORVIK_API int SIP_HoldCall(int callId, int hold);
MORVIK_API int SIP_SendDTMF(int callId, const char* digits, int size);
MORVIK_API int SIP_StartPlayFile(int callId, const char* file);
MORVIK_API int SIP_StopPlayFile(int callId);
MORVIK_API int SIP_IsPlayingFile(int callId);
MORVIK_API int SIP_SetAutoAnswer(int on, int delay);
MORVIK_API int SIP_SetRingingFile(const char* file);
MORVIK_API int SIP_SetRingBackFile(const char* file);
MORVIK_API int SIP_SetDailtoneFile(const char* file);

// Media, devices, conferences and settings.
MORVIK_API int SIP_GetMediaInfo(SipMediaInfo* info);
MORVIK_API int SIP_SetSpeakerVolume(int level);
MORVIK_API int SIP_GetSpeakerVolume(void);
MORVIK_API int SIP_SetMicVolume(int level);
MORVIK_API int SIP_GetMicVolume(void);
MORVIK_API int SIP_SetMediaStrategy(int strategy);
MORVIK_API int SIP_GetWebCamList(char* buffer, int size);
MORVIK_API int SIP_GetAudioDeviceList(void* buffer, int size, int kind);
MORVIK_API void SIP_SetSupportVideo(int on);
MORVIK_API void SIP_SetVideoSetting(const VideoSetting* setting);
MORVIK_API void SIP_SetAudioSetting(const AudioSetting* setting);
MORVIK_API void SIP_SetCodecSetting(const CodecSetting* setting);
MORVIK_API int SIP_RemortVideoOpen(int callId, int open);
MORVIK_API int SIP_LocalVideoOpen(int open);
MORVIK_API int SIP_CreateConf(int first, int second, int third, int fourth);
MORVIK_API int SIP_CloseConf(void);
MORVIK_API int SIP_JoinConf(int first, int second);
MORVIK_API int SIP_LeaveConf(void);
MORVIK_API int SIP_RejectConf(void);
MORVIK_API int SIP_AddConfMember(int first, int second);
MORVIK_API int SIP_DelConfMember(int member);
MORVIK_API int SIP_SubConf(int value);
MORVIK_API int SIP_SubPresence(int first, int second);
MORVIK_API int SIP_PubPresence(int first, int second);
MORVIK_API int VYN_PubPresence(int presence);
MORVIK_API int VYN_SubPresence(int first, int second);
MORVIK_API int Get_Rtp_Cfg(int* first, int* second);
MORVIK_API int Set_Rtp_Cfg(int first, int second);
MORVIK_API int Get_RTPP_Cfg(RtppCfg* cfg);
MORVIK_API int Set_RTPP_Cfg(const RtppCfg* cfg);
MORVIK_API int UpdateMedia(int value);
MORVIK_API int AcceptUpdate(void);
MORVIK_API int RejectUpdate(void);
MORVIK_API int SendShortMsg(const char* userNum, const char* text, int length);

// The overlay start-up, in this order: SDK_VYNC_Init, SDK_VYNC_Try_Start (99: the single join
// failed) or SDK_VYNC_Start (join with retries), then SDK_UCS_Init (presence login). The start
// and the login block their thread; SIP_Destruct from another thread ends them with -1.
MORVIK_API int SDK_VYNC_Init(void);
MORVIK_API int SDK_VYNC_Start(void);
MORVIK_API int SDK_VYNC_Try_Start(void);
MORVIK_API int SDK_UCS_Init(void);
// Up to *count relays into `relays`: 1 with *count set to the number written, 0 when none is
// known (*count unchanged).
MORVIK_API unsigned char Get_RelayServer(RelayServerInfo* relays, int* count);
// Bytes to the signalling node (nothing while sending to it is switched off).
MORVIK_API void SendUserInfo2SN(const char* data, int length);
