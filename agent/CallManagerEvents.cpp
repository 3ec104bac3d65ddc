// Stack events and the call-state paths to the caller's callbacks and the bound window.
#include <cstring>
#include <string>

#include "agent/CAgentLog.h"
#include "agent/CAutoAnswerThread.h"
#include "agent/CCallManager.h"
#include "agent/CallTexts.h"
#include "agent/CallbackScope.h"
#include "agent/platform/AgentSeams.h"
#include "platform/sipstack/SipStack.h"

namespace morvik {
namespace {

constexpr size_t kEventDataMax = 1024;  // data of 1024 characters or more is not copied

}  // namespace

void CCallManager::OnSipSdkMessage(int handle, int event, int reason, const char* data) {
    // Null data becomes an empty string, and strnlen stops the copy at 65536 characters. The
    // handlers below work on this copy, not on the stack's pointer.
    std::string text = data ? std::string(data, strnlen(data, 65536)) : std::string();
    CAgentLog::Instance().Info(
        "CallManager Msg recv, Event_ID: %d, NAME: %s, Reason %d, Data: %s, DataLen: %d.", event,
        trans_eventid_to_str(event), reason, text.c_str(), static_cast<int>(text.size()));
    CCallManager* manager = Current();
    // With no manager the event has been logged and is then dropped.
    if (!manager) return;
    switch (event) {
    case EVT_LOCAL_PORT: {
        {
            // The inner block frees m_state before NotifyCallMsg, which runs the caller's code; a
            // callback that led back to m_state would otherwise block on it.
            std::lock_guard<std::mutex> lock(manager->m_state);
            manager->m_net.nLocalPort = reason;
        }
        manager->NotifyCallMsg(2, 0, std::to_string(reason).c_str());
        break;
    }
    case EVT_REGISTER_OK: manager->NotifyRegisterDone(0); break;
    case EVT_REGISTER_FAILED:
    case EVT_REGISTER_ERROR: manager->NotifyRegisterDone(-1); break;
    case EVT_P2P_OPTION_TIMEOUT: manager->NotifyCallMsg(21, 100, "P2P option timeout!"); break;
    case EVT_CALL_INCOMING: manager->OnIncomingEvent(handle, reason, text); break;
    case EVT_CALL_CONNECTED: {
        // The connect is reported first, so the application knows the call is up before the
        // conference address arrives as message 3.
        manager->OnCallConnected(manager->CurrentCallId());
        if (reason == 1) manager->OnDataEvent(3, text);
        break;
    }
    case EVT_CALL_DISCONNECTED: manager->OnDisconnectEvent(handle, reason); break;
    case EVT_RINGBACK: manager->OnRingBack(); break;
    case EVT_CALL_4117: manager->NotifyCallMsg(23, reason, nullptr); break;
    case EVT_CALL_4118: manager->NotifyCallMsg(4, 0, nullptr); break;
    case EVT_CALL_4119: manager->NotifyCallMsg(6, reason, text.c_str()); break;
    case EVT_REFER: manager->OnDataEvent(0, text); break;
    case EVT_LOCAL_NET_STATUS:
        manager->NotifyCallMsg(25, NetStatusLevel(reason), "Local net status.");
        break;
    case EVT_REMOTE_NET_STATUS:
        manager->NotifyCallMsg(26, NetStatusLevel(reason), "Remote net status.");
        break;
    case EVT_SIGNALING_STUN_ERROR:
        // State 1 differs from both 0 (registered) and -1 (failed), so a later EVT_REGISTER_OK
        // gets past the repeat filter in NotifyRegisterDone and the caller hears of the recovery.
        manager->NotifyRegisterDone(1);
        manager->NotifyCallMsg(21, 210, nullptr);
        manager->NotifyCallMsg(16, 0, "Signaling Stun Error.");
        manager->StartReconnectThread();
        break;
    case EVT_MEDIA_STUN_ERROR:
        manager->NotifyCallMsg(21, 0, "Media Stun Error, Call hung up.");
        break;
    case EVT_INCOMING_RELAY: {
        // A failure here does not refuse the call or reach the caller's callback; it goes to the
        // signalling node and the log only.
        int result = manager->GetRelayAndSetToSDK();
        if (result != 0) {
            char line[128];
            std::snprintf(line, sizeof(line),
                          "Call Incoming, GetRelayAndSetToSDK error,error no: %d.", result);
            SendMsg2SN(line, static_cast<int>(std::strlen(line)));
            CAgentLog::Instance().Error("%s", line);
        }
        break;
    }
    default: break;
    }
}

// Events 4101 (reason 1) and 8193 hand their data on as a call message of `type`: a conference
// address (type 3, with the current call id) or a REFER target (type 0).
void CCallManager::OnDataEvent(int type, const std::string& data) {
    std::string copy;
    // 1023 characters are copied, 1024 are not. The message is still sent in that case, with empty
    // text.
    if (data.size() < kEventDataMax)
        copy = data;
    else
        CAgentLog::Instance().Info("[MSG] Data size not enough!\n");
    NotifyCallMsg(type, type == 3 ? CurrentCallId() : 0, copy.c_str());
}

void CCallManager::OnIncomingEvent(int handle, int reason, const std::string& data) {
    int callId = 0;
    int busyWith = 0;
    {
        std::lock_guard<std::mutex> lock(m_state);
        // Test and takeover share one lock, so two calls arriving together cannot both become
        // current. With call 5 current, an event for 8 sets busyWith to 5 and uses up no call id;
        // an event for 5 itself passes and gets a new id.
        if (m_hCall != 0 && m_hCall != handle) {
            busyWith = m_hCall;
        } else {
            m_hCall = handle;
            callId = ++m_nCallId;
            m_bAnswered = 0;
        }
    }
    CAgentLog& log = CAgentLog::Instance();
    if (busyWith) {
        log.Info("Call Incoming [%d] while call [%d] exists, refused.", handle, busyWith);
        // m_hCall never held this handle, so its end event takes the "not the current call" path
        // and the application is not told of the refused call.
        hangup_call(handle);
        return;
    }
    std::string user, host;
    int parsed = GetCallerInfo(data, &user, &host);
    // A parse error is only logged; the call is still announced with whatever user holds.
    if (parsed != 0) log.Info("[MSG] Get Caller Info error, error code: [%d]", parsed);
    OnCallIncoming(handle, callId, user, UserNum());
    // Only bit 0 of reason counts: 1 and 3 mark a conference, 2 does not.
    bool conference = (reason & 1) != 0;
    {
        std::lock_guard<std::mutex> lock(m_state);
        // An ordinary call empties both fields, so the name and address of an earlier conference
        // do not linger.
        m_strCallerName = conference ? user : std::string();
        m_strCallerAddr = conference ? host : std::string();
    }
    if (conference) NotifyCallMsg(3, callId, user.c_str());
    int delay = 0;
    // Done last, so the inbound callback has returned before an auto answer is scheduled.
    if (AutoAnswer(&delay)) CAutoAnswerThread::Instance().AddTask(handle, delay);
}

void CCallManager::OnCallIncoming(int handle, int callId, const std::string& user,
                                  const std::string& ownNumber) {
    (void)handle;
    CAgentLog& log = CAgentLog::Instance();
    PlayTone(kRingTone, "Fail to PlayRingTone.");
    // The pointer is loaded once, so the one tested is the one called even if CopyCfg stores
    // another meanwhile.
    if (SipInboundCallback inbound = m_inbound.load()) {
        {
            CallTexts& texts = AgentCallTexts();
            // The lock ends before inbound runs; a callback that came back through Register or
            // MakeCall needs the same mutex.
            std::lock_guard<std::mutex> lock(texts.mutex);
            CopyAgentText(texts.g_szCalling, user.c_str());
            CopyAgentText(texts.g_szCalled, ownNumber.c_str());
        }
        log.Info("Begin CCallManager::Instance()->m_inbound.");
        log.Info("CallingNum %s, CalledNum %s", user.c_str(), ownNumber.c_str());
        try {
            CallbackScope scope;
            // The catch-all below keeps an exception from the application out of the event path:
            // it is logged, and the window message still goes out.
            inbound(callId, user.c_str(), ownNumber.c_str(), 4098);
        } catch (...) {
            log.Fatal("CallID-%d:Exception happened when calling m_inbound callback", callId);
        }
        log.Info("End CCallManager::Instance()->m_inbound.");
    }
    PostToWindow(WM_SIP_INBOUND, callId, 4098);
}

void CCallManager::OnCallConnected(int callId) {
    CAgentLog& log = CAgentLog::Instance();
    // Relay detection rests while a call is up; OnCallDisconnected and HangupCall start it again.
    AgentSeams::Overlay().SetDetectContinue(false);
    log.Info("Relay Manager stop to detect.");
    StopTone();
    if (SipInboundCallback inbound = m_inbound.load()) {
        std::string calling = Calling(), called = Called();
        log.Info("CallID-%d:Before m_inbound connected", callId);
        try {
            CallbackScope scope;
            inbound(callId, calling.c_str(), called.c_str(), 4100);
        } catch (...) {
            log.Fatal("CallID-%d:Exception happened when calling m_inbound callback", callId);
        }
        log.Info("CallID-%d:End m_inbound connected", callId);
    }
    PostToWindow(WM_SIP_INBOUND, callId, 4098);
    PostToWindow(WM_SIP_CONNECTED, callId, 4100);
    {
        std::lock_guard<std::mutex> lock(m_state);
        // The result is stored before the event is set, because a waiting MakeCall or AnswerCall
        // reads it as soon as it wakes. The connected callback has returned by then too.
        m_nCallResult = 0;
    }
    m_hCallEvent.Set();
}

void CCallManager::OnDisconnectEvent(int handle, int reason) {
    int callId = 0;
    bool ours = false;
    {
        std::lock_guard<std::mutex> lock(m_state);
        // Handle 0 is excluded because 0 stands for "no call" in these fields. Matching m_hHungUp
        // as well lets the end of a locally ended call be reported after HangupCall has cleared
        // m_hCall.
        if (handle != 0 && (handle == m_hCall || handle == m_hHungUp)) {
            ours = true;
            callId = m_nCallId;
            if (handle == m_hHungUp) m_hHungUp = 0;
        }
    }
    if (!ours) {
        {
            // A dial whose end arrives before make_call's handle is stored picks this up.
            std::lock_guard<std::mutex> lock(m_state);
            // There is a single slot, so a newer unmatched end replaces the older one.
            // StoreDialledCall compares the handle before using it, so the end of some other call
            // does no harm to a dial.
            m_hEarlyEnd = handle;
            m_nEarlyEndReason = reason;
        }
        CAgentLog::Instance().Info("Call [%d] ended with %d, not the current call.", handle,
                                   reason);
        return;
    }
    stop_play_file(handle);
    OnCallDisconnected(handle, callId, reason);
}

void CCallManager::OnCallDisconnected(int handle, int callId, int reason) {
    CAgentLog& log = CAgentLog::Instance();
    StopTone();
    // The call is freed before the application hears of its end, so that a call placed in
    // answer to the end is not refused as a second call.
    {
        std::lock_guard<std::mutex> lock(m_state);
        // Stored even when the call is no longer current, and before the event is set below, so a
        // timed wait returns this reason.
        m_nCallResult = reason;
        // For example, 4 is hung up and 6 dialled before the end of 4 arrives: m_hCall is 6, so
        // neither it nor its answered flag is touched.
        if (m_hCall == handle) {  // a call dialled after a local hang-up stays
            m_hCall = 0;
            m_bAnswered = 0;
        }
    }
    if (SipDisconnectCallback disconnect = m_disconnect.load()) {
        log.Info("CallID: %d :Before m_disconnect", callId);
        try {
            CallbackScope scope;
            disconnect(callId, reason);
        } catch (...) {
            log.Fatal("CallID-%d:Exception happened when calling m_disconnect callback", callId);
        }
        log.Info("CallID: %d :End m_disconnect", callId);
    }
    PostToWindow(WM_SIP_DISCONNECT, callId, reason);
    // Set only after the disconnect callback has returned, so a waiting MakeCall, AnswerCall or
    // HangupCall resumes after the application has been told.
    m_hCallEvent.Set();
    IVYNClient& overlay = AgentSeams::Overlay();
    overlay.ClearRelayServers();
    overlay.SetDetectContinue(true);
    log.Info("Relay Manager is going to detect.");
}

void CCallManager::OnRingBack() {
    PlayTone(kRingBack, "Fail to PlayRingBack.");
}

void CCallManager::PlayTone(int which, const char* failureLine) {
    StopTone();
    std::string file = ToneFile(which);
    // A file name that begins with '0' means no tone, so "0" and "0ring.wav" both stay silent. The
    // tone that was playing has already been stopped.
    if (!file.empty() && file[0] == '0') return;
    if (!AgentSeams::Tones().PlayLooping(file)) {
        CAgentLog::Instance().Error("%s", failureLine);
        return;
    }
    if (which == kRingBack) CAgentLog::Instance().Info("PlayRingBack %s.", file.c_str());
}

void CCallManager::StopTone() {
    AgentSeams::Tones().Stop();
}

void CCallManager::PostToWindow(unsigned message, int callId, intptr_t lParam) {
    PostToBoundWindow(message, callId, lParam);
}

void CCallManager::NotifyRegisterDone(int state) {
    {
        std::lock_guard<std::mutex> lock(m_state);
        // Repeats are dropped: 0, 0, -1 after a different state gives two callbacks. The new state
        // is recorded even when no callback is set, so one stored later hears nothing until the
        // state changes again.
        if (state == m_nRegisterState) return;
        m_nRegisterState = state;
    }
    SipRegisterDoneCallback registerdone = m_registerdone.load();
    if (!registerdone) return;
    CAgentLog& log = CAgentLog::Instance();
    log.Info("Begin CCallManager::Instance()->m_registerdone.");
    try {
        CallbackScope scope;
        registerdone(state);
    } catch (...) {
        log.Fatal("Exception happened when calling m_registerdone callback");
    }
    log.Info("End CCallManager::Instance()->m_registerdone.");
}

// text can be null, as several events pass nullptr, and otherwise often points into a local or
// temporary string. The callback must accept null and copy what it wants to keep.
void CCallManager::NotifyCallMsg(int type, int code, const char* text) {
    SipCallMsgCallback callmsg = m_callmsg.load();
    if (!callmsg) return;
    try {
        CallbackScope scope;
        callmsg(type, code, text);
    } catch (...) {
        CAgentLog::Instance().Fatal(" Exception happened when calling m_callmsg callback.");
    }
}

}  // namespace morvik
