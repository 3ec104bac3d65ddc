/*
 * Drives the SIP agent for the client. Most slots only check their input and queue a task, and one
 * worker thread runs start, stop, register, call, answer and hangup one at a time. The agent
 * answers through static callbacks on its own threads, which update the call's state and post
 * notices. A watchdog thread hangs up a call that has neither connected nor ended by its deadline,
 * and a generation number ties each watch to its call. m_callLock guards the shared call state and
 * is not held during agent calls, because the callbacks take it too.
 */
#include "biz/Services/SIPClientService.h"

#include <arpa/inet.h>

#include <cstring>

#include "biz/Agent/AgentCalls.h"
#include "biz/Protocols/ServiceRecordReaders.h"
#include "biz/Services/AccessPointService.h"
#include "biz/Services/AccountService.h"
#include "biz/Services/HelperService.h"
#include "biz/Services/NoticeService.h"
#include "biz/Services/ServiceManager.h"
#include "biz/Tools/BizLog.h"
#include "biz/Tools/StringUtil.h"
#include "biz/include/Notice.h"

namespace {

constexpr const char* kPresenceText =
    "{\\\"dev\\\":\\\"pc\\\",\\\"os\\\":\\\"win\\\",\\\"ver\\\":\\\"1.0\\\",\\\"vdo\\\":1,"
    "\\\"vce\\\":1,\\\"ptorv\\\":0,\\\"vdorv\\\":0}";
constexpr const char* kStartFailedText = "视频初始化失败,请重新运行,原因值:%d";
// Room for 63 characters and a terminator: MakeCall refuses longer numbers, and the other uses cut
// to 63.
constexpr size_t kNumberBuffer = 64;
constexpr int kCallStateIncoming = 4098;

void PostSipNotice(int type, int code, std::string text, int value = 0) {
    auto* notice = new Notice(code, std::move(text));
    notice->value = value;
    ServiceManager::Post(type, notice);
}

// The agent's callbacks carry no context pointer, so they find the service through the manager;
// null when there is no manager.
SIPClientService* CurrentSipService() {
    ServiceManager* manager = ServiceManager::Instance();
    return manager ? manager->GetSIPClientService() : nullptr;
}

// A host name of letters, digits, '-' and '.', labels of 1 to 63 characters.
bool IsHostName(const std::string& text) {
    if (text.empty() || text.size() > 253) return false;
    size_t label = 0;
    for (char c : text) {
        if (c == '.') {
            // An empty label is refused, so "a..b" and ".a" fail here, and "a." fails at the final
            // check because label is 0 again.
            if (label == 0) return false;
            label = 0;
            continue;
        }
        // A '-' counts only after another character of its label, so "-a" is refused.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        (c == '-' && label > 0);
        if (!ok || ++label > 63) return false;
    }
    return label > 0;
}

// Accepts a dotted IPv4 address or a host name; a text with a colon, such as an IPv6 address, is
// neither.
bool IsBootstrapAddress(const std::string& text) {
    in_addr address{};
    return inet_pton(AF_INET, text.c_str(), &address) == 1 || IsHostName(text);
}

bool IsPortText(const std::string& text) {
    // Five digits at most keep the sum at 99999 or less, so the int cannot overflow. "65535"
    // passes, "65536" and "0" fail the range check, and signs or spaces fail the digit check.
    if (text.empty() || text.size() > 5) return false;
    int port = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        port = port * 10 + (c - '0');
    }
    return port >= 1 && port <= 65535;
}

}  // namespace

// The threads start in the body, once all members have been initialised, because both use the
// locks and flags at once.
SIPClientService::SIPClientService() {
    m_worker = std::thread([this] { WorkerProc(); });
    m_watchdog = std::thread([this] { WatchdogProc(); });
}

SIPClientService::~SIPClientService() {
    // Leaves the hub first so that no notice arrives during the teardown. The worker is joined
    // before the watchdog, since a running task may still use the call state. Tasks still waiting
    // are dropped. Each flag is set under its lock so that a thread about to wait cannot miss the
    // wake-up.
    Unregister();
    {
        std::lock_guard<std::mutex> guard(m_taskLock);
        m_ending = true;
    }
    m_taskChanged.notify_all();
    m_worker.join();
    {
        std::lock_guard<std::mutex> guard(m_callLock);
        m_watchEnding = true;
    }
    m_callChanged.notify_all();
    m_watchdog.join();
}

