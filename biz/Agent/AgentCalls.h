// The 24 calls of the business library into the call agent (libMorvik), through one table: the
// exports of the loaded libMorvik, resolved once by name (a call the library does not export, or
// every call when it is not loaded, answers -1), or a table a test installs.
#pragma once

#include "agent/SipAgent.h"

struct AgentCalls {
    int (*SIP_InitCfg)(SipAgentCfg* cfg);
    int (*SIP_Construct)(const SipAgentCfg* cfg);
    int (*SIP_Destruct)();
    int (*SIP_Register)(const char* user, const char* password, int expire, int timeout, int flag,
                        int keepAlive, int interval);
    int (*SIP_MakeCall)(const char* ani, const char* dnis, int* callId, int timeout);
    int (*SIP_AnswerCall)(int callId, int timeout);
    int (*SIP_HangupCall)(int callId, int timeout);
    int (*SIP_SetSpeakerVolume)(int level);
    int (*SIP_GetSpeakerVolume)();
    int (*SIP_GetWebCamList)(char* buffer, int size);
    void (*SIP_SetVideoSetting)(const VideoSetting* setting);
    void (*SIP_SetCodecSetting)(const CodecSetting* setting);
    void (*SIP_SetAudioSetting)(const AudioSetting* setting);
    void (*SIP_SetSupportVideo)(int on);
    int (*SIP_LocalVideoOpen)(int open);
    int (*VYN_PubPresence)(int presence);
    int (*VYN_SubPresence)(int first, int second);
    int (*SDK_VYNC_Init)();
    int (*SDK_VYNC_Start)();
    int (*SDK_VYNC_Try_Start)();
    int (*SDK_UCS_Init)();
    int (*Get_Rtp_Cfg)(int* first, int* second);
    int (*Get_RTPP_Cfg)(RtppCfg* cfg);
    int (*SendShortMsg)(const char* userNum, const char* text, int length);
};

// The table in use.
const AgentCalls& Agent();
// Installs a table (it must outlive its use); null goes back to libMorvik's.
void SetAgentCalls(const AgentCalls* calls);
