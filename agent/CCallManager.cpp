/*
 * Runs the life cycle of the agent's one manager: creation, configuration, start-up and the
 * ordered shut-down of the SIP stack, along with window posting and locked getters. Construct
 * checks and copies the record, then InitZrSipSdk starts the stack from the stored settings.
 * Destruct silences the callbacks, ends start-ups and threads, stops the stack and only then
 * deletes the manager. m_state guards settings and call state, g_bindLock the window, and a mutex
 * beside the call texts guards those process-wide strings.
 */
#include "agent/CCallManager.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "agent/CAgentLog.h"
#include "agent/CAutoAnswerThread.h"
#include "agent/CallTexts.h"
#include "agent/CallbackScope.h"
#include "agent/platform/AgentSeams.h"
#include "platform/sipstack/SipStack.h"

namespace morvik {

// One counter per thread, so InCallback answers for the calling thread and not for a callback
// running elsewhere.
thread_local int CallbackScope::t_depth = 0;

CallTexts& AgentCallTexts() {
    // Not freed, so the texts and their mutex outlive each manager and stay valid for threads
    // still running at process exit.
    static CallTexts* texts = new CallTexts();
    return *texts;
}

namespace {

std::atomic<CCallManager*> g_callManager{nullptr};
// The bound window: rebinding and posting are serialised, so that once SIP_BindWindows returns
// no post to the window it replaced is under way.
std::mutex g_bindLock;
intptr_t g_hBoundWindow = 0;  // guarded by g_bindLock

// The stack's four log kinds share one writer.
void StackLogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void StackLogWarn(const char* format, ...) __attribute__((format(printf, 1, 2)));
void StackLogInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
void StackLogDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Each writer packs its variadic arguments into a va_list, because they cannot be forwarded to
// another function directly.
#define MORVIK_STACK_LOG(name)                                 \
    void name(const char* format, ...) {                       \
        va_list args;                                          \
        va_start(args, format);                                \
        CAgentLog::Instance().WriteStackLine(format, args);    \
        va_end(args);                                          \
    }
MORVIK_STACK_LOG(StackLogError)
MORVIK_STACK_LOG(StackLogWarn)
MORVIK_STACK_LOG(StackLogInfo)
MORVIK_STACK_LOG(StackLogDebug)
#undef MORVIK_STACK_LOG

}  // namespace

std::recursive_mutex& CCallManager::ExportLock() {
    static std::recursive_mutex* lock = new std::recursive_mutex();
    return *lock;
}

// The load and the store are atomic, but the step between them is not: two callers without the
// export lock could each create a manager.
CCallManager& CCallManager::Instance() {
    CCallManager* manager = g_callManager.load(std::memory_order_acquire);
    if (!manager) {
        manager = new CCallManager();
        g_callManager.store(manager, std::memory_order_release);
    }
    return *manager;
}

CCallManager* CCallManager::Current() {
    return g_callManager.load(std::memory_order_acquire);
}

bool CCallManager::InCallback() { return CallbackScope::Inside(); }

CCallManager::CCallManager() {
    AgentSeams::Crash().Install();
}

CCallManager::~CCallManager() {
    AgentSeams::Crash().UnInstall();
}

int CCallManager::Construct(const SipAgentCfg& cfg) {
    CAgentLog& log = CAgentLog::Instance();
    log.Enable();
    log.Info("******************************************");
    log.Info("Agent version : 1.0.0.2");
    log.Info("Build : %s %s", __DATE__, __TIME__);
    log.Info("******************************************");
    // A rejected record returns before CopyCfg and the stack start-up; the manager stays and the
    // log remains enabled.
    if (!CheckCfg(cfg)) {
        log.Info("Config parameters Error!");
        return -1;
    }
    CopyCfg(cfg);
    return InitZrSipSdk();
}

int CCallManager::InitZrSipSdk() {
    CAgentLog& log = CAgentLog::Instance();
    log.Info("SIP_Construct -- zrVivEderiSdk[0.9.0.4] -- initZrSipSdk");
    int core = init_zrphone_core();
    if (core != 0) {
        // The core is taken down again before its error code is returned; none of the callbacks
        // below has been set yet.
        uninit_zrphone_core();
        return core;
    }
    const std::string& folder = CAgentLog::GetLogFolder();
    log.Info("SetLogPath [%s]", folder.c_str());
    // The log path, log writers and callbacks are handed over before init_zrphone, so they are in
    // place when the stack begins to run.
    set_log_path(folder.c_str());
    set_log_cb(StackLogError, StackLogWarn, StackLogInfo, StackLogDebug);
    set_send_message_cb(&CCallManager::OnSipSdkMessage);
    set_get_new_stun_cb(&CCallManager::GetNewStunCb);
    init_zrphone();
    NetworkSettings net = Settings();
    log.Info("SetLocalAddr [%s %d]", net.strLocalIP.c_str(), net.nLocalPort);
    set_local_addr(net.strLocalIP.c_str(), net.nLocalPort);
    // A failure here does not cut the set-up short: the remaining settings are still handed over
    // and the code is returned at the end.
    int result = start_zrphone();
    log.Info("SIP_Construct -- startZrSipSdk -- return %d.", result);
    set_media_strategy(static_cast<unsigned char>(net.nMediaStrategy));
    set_usr_name(UserNum().c_str());
    sdk_regist_key_msg_send_cb(&CCallManager::SendMsg2SN);
    return result;
}

int CCallManager::ReConfig(const SipAgentCfg& cfg) {
    CAgentLog& log = CAgentLog::Instance();
    const char* localIP = cfg.szLocalIP ? cfg.szLocalIP : "";
    log.Info("LocalIp %s  LocalPort %d", localIP, cfg.nLocalPort);
    NetworkSettings net = Settings();
    if (cfg.nLocalPort != net.nLocalPort || net.strLocalIP != localIP) {
        log.Info("ReConfig set local address.");
        set_local_addr(localIP, cfg.nLocalPort);
    }
    unregister_phone();
    set_media_strategy(static_cast<unsigned char>(cfg.nMediaStrategy));
    std::lock_guard<std::mutex> lock(m_state);
    m_net.strDomainIP = cfg.szDomainIP ? cfg.szDomainIP : "";
    m_net.nDomainPort = cfg.nDomainPort;
    m_net.strOutboundProxyIP = cfg.szOutboundProxyIP ? cfg.szOutboundProxyIP : "";
    m_net.nOutboundProxyPort = cfg.nOutboundProxyPort;
    m_net.strLocalIP = localIP;
    // A null tone file keeps the earlier one, while a null address above is stored as empty.
    if (cfg.szDailToneFile) CopyAgentText(m_szDailTone, cfg.szDailToneFile);
    if (cfg.szRingFile) CopyAgentText(m_szRingFile, cfg.szRingFile);
    if (cfg.szRingBackFile) CopyAgentText(m_szRingBackFile, cfg.szRingBackFile);
    m_bAutoAnswer = cfg.nAutoAnswer != 0;
    m_nAutoAnswerDelay = cfg.nAutoAnswerDelay;
    return 0;
}

// Also works with no manager: the manager's own steps are skipped and the stack is still taken
// down.
void CCallManager::Destruct() {
    CCallManager* manager = Current();
    CAgentLog& log = CAgentLog::Instance();
    if (manager) {
        manager->m_inbound.store(nullptr);
        manager->m_disconnect.store(nullptr);
        manager->m_registerdone.store(nullptr);
        manager->m_callmsg.store(nullptr);
        manager->m_sleeper.Stop();  // ends the waits of a start-up on another thread
        // Comes after the sleeper is stopped, so that waiting start-ups can finish, and before the
        // ready flag is read, so that none of them can still change it.
        manager->WaitStartupsEnded();
        if (manager->m_bOverlayReady.load()) AgentSeams::Overlay().Leave();
        manager->JoinThreads();
    }
    log.Info("uninitZrSipSdk");
    // Once the stack's event thread has ended here, no event can queue another auto-answer or
    // reach the manager that is about to be deleted.
    uninit_zrphone();
    uninit_zrphone_core();
    CAutoAnswerThread::Instance().Shutdown();  // one started by a late incoming call
    log.Info("uninitZrSipSdk end.");
    log.Release();
    {
        // The texts outlive the manager, so the password has to be wiped here; the whole buffer is
        // cleared, not just its first byte.
        std::lock_guard<std::mutex> lock(AgentCallTexts().mutex);
        std::fill(std::begin(AgentCallTexts().g_szPassword), std::end(AgentCallTexts().g_szPassword), '\0');
    }
    // Cleared before the delete, so that Current() gives null and not a dangling pointer.
    g_callManager.store(nullptr, std::memory_order_release);
    delete manager;
}

void CCallManager::JoinThreads() {
    // Both signals come before the joins, since a thread waiting on either would otherwise hold
    // them up.
    m_sleeper.Stop();
    m_hCallEvent.Set();
    CAutoAnswerThread::Instance().Shutdown();
    m_reconnect.CloseAndJoin();
    m_reAuth.CloseAndJoin();
}

// Returns a copy, so callers can use the strings after the lock is gone.
NetworkSettings CCallManager::Settings() const {
    std::lock_guard<std::mutex> lock(m_state);
    return m_net;
}

int CCallManager::CurrentCallHandle() const {
    std::lock_guard<std::mutex> lock(m_state);
    return m_hCall;
}

int CCallManager::CurrentCallId() const {
    std::lock_guard<std::mutex> lock(m_state);
    return m_nCallId;
}

int CCallManager::RegisterState() const {
    std::lock_guard<std::mutex> lock(m_state);
    return m_nRegisterState;
}

int CCallManager::LastVYNError() const {
    std::lock_guard<std::mutex> lock(m_state);
    return m_nLastVYNError;
}

bool CCallManager::AutoAnswer(int* delay) const {
    std::lock_guard<std::mutex> lock(m_state);
    // Written even when auto answer is off; DoTask relies on this, as it reads the delay and
    // ignores the returned flag.
    if (delay) *delay = m_nAutoAnswerDelay;
    return m_bAutoAnswer;
}

std::string CCallManager::ToneFile(int which) const {
    std::lock_guard<std::mutex> lock(m_state);
    // The returned string is built before the lock is released. Any number but 0 and 1 gives the
    // ring-back file.
    switch (which) {
    case 0: return m_szDailTone;
    case 1: return m_szRingFile;
    default: return m_szRingBackFile;
    }
}

void CCallManager::NoteLocalHangup(int handle) {
    std::lock_guard<std::mutex> lock(m_state);
    m_hHungUp = handle;
}

intptr_t CCallManager::BoundWindow() {
    std::lock_guard<std::mutex> lock(g_bindLock);
    return g_hBoundWindow;
}

// Binding 0 only releases the old window. Binding the same window again returns early, which keeps
// one Hold for one Let. The new window is held before the old one is let go, so if Hold throws,
// the old binding stands.
void CCallManager::BindWindow(intptr_t window) {
    std::lock_guard<std::mutex> lock(g_bindLock);
    if (window == g_hBoundWindow) return;
    IWindowPoster& poster = AgentSeams::Window();
    if (window) poster.Hold(window);
    if (g_hBoundWindow) poster.Let(g_hBoundWindow);
    g_hBoundWindow = window;
}

void CCallManager::PostToBoundWindow(unsigned message, intptr_t wParam, intptr_t lParam) {
    std::lock_guard<std::mutex> lock(g_bindLock);
    // Posted with g_bindLock held, so the window cannot be let go midway; with none bound the
    // message is dropped.
    if (g_hBoundWindow) AgentSeams::Window().Post(g_hBoundWindow, message, wParam, lParam);
}

std::string CCallManager::UserNum() {
    std::lock_guard<std::mutex> lock(AgentCallTexts().mutex);
    return AgentCallTexts().g_szUserNum;
}

std::string CCallManager::Calling() {
    std::lock_guard<std::mutex> lock(AgentCallTexts().mutex);
    return AgentCallTexts().g_szCalling;
}

std::string CCallManager::Called() {
    std::lock_guard<std::mutex> lock(AgentCallTexts().mutex);
    return AgentCallTexts().g_szCalled;
}

bool CCallManager::HasPassword() {
    std::lock_guard<std::mutex> lock(AgentCallTexts().mutex);
    // An empty first byte means that no password is held, which is the state Destruct leaves.
    return AgentCallTexts().g_szPassword[0] != '\0';
}

}  // namespace morvik