void SIPClientService::RegisterNotices() {
    ServiceManager* manager = ServiceManager::Instance();
    NoticeService* hub = manager ? manager->GetNoticeService() : nullptr;
    if (!hub) return;
    hub->RegisterReceiver(NOTICE_SERVICE_PARAMETERS_SUCCESS, this);
    // Set only after the hub has taken the receiver, so Unregister has something to undo; without
    // a hub it does nothing.
    m_registered = true;
}

void SIPClientService::Unregister() {
    if (!m_registered) return;
    m_registered = false;
    ServiceManager* manager = ServiceManager::Instance();
    if (NoticeService* hub = manager ? manager->GetNoticeService() : nullptr) {
        hub->UnregisterReceiver(NOTICE_SERVICE_PARAMETERS_SUCCESS, this);
    }
}

// ---- queue and worker

int SIPClientService::QueueTask(Task task) {
    // One task of each kind can wait; a second gets -1 and is dropped. The worker removes a task
    // before running it, so the same kind can be queued again while the first runs.
    int result = 0;
    {
        std::lock_guard<std::mutex> guard(m_taskLock);
        if (m_tasks.count(task.kind)) {
            result = -1;
        } else {
            m_tasks.emplace(task.kind, std::move(task));
        }
    }
    m_taskChanged.notify_all();
    return result;
}

void SIPClientService::WorkerProc() {
    std::unique_lock<std::mutex> guard(m_taskLock);
    while (!m_ending) {
        if (m_tasks.empty()) {
            m_taskChanged.wait(guard);
            continue;
        }
        // Takes the first entry of m_tasks, so the order between kinds is the container's and not
        // that of queuing.
        Task task = std::move(m_tasks.begin()->second);
        m_tasks.erase(m_tasks.begin());
        // Set before the lock is let go; otherwise WaitIdle could see an empty queue and no
        // running task while this one is about to start.
        m_running = true;
        guard.unlock();
        // An exception leaving the thread's function would end the process, so it is swallowed and
        // the next task still runs.
        try {
            Run(task);
        } catch (...) {
        }
        // Overwrites the task's copy of the password; _Start keeps another in m_password for
        // registering.
        task.password.assign(task.password.size(), '\0');
        guard.lock();
        m_running = false;
        m_taskChanged.notify_all();
    }
}

// Also returns when the service is ending, with tasks possibly left. A queued operation must not
// call it: m_running stays true during its own run, so it would wait for itself.
void SIPClientService::WaitIdle() {
    std::unique_lock<std::mutex> guard(m_taskLock);
    m_taskChanged.wait(guard, [this] { return m_ending || (m_tasks.empty() && !m_running); });
}

void SIPClientService::Run(Task& task) {
    switch (task.kind) {
        case SIPCALL_START: _Start(task.number, task.password, task.first, task.second); break;
        case SIPCALL_STOP: _Stop(); break;
        case SIPCALL_REGISTER: _Register(); break;
        case SIPCALL_MAKECALL: _MakeCall(task.number); break;
        case SIPCALL_HANGUP: _HangupCall(); break;
        case SIPCALL_ANSWER: _AnswerCall(); break;
        case SIPCALL_FORCESTART: _ForceStart(); break;
        default: break;
    }
}

// ---- slots

void SIPClientService::GetWebcamList(std::vector<std::string>& list) {
    // Called by the client and by _Start on the worker. The buffer is zeroed so that
    // SplitWebcamList finds defined bytes even if the agent writes nothing.
    char buffer[1024] = {};
    Agent().SIP_GetWebCamList(buffer, sizeof buffer);
    SplitWebcamList(buffer, sizeof buffer, list);
}

