#include "biz/Agent/AgentCalls.h"

#include <dlfcn.h>

#include <atomic>
#include <type_traits>

namespace {

// The answers of a call the agent library does not offer.
template <typename R, typename... A>
struct MissingAgentCall {
    // Ignores its arguments and returns -1, or nothing for a void call, so a slot is never null
    // and callers need no check.
    static R Answer(A...) {
        if constexpr (!std::is_void_v<R>) return static_cast<R>(-1);
    }
};

// R and A are deduced from the slot, so the header's declaration alone decides the cast. dlsym
// checks no types: a signature there must match the export exactly.
template <typename R, typename... A>
void ResolveAgentCall(void* library, const char* name, R (*&slot)(A...)) {
    void* symbol = library ? dlsym(library, name) : nullptr;
    slot = symbol ? reinterpret_cast<R (*)(A...)>(symbol) : &MissingAgentCall<R, A...>::Answer;
}

AgentCalls LoadMorvikCalls() {
    // libMorvik is loaded with the library (or by the program); nothing is loaded here.
    void* library = dlopen("libMorvik.so", RTLD_NOW | RTLD_NOLOAD);
    AgentCalls calls{};
#define BIZ_AGENT_CALL(name) ResolveAgentCall(library, #name, calls.name)
    BIZ_AGENT_CALL(SIP_InitCfg);
    BIZ_AGENT_CALL(SIP_Construct);
    BIZ_AGENT_CALL(SIP_Destruct);
    BIZ_AGENT_CALL(SIP_Register);
    BIZ_AGENT_CALL(SIP_MakeCall);
    BIZ_AGENT_CALL(SIP_AnswerCall);
    BIZ_AGENT_CALL(SIP_HangupCall);
    BIZ_AGENT_CALL(SIP_SetSpeakerVolume);
    BIZ_AGENT_CALL(SIP_GetSpeakerVolume);
    BIZ_AGENT_CALL(SIP_GetWebCamList);
    BIZ_AGENT_CALL(SIP_SetVideoSetting);
    BIZ_AGENT_CALL(SIP_SetCodecSetting);
    BIZ_AGENT_CALL(SIP_SetAudioSetting);
    BIZ_AGENT_CALL(SIP_SetSupportVideo);
    BIZ_AGENT_CALL(SIP_LocalVideoOpen);
    BIZ_AGENT_CALL(VYN_PubPresence);
    BIZ_AGENT_CALL(VYN_SubPresence);
    BIZ_AGENT_CALL(SDK_VYNC_Init);
    BIZ_AGENT_CALL(SDK_VYNC_Start);
    BIZ_AGENT_CALL(SDK_VYNC_Try_Start);
    BIZ_AGENT_CALL(SDK_UCS_Init);
    BIZ_AGENT_CALL(Get_Rtp_Cfg);
    BIZ_AGENT_CALL(Get_RTPP_Cfg);
    BIZ_AGENT_CALL(SendShortMsg);
#undef BIZ_AGENT_CALL
    // The handle stays open: the calls are used for the life of the process.
    return calls;
}

std::atomic<const AgentCalls*> g_installedCalls{nullptr};

}  // namespace

const AgentCalls& Agent() {
    if (const AgentCalls* installed = g_installedCalls.load(std::memory_order_acquire)) {
        return *installed;
    }
    static const AgentCalls morvik = LoadMorvikCalls();
    return morvik;
}

// The release store pairs with the acquire load in Agent(), so a thread that sees the pointer also
// sees the filled table. References handed out earlier still point to the former table.
void SetAgentCalls(const AgentCalls* calls) {
    g_installedCalls.store(calls, std::memory_order_release);
}
