/*
 * Stands in for the agent library by installing a table of functions that all pass through Enter,
 * which records the call, blocks it while its name is held and picks the scripted result. Tests
 * script results and holds by the name given to Enter, wait for calls, and read back the settings
 * last handed over. In the other direction, the Fire functions run the callbacks captured by
 * Construct on threads of their own. One mutex guards the shared state and one condition variable
 * announces its changes.
 */
#include "testing/agent/FakeAgent.h"

#include <cstring>
#include <functional>

#include "biz/Agent/AgentCalls.h"

namespace lumavo::doubles {
namespace {

// The table holds plain functions without a context, so they find the fake here; only one fake can
// be in use at a time.
FakeAgent* g_fake = nullptr;

std::string Text(const char* text) {
    // A std::string must not be built from a null pointer; the marker also keeps null apart from
    // an empty text in the recorded arguments.
    return text ? std::string(text) : std::string("(null)");
}

std::string Number(long long value) {
    return std::to_string(value);
}

}  // namespace

struct FakeAgentThunks {
    static FakeAgent& Fake() { return *g_fake; }

    static int InitCfg(SipAgentCfg* cfg) {
        if (cfg) *cfg = SipAgentCfg{};
        return Fake().Enter("SIP_InitCfg", {});
    }
    static int Construct(const SipAgentCfg* cfg) {
        FakeAgent& fake = Fake();
        if (cfg) {
            // The lock ends with this block because Enter takes the same non-recursive mutex.
            // Storing first means that a test which sees SIP_Construct held can already read the
            // configuration.
            std::lock_guard<std::mutex> guard(fake.m_lock);
            FakeAgent::Config c;
            auto text = [&c](const char* name, const char* value) {
                // A null text gets no entry, so a test can tell it from an empty one.
                if (value) c.texts[name] = value;
            };
            text("szBootIP", cfg->szBootIP);
            text("szLocalUserNum", cfg->szLocalUserNum);
            text("szPassWord", cfg->szPassWord);
            text("szAccessToken", cfg->szAccessToken);
            text("szExtInfo4Pre", cfg->szExtInfo4Pre);
            text("szDomainIP", cfg->szDomainIP);
            text("szOutboundProxyIP", cfg->szOutboundProxyIP);
            text("szLocalIP", cfg->szLocalIP);
            text("szRingBackFile", cfg->szRingBackFile);
            text("szRingFile", cfg->szRingFile);
            text("szDailToneFile", cfg->szDailToneFile);
            c.numbers = {{"nBootPort", cfg->nBootPort},         {"nLocalVYNPort", cfg->nLocalVYNPort},
                         {"nTokenAuthen", cfg->nTokenAuthen},   {"nDetectRelay", cfg->nDetectRelay},
                         {"nDomainPort", cfg->nDomainPort},     {"nOutboundProxyPort", cfg->nOutboundProxyPort},
                         {"nLocalPort", cfg->nLocalPort},       {"nAutoAnswer", cfg->nAutoAnswer},
                         {"nAutoAnswerDelay", cfg->nAutoAnswerDelay},
                         {"nMediaStrategy", cfg->nMediaStrategy}};
            // True only when all four callbacks were given.
            c.callbacks = cfg->inbound && cfg->disconnect && cfg->registerdone && cfg->callmsg;
            fake.m_config = c;
            fake.m_callbacks = *cfg;
        }
        return fake.Enter("SIP_Construct", {});
    }
    static int Destruct() { return Fake().Enter("SIP_Destruct", {}); }
    static int Register(const char* user, const char* password, int expire, int timeout, int flag,
                        int keepAlive, int interval) {
        return Fake().Enter("SIP_Register", {Text(user), Text(password), Number(expire), Number(timeout),
                                             Number(flag), Number(keepAlive), Number(interval)});
    }
    static int MakeCall(const char* ani, const char* dnis, int* callId, int timeout) {
        FakeAgent& fake = Fake();
        int result = fake.Enter("SIP_MakeCall", {Text(ani), Text(dnis), Number(timeout)});
        // The id is read after Enter, so SetCallId still takes effect while the call is held; it
        // is written whatever the result is.
        if (callId) {
            std::lock_guard<std::mutex> guard(fake.m_lock);
            *callId = fake.m_callId;
        }
        return result;
    }
    static int AnswerCall(int callId, int timeout) {
        return Fake().Enter("SIP_AnswerCall", {Number(callId), Number(timeout)});
    }
    static int HangupCall(int callId, int timeout) {
        return Fake().Enter("SIP_HangupCall", {Number(callId), Number(timeout)});
    }
    static int SetSpeakerVolume(int level) {
        return Fake().Enter("SIP_SetSpeakerVolume", {Number(level)});
    }
    static int GetSpeakerVolume() { return Fake().Enter("SIP_GetSpeakerVolume", {}); }
    static int GetWebCamList(char* buffer, int size) {
        FakeAgent& fake = Fake();
        if (buffer && size > 0) {
            std::lock_guard<std::mutex> guard(fake.m_lock);
            // Leaves room for the terminating null: with size 4 the list "front" arrives as "fro".
            // The check for size > 0 keeps the subtraction from wrapping around.
            size_t n = std::min(fake.m_webcams.size(), static_cast<size_t>(size) - 1);
            std::memcpy(buffer, fake.m_webcams.data(), n);
            buffer[n] = '\0';
        }
        return fake.Enter("SIP_GetWebCamList", {Number(size)});
    }
    static void SetVideoSetting(const VideoSetting* setting) {
        FakeAgent& fake = Fake();
        if (setting) {
            std::lock_guard<std::mutex> guard(fake.m_lock);
            fake.m_video = *setting;
        }
        // The functions without a return value go through Enter too, so they are recorded and can
        // be held; a scripted result is simply dropped.
        fake.Enter("SIP_SetVideoSetting", {setting ? Text(setting->szCamera) : Text(nullptr)});
    }
    static void SetCodecSetting(const CodecSetting* setting) {
        FakeAgent& fake = Fake();
        if (setting) {
            std::lock_guard<std::mutex> guard(fake.m_lock);
            fake.m_codec = *setting;
        }
        fake.Enter("SIP_SetCodecSetting", {});
    }
    static void SetAudioSetting(const AudioSetting* setting) {
        FakeAgent& fake = Fake();
        if (setting) {
            std::lock_guard<std::mutex> guard(fake.m_lock);
            fake.m_audio = *setting;
        }
        fake.Enter("SIP_SetAudioSetting", {});
    }
    static void SetSupportVideo(int on) { Fake().Enter("SIP_SetSupportVideo", {Number(on)}); }
    static int LocalVideoOpen(int open) { return Fake().Enter("SIP_LocalVideoOpen", {Number(open)}); }
    static int PubPresence(int presence) {
        return Fake().Enter("VYN_PubPresence", {Number(presence)});
    }
    static int SubPresence(int first, int second) {
        return Fake().Enter("VYN_SubPresence", {Number(first), Number(second)});
    }
    static int VyncInit() { return Fake().Enter("SDK_VYNC_Init", {}); }
    static int VyncStart() { return Fake().Enter("SDK_VYNC_Start", {}); }
    static int VyncTryStart() { return Fake().Enter("SDK_VYNC_Try_Start", {}); }
    static int UcsInit() { return Fake().Enter("SDK_UCS_Init", {}); }
    static int GetRtpCfg(int* first, int* second) {
        // The outputs are zeroed whatever result is scripted, so the caller never reads them
        // uninitialised.
        if (first) *first = 0;
        if (second) *second = 0;
        return Fake().Enter("Get_Rtp_Cfg", {});
    }
    static int GetRtppCfg(RtppCfg* cfg) {
        if (cfg) *cfg = RtppCfg{};
        return Fake().Enter("Get_RTPP_Cfg", {});
    }
    static int ShortMsg(const char* number, const char* text, int length) {
        return Fake().Enter("SendShortMsg", {Text(number), Text(text), Number(length)});
    }

