// The call manager: the agent's one process-wide object behind the exports. It holds the copied
// configuration, the current call and register state, starts and stops the SIP stack, and turns
// the stack's events and the overlay's errors into the caller's callbacks and window messages.
//
// Threads and locks:
// - Exports hold ExportLock() while they run (not when called from inside a callback, whose
//   thread Destruct joins first); Instance() creates the manager under it and Destruct deletes it
//   under it. Agent threads, stack events and overlay callbacks never create
//   a manager: they reach the current one (Current()) or do nothing.
// - Stack events run on the stack's event thread (OnSipSdkMessage) without the export lock;
//   Destruct joins that thread (uninit_zrphone) before the manager is deleted.
// - Overlay errors (ReportVYNError, ReportUCSError) take the export lock.
// - The call and register state, the configuration and the call texts are guarded by one small
//   state mutex that is never held while calling out (callbacks, stack, overlay, window).
// - The callback pointers are atomic; Destruct clears them first, so no callback starts after
//   it; SIP_Destruct from inside a callback is refused.
// - The reconnect and re-authentication threads belong to the manager: Destruct stops their
//   sleeper, sets the call event and joins them before stopping the stack.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <netinet/in.h>

#include "agent/AgentText.h"
#include "agent/CMixer.h"
#include "agent/SipAgent.h"
#include "agent/platform/ManualResetEvent.h"
#include "agent/platform/Sleeper.h"
#include "agent/platform/WorkerSlot.h"
#include "services/iRelayServer.h"
#include "platform/sipstack/SipStack.h"

namespace morvik {

// The copied network settings of the configuration record.
struct NetworkSettings {
    std::string strDomainIP;
    int nDomainPort = 0;
    std::string strOutboundProxyIP;
    int nOutboundProxyPort = 0;
    std::string strLocalIP;
    int nLocalPort = 0;
    int nMediaStrategy = 0;
    std::string strBootIP;
    int nBootPort = 0;
    int nLocalVYNPort = 0;
    int nDetectRelay = 0;
    std::string strUserNum;
    std::string strAccessToken;
    int nTokenAuthen = 0;
    std::string strExtInfo4Pre;
};

// Window messages posted to the bound window.
constexpr unsigned WM_SIP_INBOUND = 3023;
constexpr unsigned WM_SIP_CONNECTED = 3024;
constexpr unsigned WM_SIP_DISCONNECT = 3025;

class CCallManager {
public:
    // The lock every export holds while it runs (recursive: a callback on the same thread may
    // call an export again).
    static std::recursive_mutex& ExportLock();
    // The manager, created on first use; call with ExportLock() held.
    static CCallManager& Instance();
    // The manager when one exists, else null; for stack events and agent threads.
    static CCallManager* Current();
    // True on a thread that is inside one of the caller's callbacks.
    static bool InCallback();

    // Body of SIP_Construct: enable the log, banner, check, copy, start the stack.
    int Construct(const SipAgentCfg& cfg);
    // Body of SIP_ReConfig; 0.
    int ReConfig(const SipAgentCfg& cfg);
    // Body of SIP_Destruct: clears the callbacks, leaves the overlay when ready, joins the
    // agent's threads, stops the stack, disables the log and deletes the manager. ExportLock()
    // must be held.
    static void Destruct();

    bool CheckCfg(const SipAgentCfg& cfg);
    int CopyCfg(const SipAgentCfg& cfg);

    // Stack events (the callback given to set_send_message_cb).
    static void OnSipSdkMessage(int handle, int event, int reason, const char* data);
    // The new-STUN callback given to set_get_new_stun_cb.
    static void GetNewStunCb(int* result, char* host, int* port, int* extra);
    // The key-message callback given to sdk_regist_key_msg_send_cb.
    static int SendMsg2SN(const char* data, int length);

    // Overlay errors from the overlay adapter's threads.
    static void ReportVYNError(int code);
    static void ReportUCSError(int code);
    // A call message from an overlay thread to the current manager (none: dropped).
    static void ReportCallMsg(int type, int code, const char* text);
    void OnVYNError(int code);
    void OnUCSError(int code);

    void NotifyRegisterDone(int state);
    void NotifyCallMsg(int type, int code, const char* text);