// The account is only tested for being empty; the number used is the account service's, read here
// on the caller's thread. The answer 1 does not mean started: the agent's result comes later as
// NOTICE_SIP_START_RESULT.
int SIPClientService::Start(const std::string& account, const std::string& password, int first,
                            int second) {
    if (account.empty()) {
        BIZ_LOG("[Start] account is empty!!!");
        return 0;
    }
    ServiceManager* manager = ServiceManager::Instance();
    AccountService* accounts = manager ? manager->GetAccountService() : nullptr;
    Task task{SIPCALL_START, accounts ? accounts->GetKeloNumber() : std::string(), password, first,
              second};
    QueueTask(std::move(task));
    return 1;
}

void SIPClientService::Stop() {
    BIZ_LOG("[Stop]...");
    bool started;
    {
        std::lock_guard<std::mutex> guard(m_callLock);
        // m_constructed counts too: when joining the overlay failed, as with result 99, the agent
        // exists without m_started and still has to be destructed.
        started = m_started || m_constructed;
    }
    if (started) QueueTask(Task{SIPCALL_STOP});
}

int SIPClientService::Register() {
    BIZ_LOG("[Register]...");
    QueueTask(Task{SIPCALL_REGISTER});
    return 0;
}

int SIPClientService::MakeCall(const std::string& number) {
    if (number.empty() || number.size() >= kNumberBuffer) {
        BIZ_LOG("[MakeCall] number is empty!!!");
        return -1;
    }
    {
        std::lock_guard<std::mutex> guard(m_callLock);
        // Cleared for the new call, or an earlier hangup would silence its busy text in
        // OnDisconnect.
        m_hangupRequested = false;
    }
    // Refused only while an earlier call request still waits in the queue; the caller gets both
    // the notice and -1.
    if (QueueTask(Task{SIPCALL_MAKECALL, number}) != 0) {
        PostSipNotice(NOTICE_MAKE_CALL_RESULT, -1, "正在处理您的呼叫请求,请耐心等候...");
        return -1;
    }
    return 0;
}

int SIPClientService::HangupCall() {
    BIZ_LOG("[HangupCall]...");
    {
        std::lock_guard<std::mutex> guard(m_callLock);
        // Set before queuing, so that a disconnect with reason 486 is already known as the user's
        // own doing. Hangups by the watchdog leave it alone.
        m_hangupRequested = true;
    }
    QueueTask(Task{SIPCALL_HANGUP});
    return 0;
}

int SIPClientService::AnswerCall() {
    BIZ_LOG("[AnswerCall]...");
    QueueTask(Task{SIPCALL_ANSWER});
    return 0;
}

// The values set in this code are 0 after a hangup, 1 for a placed call, 2 for an incoming one, 3
// once connected and 4 after a disconnect.
int SIPClientService::GetCallState() {
    std::lock_guard<std::mutex> guard(m_callLock);
    return m_callState;
}

int SIPClientService::SetSpeakerVolume(int volume) {
    return Agent().SIP_SetSpeakerVolume(volume);
}

int SIPClientService::GetSpeakerVolume() {
    return Agent().SIP_GetSpeakerVolume();
}

int SIPClientService::LocalVideoOpen(int open) {
    const int result = Agent().SIP_LocalVideoOpen(open);
    // The state follows the agent: a failed switch leaves the last known value.
    if (result == 0) {
        std::lock_guard<std::mutex> guard(m_callLock);
        m_localVideo = open != 0;
    }
    return result;
}

int SIPClientService::GetLocalVideoState() {
    std::lock_guard<std::mutex> guard(m_callLock);
    return m_localVideo ? 1 : 0;
}

int SIPClientService::ForceJoinVYNStart() {
    BIZ_LOG("[ForceJoinVYNStart]...");
    QueueTask(Task{SIPCALL_FORCESTART});
    return 0;
}

int SIPClientService::SubPresence() {
    if (Agent().VYN_SubPresence(0, 0) != 0) return -1;
    BIZ_LOG("全量订阅");
    return 0;
}

int SIPClientService::PubPresence() {
    return Agent().VYN_PubPresence(1);
}

int SIPClientService::SendShortMsg(std::string number, std::string text) {
    Agent().SendShortMsg(number.c_str(), text.c_str(), static_cast<int>(text.size()));
    return 0;
}