    // Filled by position, so the order must follow the fields of AgentCalls. Several entries share
    // a signature, such as VyncInit and VyncStart, and swapping those would still compile.
    static constexpr AgentCalls kTable = {
        InitCfg,         Construct,       Destruct,         Register,      MakeCall,
        AnswerCall,      HangupCall,      SetSpeakerVolume, GetSpeakerVolume,
        GetWebCamList,   SetVideoSetting, SetCodecSetting,  SetAudioSetting,
        SetSupportVideo, LocalVideoOpen,  PubPresence,      SubPresence,   VyncInit,
        VyncStart,       VyncTryStart,    UcsInit,          GetRtpCfg,     GetRtppCfg,
        ShortMsg,
    };
};

FakeAgent::FakeAgent() {
    // Set before the table is installed, since its functions use the pointer without a check.
    g_fake = this;
    SetAgentCalls(&FakeAgentThunks::kTable);
}

FakeAgent::~FakeAgent() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Lets every blocked call go on, and later ones pass. Without it JoinCallbacks could wait
        // forever for a callback that is itself stuck in a held call.
        m_ending = true;
        m_held.clear();
    }
    m_changed.notify_all();
    JoinCallbacks();
    // Comes after the join because a callback that is still running may call the agent through the
    // table.
    SetAgentCalls(nullptr);
    // Calls still inside (held ones just released) must leave before the fake goes.
    std::unique_lock<std::mutex> guard(m_lock);
    // Enter notifies once more after lowering its count, which is what wakes this wait.
    m_changed.wait(guard, [this] {
        for (const auto& [name, count] : m_waiting) {
            if (count > 0) return false;
        }
        return true;
    });
}