    // Relays for a call handed to the stack: 0, or 105 when none could be fetched.
    int GetRelayAndSetToSDK();

    // Overlay start-up (bodies of the start-up exports). They run inside a StartupScope without
    // the export lock; Destruct stops the sleeper and waits for them.
    int VYN_Client_init();
    int VYNC_Start();
    int VYNC_Try_Start();
    int Init_UCS();
    unsigned char Get_MediaRelayServer(RelayServerInfo* out, int* count);
    // One signalling-server look-up with the two contact publications; 0 on success.
    int GetSignalRelay();
    // The stored presence sent again after a re-authentication.
    void RepublishPresence();
    // Registration done from an overlay thread (no manager: dropped).
    static void ReportRegisterDone(int state);

    // Marks a start-up body running on the manager; Destruct waits until none runs.
    class StartupScope {
    public:
        explicit StartupScope(CCallManager& manager);
        ~StartupScope();
        StartupScope(const StartupScope&) = delete;
        StartupScope& operator=(const StartupScope&) = delete;

    private:
        CCallManager& m_manager;
    };
    // Records a local hang-up of `handle`, whose end event still reaches m_disconnect.
    void NoteLocalHangup(int handle);

    // Call control (bodies of the call exports; they act on the current call).
    int Register(const char* user, const char* password, int expire, int keepAlive,
                 int interval);
    int MakeCall(const char* ani, const char* dnis, int* callId, int timeout);
    int AnswerCall(int timeout);
    int HangupCall(int timeout);
    int HoldCall(int hold);
    int SendDTMF(const char* digits);
    int StartPlayFile(const char* file);
    int StopPlayFile();
    int IsPlayingFile();
    void SetToneFile(int which, const char* file);
    int SetAutoAnswer(bool on, int delay);
    // The auto-answer worker's answer: only while `handle` is still the current call.
    void AutoAnswerCall(int handle);

    // Media, conference and presence (bodies of the media exports).
    void SetSupportVideo(bool on);
    int MediaMode() const;
    int GetMediaInfo(int callId, int query, mediaInfo* info);
    int CreateConf();
    int CloseConf();
    int JoinConf(int first, int second);
    int LeaveConf();
    int RejectConf();
    int AddConfMember(int first, int second);
    int DelConfMember(int member);
    int SubConf(int value);
    int UpdateMedia(int value);
    int AcceptUpdate();
    int RejectUpdate();
    int PubPresence(int presence);
    int SubPresence();
    void SetUcsLoggedIn(bool on) { m_bUcsLoggedIn.store(on); }
    bool UcsLoggedIn() const { return m_bUcsLoggedIn.load(); }
    CMixer& Mixer() { return m_mixer; }

    enum ToneKind { kDialTone = 0, kRingTone = 1, kRingBack = 2 };

    // Read-only views for the other parts of the agent and for tests.
    NetworkSettings Settings() const;
    int CurrentCallHandle() const;
    int CurrentCallId() const;
    int RegisterState() const;
    int LastVYNError() const;
    bool AutoAnswer(int* delay) const;
    std::string ToneFile(int which) const;  // 0 dial tone, 1 ring, 2 ring-back
    bool OverlayReady() const { return m_bOverlayReady.load(); }
    void SetOverlayReady(bool ready) { m_bOverlayReady.store(ready); }
    bool Reconnecting() const { return m_reconnect.Busy(); }
    bool ReAuthenticating() const { return m_reAuth.Busy(); }

    static intptr_t BoundWindow();
    // Holds the new window through the window seam and lets the old one go; posts never run
    // beside it.
    static void BindWindow(intptr_t window);
    static void PostToBoundWindow(unsigned message, intptr_t wParam, intptr_t lParam);

    // Copies of the process-wide texts g_szUserNum, g_szCalling, g_szCalled; whether a password
    // is held (never its value).
    static std::string UserNum();
    static std::string Calling();
    static std::string Called();
    static bool HasPassword();

private:
    CCallManager();
    ~CCallManager();