// Returns a copy taken under the lock, as _Start replaces the setting on the worker.
VideoSetting SIPClientService::VideoSettings() const {
    std::lock_guard<std::mutex> guard(m_callLock);
    return m_video;
}

void SIPClientService::OnNotice(int type, Notice* notice) {
    if (type == NOTICE_SERVICE_PARAMETERS_SUCCESS) {
        ServiceManager* manager = ServiceManager::Instance();
        AccessPointService* access = manager ? manager->GetAccessPointService() : nullptr;
        HelperService* helper = manager ? manager->GetHelperService() : nullptr;
        if (access && helper) {
            const ServiceParameters parameters = access->Parameters();
            // Address and port are checked separately before they reach the settings; a refused
            // value leaves the stored one as it was, and the other can still be written.
            if (IsBootstrapAddress(parameters.bootstrapAddress)) {
                helper->WriteSetting("VYNP", "BootStrapIP", parameters.bootstrapAddress);
            } else {
                BIZ_LOG("bootstrap address refused");
            }
            if (IsPortText(parameters.bootstrapPort)) {
                helper->WriteSetting("VYNP", "BootStrapPort", parameters.bootstrapPort);
            } else {
                BIZ_LOG("bootstrap port refused");
            }
        }
    }
    // The hub added a reference for this delivery, so it is given back on every path, whatever the
    // type.
    if (notice) notice->Release();
}

// ---- queued operations (worker thread)

void SIPClientService::_Start(const std::string& number, const std::string& password, int first,
                              int second) {
    // Builds the agent's configuration, constructs the agent, hands it the video, audio and codec
    // settings, and then joins the overlay. Runs on the worker, as do _Stop and _Register, so
    // m_ownNumber, m_password and m_settings are used without a lock.
    ServiceManager* manager = ServiceManager::Instance();
    HelperService* helper = manager ? manager->GetHelperService() : nullptr;
    AccountService* accounts = manager ? manager->GetAccountService() : nullptr;
    if (!helper) return;
    SipAgentCfg cfg{};
    Agent().SIP_InitCfg(&cfg);
    m_settings.Read(*helper);
    m_settings.Fill(cfg);
    // cfg holds bare pointers into this string, the token and the password, so all three must live
    // until SIP_Construct has returned.
    const std::string ownNumber = number.substr(0, kNumberBuffer - 1);
    std::string token = accounts ? accounts->GetAccessToken() : std::string();
    cfg.szExtInfo4Pre = kPresenceText;
    cfg.inbound = &SIPClientService::CallInbound;
    cfg.disconnect = &SIPClientService::CallDisconnect;
    cfg.registerdone = &SIPClientService::RegisterDone;
    cfg.callmsg = &SIPClientService::ParseCallMsg;
    cfg.szLocalUserNum = ownNumber.c_str();
    cfg.szPassWord = password.c_str();
    cfg.szAccessToken = token.c_str();
    BIZ_LOG("SIP_Construct szExtInfo4Pre:%s", kPresenceText);
    const int constructed = Agent().SIP_Construct(&cfg);
    // Overwrites the token on success and failure alike, before the early return.
    token.assign(token.size(), '\0');
    // A failure leaves m_constructed false, so _Stop will not destruct an agent that was not
    // built.
    if (constructed != 0) {
        BIZ_LOG("SIP_Construct ret:%d", constructed);
        PostSipNotice(NOTICE_SIP_START_RESULT, constructed, StringFormat(kStartFailedText, constructed));
        return;
    }
    // The agent copied the record; the number and password stay for registering.
    m_ownNumber = ownNumber;
    m_password = password;
    {
        std::lock_guard<std::mutex> guard(m_callLock);
        m_constructed = true;
    }
    Agent().Get_Rtp_Cfg(&m_rtpFirst, &m_rtpSecond);
    Agent().Get_RTPP_Cfg(&m_rtpp);
    Agent().SIP_SetSupportVideo(1);

    std::vector<std::string> cameras;
    GetWebcamList(cameras);
    VideoSetting video = ReadVideoSetting(*helper, cameras);
    video.hWindow1 = second;
    video.hWindow2 = first;
    {
        std::lock_guard<std::mutex> guard(m_callLock);
        m_video = video;
    }
    Agent().SIP_SetVideoSetting(&video);
    const AudioSetting audio = ReadAudioSetting(*helper);
    Agent().SIP_SetAudioSetting(&audio);
    const CodecSetting codec = ReadCodecSetting(*helper);
    Agent().SIP_SetCodecSetting(&codec);

    Agent().SDK_VYNC_Init();
    // The first try does not force a login held elsewhere; that takes ForceJoinVYNStart, which
    // runs _ForceStart.
    JoinOverlay(Agent().SDK_VYNC_Try_Start(), true);
}