// Records the call before blocking, so Calls and WaitForCalls see it while it is still held. The
// result is chosen after the wait, so one scripted during a hold applies to the held call.
int FakeAgent::Enter(const char* name, std::vector<std::string> args) {
    std::unique_lock<std::mutex> guard(m_lock);
    m_calls.push_back({name, std::move(args)});
    ++m_waiting[name];
    m_changed.notify_all();
    // A call that is not held passes without giving up the lock, so other threads see a count
    // above zero only for calls that had to block.
    m_changed.wait(guard, [&] { return m_ending || !m_held.count(name); });
    --m_waiting[name];
    int result = 0;
    auto queued = m_queued.find(name);
    // Queued results are used up first, then the fixed one, then 0. With 5 and 6 queued and 1
    // fixed, four calls return 5, 6, 1 and 1.
    if (queued != m_queued.end() && !queued->second.empty()) {
        result = queued->second.front();
        queued->second.pop_front();
    } else if (auto fixed = m_results.find(name); fixed != m_results.end()) {
        result = fixed->second;
    }
    m_changed.notify_all();
    return result;
}

void FakeAgent::SetResult(const std::string& name, int result) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_results[name] = result;
}

void FakeAgent::QueueResults(const std::string& name, std::vector<int> results) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Adds behind results still waiting from an earlier call instead of replacing them.
    m_queued[name].insert(m_queued[name].end(), results.begin(), results.end());
}

void FakeAgent::Hold(const std::string& name) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Blocks the calling thread of each later call by this name until Release or the fake's end,
    // so the test must make the held call on another thread.
    m_held.insert(name);
}

void FakeAgent::Release(const std::string& name) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_held.erase(name);
    }
    m_changed.notify_all();
}

bool FakeAgent::WaitHeld(const std::string& name, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, timeout, [&] {
        // Both parts are needed: after a Release the count stays above zero until the blocked
        // thread has run again.
        return m_held.count(name) && m_waiting[name] > 0;
    });
}

void FakeAgent::SetWebcams(std::string list) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_webcams = std::move(list);
}

void FakeAgent::SetCallId(int id) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_callId = id;
}

std::vector<FakeAgent::Call> FakeAgent::Calls() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls;
}

std::vector<FakeAgent::Call> FakeAgent::CallsTo(const std::string& name) const {
    std::vector<Call> out;
    // Calls returns a copy, so moving out of its elements leaves the record intact.
    for (Call& call : Calls()) {
        if (call.name == name) out.push_back(std::move(call));
    }
    return out;
}

size_t FakeAgent::CountOf(const std::string& name) const {
    return CallsTo(name).size();
}

bool FakeAgent::WaitForCalls(const std::string& name, size_t count,
                             std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, timeout, [&] {
        size_t n = 0;
        // Counts from the fake's start, so calls made before the wait are included. A counted call
        // may not have returned yet.
        for (const Call& call : m_calls) n += call.name == name;
        return n >= count;
    });
}

FakeAgent::Config FakeAgent::LastConfig() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_config;
}

VideoSetting FakeAgent::LastVideo() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_video;
}

AudioSetting FakeAgent::LastAudio() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_audio;
}

CodecSetting FakeAgent::LastCodec() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_codec;
}

void FakeAgent::Fire(std::function<void()> run) {
    std::lock_guard<std::mutex> guard(m_lock);
    // The thread stays in the list after it has finished, until JoinCallbacks joins it.
    m_threads.emplace_back(std::move(run));
}

void FakeAgent::FireInbound(int callId, std::string calling, std::string called, int state) {
    SipInboundCallback callback = LastCallbacks().inbound;
    // The copied strings live in the closure, so the pointers hold for the length of the callback
    // and no longer. Without a callback no thread is started.
    if (callback) Fire([=] { callback(callId, calling.c_str(), called.c_str(), state); });
}

void FakeAgent::FireDisconnect(int callId, int reason) {
    SipDisconnectCallback callback = LastCallbacks().disconnect;
    if (callback) Fire([=] { callback(callId, reason); });
}

void FakeAgent::FireRegisterDone(int state) {
    SipRegisterDoneCallback callback = LastCallbacks().registerdone;
    if (callback) Fire([=] { callback(state); });
}

void FakeAgent::FireCallMsg(int type, int code, std::string text) {
    SipCallMsgCallback callback = LastCallbacks().callmsg;
    if (callback) Fire([=] { callback(type, code, text.c_str()); });
}

SipAgentCfg FakeAgent::LastCallbacks() const {
    // The lock is given back on return, before Fire takes it again.
    std::lock_guard<std::mutex> guard(m_lock);
    return m_callbacks;
}

void FakeAgent::JoinCallbacks() {
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Joined outside the lock, because a callback that calls the agent needs the same mutex in
        // Enter and would otherwise never finish. A fired callback must not call this itself: a
        // thread cannot join itself.
        threads.swap(m_threads);
    }
    for (std::thread& thread : threads) thread.join();
}

}  // namespace lumavo::doubles