    int InitZrSipSdk();
    int VYN_Client_Join();
    int VYN_Client_Tyr_Join();
    int StartSequence(bool tryJoin);
    int SetSocketCallback();
    int VYN_SIP_Contacter_Pub(const std::string& serverIp, int serverPort);
    int VYN_Client_VYN_Contacter_Pub();
    // Publishes the record of `contact` under `key` and keeps its withdrawal copy; the SIP
    // contact's answer reports the registration.
    int PublishContact(bool sipContact, const std::string& key, const char* type,
                       const std::string& contact);
    int StartRelayManager();
    int AgentVYNAuthencation(const std::string& user, const std::string& password);
    int Get_MediaRelayServer_List();
    void WaitStartupsEnded();
    static int VYNCParseDataCb(char* data, int* length, struct sockaddr_in* from, int* fromLength,
                               int socket);
    static void VYNCCreateIndicationCb(char* out, const char* data, int* length);
    void StartReconnectThread();
    void StartReAuthThread();
    int GetSignalingServer();
    void JoinThreads();

    void OnCallIncoming(int handle, int callId, const std::string& user,
                        const std::string& ownNumber);
    void OnCallConnected(int callId);
    void OnCallDisconnected(int handle, int callId, int reason);
    void OnRingBack();
    void OnIncomingEvent(int handle, int reason, const std::string& data);
    void OnDisconnectEvent(int handle, int reason);
    void OnDataEvent(int type, const std::string& data);
    void PlayTone(int which, const char* failureLine);
    int CallFailed(const char* what, int code);
    int WaitForCall(std::chrono::milliseconds timeout, const char* timeoutLine,
                    const char* failedLine);
    bool ClaimAnswer(int* handle);
    void StoreDialledCall(int handle, int callId);
    void ReleaseAnswer(int handle);
    // Runs `operation` on the current call handle; `none` without a call.
    template <typename Operation>
    int OnCurrentCall(int none, Operation operation);
    void StopTone();
    void PostToWindow(unsigned message, int callId, intptr_t lParam);

    std::atomic<SipInboundCallback> m_inbound{nullptr};
    std::atomic<SipDisconnectCallback> m_disconnect{nullptr};
    std::atomic<SipRegisterDoneCallback> m_registerdone{nullptr};
    std::atomic<SipCallMsgCallback> m_callmsg{nullptr};

    mutable std::mutex m_state;  // everything below up to the threads
    NetworkSettings m_net;
    bool m_bAutoAnswer = false;
    int m_nAutoAnswerDelay = 0;
    char m_szDailTone[kAgentTextSize] = {};
    char m_szRingFile[kAgentTextSize] = {};
    char m_szRingBackFile[kAgentTextSize] = {};
    int m_nCallResult = 0;
    int m_nRegisterState = 1;
    int m_bSupportVideo = 1;
    int m_hCall = 0;
    int m_hHungUp = 0;  // the call hung up locally last; its end event is still reported
    int m_hEarlyEnd = 0;  // the last end event of an unknown handle, with its reason
    int m_nEarlyEndReason = 0;
    int m_nMediaMode = 2;
    int m_nCallId = 0;
    int m_bAnswered = 0;
    std::string m_strCallerName;
    std::string m_strCallerAddr;
    int m_nLastVYNError = 0;
    int m_nPresence = -1;

    ManualResetEvent m_hCallEvent{true};
    Sleeper m_sleeper;
    std::atomic<bool> m_bUcsFound{false};
    std::atomic<bool> m_bUcsLoggedIn{false};
    CMixer m_mixer;
    std::atomic<bool> m_bOverlayReady{false};
    WorkerSlot m_reconnect;  // m_bReconnecting is its busy flag
    WorkerSlot m_reAuth;     // m_bReAuthenticating is its busy flag

    std::atomic<bool> m_bSocketCbSet{false};
    std::mutex m_overlayState;  // the overlay relay address, the relay list, the start-up count
    std::condition_variable m_startupsEnded;
    int m_nStartups = 0;
    std::string m_strVynpRelayIP;
    int m_nVynpRelayPort = 0;
    std::vector<VYNFramework::iRelayServer> m_relayServers;
};

template <typename Operation>
int CCallManager::OnCurrentCall(int none, Operation operation) {
    int handle = CurrentCallHandle();
    return handle == 0 ? none : operation(handle);
}

}  // namespace morvik