void SIPClientService::_ForceStart() {
    JoinOverlay(Agent().SDK_VYNC_Start(), false);
}

// Common end of both ways to start. Only a join that gave 0 goes on to SDK_UCS_Init, whose result
// then replaces it in the notice.
void SIPClientService::JoinOverlay(int joined, bool firstTry) {
    int result = joined;
    if (joined == 0) {
        result = Agent().SDK_UCS_Init();
        std::lock_guard<std::mutex> guard(m_callLock);
        m_started = true;
    }
    std::string text;
    // On the first try 99 asks the user whether to force the login. After a forced start the same
    // 99 gets the general failure text, ending in the number 99.
    if (result == 99 && firstTry) {
        text = "您的帐号在另一地点已登录,是否强制登录?";
    } else if (result != 0) {
        text = StringFormat(kStartFailedText, result);
    }
    PostSipNotice(NOTICE_SIP_START_RESULT, result, std::move(text));
    if (firstTry) {
        BIZ_LOG("[Start] ret:%d", result);
    } else {
        BIZ_LOG("[ForceStart] ret:%d", result);
    }
}

void SIPClientService::_Stop() {
    int result = 0;
    bool started, active;
    {
        std::lock_guard<std::mutex> guard(m_callLock);
        started = m_started;
        // States 1 to 3 are a call placed, ringing or connected; 0 and 4 have nothing to hang up.
        active = m_callState >= 1 && m_callState <= 3;
    }
    // Must come before m_started is cleared, because HangupLocked refuses with -2 once it is
    // false.
    if (started && active) result = _HangupCall();
    bool constructed;
    {
        std::lock_guard<std::mutex> guard(m_callLock);
        m_started = false;
        constructed = m_constructed;
        m_constructed = false;
    }
    // Called after the lock is released, so a callback arriving meanwhile on an agent thread can
    // still take it.
    if (constructed) Agent().SIP_Destruct();
    // Overwrites the characters before clear, which by itself only sets the length to 0.
    // Registering again needs a new start.
    m_password.assign(m_password.size(), '\0');
    m_password.clear();
    PostSipNotice(NOTICE_SIP_STOP_RESULT, result, "");
    BIZ_LOG("[Stop] ret:%d", result);
}

int SIPClientService::_Register() {
    {
        std::lock_guard<std::mutex> guard(m_callLock);
        if (!m_started) {
            BIZ_LOG("sipstack is not ok!!!");
            return -1;
        }
    }
    const int result = Agent().SIP_Register(m_ownNumber.c_str(), m_password.c_str(), m_settings.expireSeconds,
                                            m_settings.timeout, m_settings.autoReg > 0,
                                            m_settings.keepAlive > 0, m_settings.optionInterval);
    // A request the agent refuses at once is reported through the same callback as its later
    // answer.
    if (result != 0) RegisterDone(-1);
    BIZ_LOG("[Register] ret:%d", result);
    return result;
}

void SIPClientService::_MakeCall(const std::string& number) {
    auto refuse = [](int code, const char* log, const char* text) {
        BIZ_LOG("%s", log);
        PostSipNotice(NOTICE_MAKE_CALL_RESULT, code, text);
    };
    if (number.empty()) return refuse(-1, "_callnum is empty!!!", "呼叫号码不能为空");
    {
        std::lock_guard<std::mutex> guard(m_callLock);
        if (!m_started) {
            BIZ_LOG("sipstack is not ok!!!");
            PostSipNotice(NOTICE_MAKE_CALL_RESULT, -2, "视频初始化失败,不能发起呼叫,请重新运行.");
            return;
        }
    }
    ServiceManager* manager = ServiceManager::Instance();
    AccountService* accounts = manager ? manager->GetAccountService() : nullptr;
    AccessPointService* access = manager ? manager->GetAccessPointService() : nullptr;
    HelperService* helper = manager ? manager->GetHelperService() : nullptr;
    if (!accounts || !access || !helper) return;
    // Customer service numbers can be called without an ordered or current video service. For
    // others both refusals use code 11001 and differ only in their text.
    if (!access->IsCustomerServiceNumber(number)) {
        if (!accounts->VideoServiceOrdered()) {
            return refuse(11001, "sip service is not order!!!", "视频服务未订购，请充值...");
        }
        if (accounts->VideoServiceExpired()) {
            return refuse(11001, "sip service is expired!!!", "视频服务订购已逾期，请充值...");
        }
    }
    // Dialled as given unless the phone lookup below finds a usable Kelo number. m_peerNumber
    // later keeps the number the user entered, not the one found.
    std::string callee = number.substr(0, kNumberBuffer - 1);
    if (IsPhoneNumber(number)) {
        const std::string found = accounts->LookupKeloNumberByPhone(number);
        if (!found.empty() && found.size() < kNumberBuffer) {
            BIZ_LOG("search phone:%s for kelo:%s", number.c_str(), found.c_str());
            callee = found;
        }
    }
    const std::string ownNumber = accounts->GetKeloNumber().substr(0, kNumberBuffer - 1);
    // Tested after the lookup, so calling one's own phone number is caught as well.
    if (callee == ownNumber) return refuse(-3, "_callnum is same as calling!!!", "不能呼叫登录视频号");

    uint64_t generation;
    {
        std::lock_guard<std::mutex> guard(m_callLock);
        // Reset before SIP_MakeCall, since the agent may answer on another thread before that call
        // returns. Clearing m_settled afterwards would wipe out such an answer, and the watchdog
        // would later hang up a connected call.
        m_incoming = false;
        m_settled = false;
        generation = ++m_generation;
    }
    int callId = 0;
    int result = Agent().SIP_MakeCall(ownNumber.c_str(), callee.c_str(), &callId, 0);
    if (result == 0) {
        {
            std::lock_guard<std::mutex> guard(m_callLock);
            m_callId = callId;
            m_peerNumber = number;
            m_callState = 1;
        }
        result = Agent().SIP_LocalVideoOpen(1);
        if (result == 0) {
            std::lock_guard<std::mutex> guard(m_callLock);
            m_localVideo = true;
        }
    }
    // The code has to be set first, because GetLastErrorText is given no code of its own.
    helper->SetCallError(result);
    char error[260] = {};
    helper->GetLastErrorText(error, sizeof error);
    PostSipNotice(NOTICE_MAKE_CALL_RESULT, result, error);
    // Passes the generation taken before dialling, so nothing is watched if the call has already
    // been settled or replaced.
    if (result == 0) StartWatchdog(generation);
    BIZ_LOG("[MakeCall] number:%s, ret:%d, error:%s", number.c_str(), result, error);
}

// m_hangupLock keeps the worker and the watchdog from hanging up at the same time. It is taken
// before m_callLock, and the watchdog keeps the same order.
int SIPClientService::_HangupCall() {
    std::lock_guard<std::mutex> hangup(m_hangupLock);
    return HangupLocked();
}

int SIPClientService::HangupLocked() {
    int callId;
    {
        std::lock_guard<std::mutex> guard(m_callLock);
        // A hangup that follows a successful one stops here with -1 and no notice, as the number
        // was cleared.
        if (m_peerNumber.empty()) {
            BIZ_LOG("_callnum is empty!!!");
            return -1;
        }
        if (!m_started) {
            BIZ_LOG("sipstart is not ok!!!");
            return -2;
        }
        callId = m_callId;
    }
    const int result = Agent().SIP_HangupCall(callId, 0);
    // The call's fields are cleared only when the agent agreed; after a failure they stay, so the
    // hangup can be tried again.
    if (result == 0) {
        std::lock_guard<std::mutex> guard(m_callLock);
        m_peerNumber.clear();
        m_callId = 0;
        m_callState = 0;
        // Ends the watch too, and the notify wakes the watchdog from its timed wait.
        m_watching = false;
        m_callChanged.notify_all();
    }
    PostSipNotice(NOTICE_HANGUP_RESULT, result, "");
    BIZ_LOG("[HangupCall] ret:%d", result);
    return result;
}

void SIPClientService::_AnswerCall() {
    int callId;
    {
        std::lock_guard<std::mutex> guard(m_callLock);
        // Without a call or a started agent there is no notice, only a silent return.
        if (m_peerNumber.empty() || !m_started) return;
        callId = m_callId;
    }
    PostSipNotice(NOTICE_ANSWER_RESULT, Agent().SIP_AnswerCall(callId, 0), "");
}

// ---- watchdog

void SIPClientService::StartWatchdog(uint64_t generation) {
    std::lock_guard<std::mutex> guard(m_callLock);
    // The outcome may have come before the watch was set: if call 5 connected at once, m_settled
    // is true and no deadline starts. A newer generation means that the call was replaced.
    if (generation != m_generation || m_settled) return;
    m_watching = true;
    m_watchedGeneration = generation;
    m_watchDeadline = BizClock::Now() + kWatchdogTime;
    m_callChanged.notify_all();
}

void SIPClientService::WatchdogProc() {
    std::unique_lock<std::mutex> guard(m_callLock);
    while (!m_watchEnding) {
        if (!m_watching) {
            m_callChanged.wait(guard);
            continue;
        }
        // Remembers which call this wait is for, as StartWatchdog may set a new generation and
        // deadline meanwhile.
        const uint64_t generation = m_watchedGeneration;
        auto moved = [&] {
            return m_watchEnding || m_settled || !m_watching || m_watchedGeneration != generation;
        };
        if (BizClock::WaitUntil(guard, m_callChanged, m_watchDeadline, moved)) {
            // Clears the watch only if it is still the same one. When generation 6 has replaced 5,
            // m_watching stays true and the next round waits for the new deadline.
            if (!m_watchEnding && m_watchedGeneration == generation) m_watching = false;
            continue;
        }
        m_watching = false;
        // Released before m_hangupLock is taken, to keep the lock order, and because HangupLocked
        // takes this non-recursive lock itself.
        guard.unlock();
        {
            std::lock_guard<std::mutex> hangup(m_hangupLock);
            bool current;
            {
                std::lock_guard<std::mutex> check(m_callLock);
                // Checked again under the hangup lock, because the call may have connected, ended
                // or been replaced since the deadline passed. Without it a new call could be hung
                // up in place of the old one.
                current = m_generation == generation && !m_settled;
            }
            if (current) HangupLocked();
        }
        guard.lock();
    }
}

// ---- agent callbacks (agent threads)

void SIPClientService::CallInbound(int callId, const char* calling, const char* called, int state) {
    // A std::string must not be built from null, so a missing number becomes an empty text.
    const std::string callingText = calling ? calling : "";
    const std::string calledText = called ? called : "";
    BIZ_LOG("[CallInbound] callid:%d, number:%s, callednum:%s, callstate:%d\n", callId,
            callingText.c_str(), calledText.c_str(), state);
    if (SIPClientService* service = CurrentSipService()) {
        service->OnInbound(callId, callingText, calledText, state);
    }
}

// Only kCallStateIncoming announces a new call; any other state counts as connected, for calls in
// both directions.
void SIPClientService::OnInbound(int callId, const std::string& calling, const std::string& called,
                                 int state) {
    if (state == kCallStateIncoming) {
        PostSipNotice(NOTICE_CALL_INCOMING, 30, calling);
        uint64_t generation;
        {
            std::lock_guard<std::mutex> guard(m_callLock);
            m_callState = 2;
            m_peerNumber = calling;
            m_callId = callId;
            m_settled = false;
            m_incoming = true;
            m_hangupRequested = false;
            // The new number makes any watch of an earlier call outdated, and the watchdog starts
            // afresh for this one.
            generation = ++m_generation;
        }
        StartWatchdog(generation);
        return;
    }
    bool incoming;
    {
        std::lock_guard<std::mutex> guard(m_callLock);
        incoming = m_incoming;
        m_callState = 3;
        // Tells the watchdog that the call was answered; the notify makes it drop its wait now
        // instead of at the deadline.
        m_settled = true;
        m_callChanged.notify_all();
    }
    // Names the other side: the caller of an incoming call, the called number of an outgoing one.
    PostSipNotice(NOTICE_CALL_CONNECTED, 30, incoming ? calling : called);
}

void SIPClientService::CallDisconnect(int callId, int reason) {
    BIZ_LOG("[CallDisconnect] callid:%d, reason:%d\n", callId, reason);
    if (SIPClientService* service = CurrentSipService()) service->OnDisconnect(callId, reason);
}

// Chooses the user's text by SIP status code. Reasons without a text still post the notice, with
// an empty text and the reason in its value.
void SIPClientService::OnDisconnect(int, int reason) {
    bool outgoing, hangupRequested;
    {
        std::lock_guard<std::mutex> guard(m_callLock);
        outgoing = !m_incoming;
        hangupRequested = m_hangupRequested;
    }
    std::string text;
    switch (reason) {
        case 403: text = "被叫方拒绝陌生人呼叫,请先发邀请"; break;
        case 408: text = "被叫应答超时,请稍候再拨打"; break;
        case 486:
            // Busy is told only for a call the user placed and did not hang up; otherwise 486
            // passes without a text.
            if (outgoing && !hangupRequested) text = "被叫忙,请稍候再拨打";
            break;
        case 603: text = "呼叫被拒绝,对方忙"; break;
        default: break;
    }
    PostSipNotice(NOTICE_CALL_DISCONNECTED, 31, std::move(text), reason);
    std::lock_guard<std::mutex> guard(m_callLock);
    m_callState = 4;
    // A call that has ended needs no hangup, so the watchdog stops waiting for it.
    m_settled = true;
    m_callChanged.notify_all();
}

void SIPClientService::RegisterDone(int result) {
    BIZ_LOG("[RegisterDone] result:%d\n", result);
}

// Turns the agent's messages into notices without needing the service object. Connection messages
// carry their type as the notice's code, while type 25 carries the id instead. Types not listed
// are only logged.
void SIPClientService::ParseCallMsg(int type, int code, const char* content) {
    const std::string text = content ? content : "";
    BIZ_LOG("[ParseCallMsg] msgtype:%d, id:%d, content:%s", type, code, text.c_str());
    switch (type) {
        case 5: {
            auto* notice = new Notice(0, "");
            // The entries are parsed into the notice before it is posted, since receivers may read
            // it on another thread right after.
            ParsePresenceList(text, notice->presences);
            ServiceManager::Post(NOTICE_PRESENCE_DATA, notice);
            break;
        }
        case 8: PostSipNotice(NOTICE_CONNECTION_STATUS, 8, StringFormat("发布在线状态失败,请重试,原因值:%d", 8)); break;
        case 13:
        case 14:
            PostSipNotice(NOTICE_CONNECTION_STATUS, type, StringFormat("连接服务器失败,请联系客服,原因值:%d", type));
            break;
        case 15: PostSipNotice(NOTICE_CONNECTION_STATUS, 15, "您的帐号在另一地点登录,您被迫下线,是否强制登录?"); break;
        case 16: PostSipNotice(NOTICE_CONNECTION_STATUS, 16, StringFormat("连接信令服务器失败,请联系客服,原因值:%d", 16)); break;
        case 17: PostSipNotice(NOTICE_CONNECTION_STATUS, 17, "连接成功,正在注册,请稍候..."); break;
        case 18: PostSipNotice(NOTICE_CONNECTION_STATUS, 18, "视频服务已准备就绪"); break;
        case 24: PostSipNotice(NOTICE_AGENT_MESSAGE, 24, text); break;
        case 25:
            BIZ_LOG("NOTICE_NETWORK_STAGE : %i", code);
            PostSipNotice(NOTICE_NETWORK_STAGE, code, "");
            break;
        default: break;
    }
}
