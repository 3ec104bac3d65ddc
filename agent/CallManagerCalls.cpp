// Call control: registration, dialling, answering, hold, hang-up, DTMF, file play, tone files and
// auto answer, all on the one current call.
#include <cstdio>
#include <cstring>
#include <string>

#include "agent/CAgentLog.h"
#include "agent/CCallManager.h"
#include "agent/CallTexts.h"
#include "agent/platform/AgentSeams.h"
#include "platform/sipstack/SipStack.h"

namespace morvik {
namespace {

// The caller's code for a stack refusal of an untimed dial.
int DialRefusalCode(int handle) {
    // Three refusals turn positive, so -102 becomes 102; another negative code, such as -104, is
    // returned unchanged.
    switch (handle) {
    case -102: return 102;
    case -103: return 103;
    case -106: return 106;
    default: return handle;
    }
}

}  // namespace

int CCallManager::Register(const char* user, const char* password, int expire, int keepAlive,
                           int interval) {
    {
        // The block ends the lock before the stack is called, so texts.mutex is not held during
        // register_phone.
        CallTexts& texts = AgentCallTexts();
        std::lock_guard<std::mutex> lock(texts.mutex);
        CopyAgentText(texts.g_szUserNum, user);
        CopyAgentText(texts.g_szPassword, password);
    }
    // Both keep-alive values are set before register_phone, so they are in place when the
    // registration starts. Only the low byte of keepAlive is used.
    set_keepalive(keepAlive & 0xFF);
    set_keep_alive_interval(interval);
    NetworkSettings net = Settings();
    char name[kAgentTextSize];
    char secret[kAgentTextSize];
    CopyAgentText(name, user);
    CopyAgentText(secret, password);
    int result = register_phone(name, name, secret, 0, net.strDomainIP.c_str(), net.nDomainPort,
                                expire);
    std::fill(std::begin(secret), std::end(secret), '\0');
    return result;
}

// A dial failure reported before the stack is asked: call message (21, code), the error line
// and the same text to the signalling node.
int CCallManager::CallFailed(const char* what, int code) {
    // snprintf cuts the text to 159 characters plus the null, which keeps the strlen below inside
    // the buffer. For "MakeCall GetSipCallee" and code 5 the text is "MakeCall GetSipCallee
    // error,error no: 5."
    char text[160];
    std::snprintf(text, sizeof(text), "%s error,error no: %d.", what, code);
    NotifyCallMsg(21, code, nullptr);
    CAgentLog::Instance().Error("%s\n", text);
    SendMsg2SN(text, static_cast<int>(std::strlen(text)));
    return code;
}

// Waits on the call event: 0 when set, -5 after the time-out (its line at error level).
int CCallManager::WaitForCall(std::chrono::milliseconds timeout, const char* timeoutLine,
                              const char* failedLine) {
    (void)failedLine;  // the event's wait cannot fail here
    // The event is manual-reset and stays set after a wait, so callers Reset it before they ask
    // the stack for anything. Connect and end both set it: a 0 from here says that something
    // happened, and m_nCallResult tells which.
    if (m_hCallEvent.Wait(timeout) == ManualResetEvent::WaitResult::TimedOut) {
        CAgentLog::Instance().Error("%s", timeoutLine);
        return -5;
    }
    return 0;
}

// Refuses a call to oneself (107) or a second call (108), resolves the callee, sets the relay,
// then dials. Failures before the dial go through CallFailed; a stack refusal, a time-out (-5) and
// an early end each have their own return below.
int CCallManager::MakeCall(const char* ani, const char* dnis, int* callId, int timeout) {
    char szAni[kAgentTextSize];
    char szDnis[kAgentTextSize];
    CopyAgentText(szAni, ani);
    CopyAgentText(szDnis, dnis);
    CAgentLog& log = CAgentLog::Instance();
    if (std::strcmp(szAni, szDnis) == 0) {
        log.Info("Forbidden to make call to you self.");
        return 107;
    }
    if (CurrentCallHandle() != 0) return 108;
    {
        CallTexts& texts = AgentCallTexts();
        std::lock_guard<std::mutex> lock(texts.mutex);
        CopyAgentText(texts.g_szCalling, szAni);
        CopyAgentText(texts.g_szCalled, szDnis);
    }
    log.Info("<CCallManager MakeCall> GetSipCallee: [%s]", szDnis);
    std::string contact;
    int result = AgentSeams::Overlay().GetSipCallee(szDnis, &contact);
    if (result != 0) return CallFailed("MakeCall GetSipCallee", result);
    result = GetRelayAndSetToSDK();
    if (result != 0) return CallFailed("MakeCall GetRelayAndSetToSDK", result);

    int mediaMode = 0;
    int newId = 0;
    {
        std::lock_guard<std::mutex> lock(m_state);
        mediaMode = m_nMediaMode;
        newId = ++m_nCallId;  // events of the new call carry its id; unused ids are skipped
    }
    // Reset has to come before make_call: the connect or end event can arrive before the wait
    // starts, and a later Reset would wipe it out and leave the caller waiting for the whole
    // time-out.
    if (timeout != 0) m_hCallEvent.Reset();
    PlayTone(kDialTone, "Fail to PlayDailTone.");
    int handle = make_call(contact.c_str(), mediaMode);
    if (handle < 0) {
        // A timed dial reports a refusal as plain -1 and sends no call message. An untimed one
        // maps the code and sends it as well, so -102 gives 102 both as the result and in message
        // 21.
        int code = timeout != 0 ? -1 : DialRefusalCode(handle);
        if (timeout == 0) NotifyCallMsg(21, code, nullptr);
        {
            std::lock_guard<std::mutex> lock(m_state);
            m_hCall = 0;
        }
        // The dial tone was started before make_call and loops, so a refused dial has to stop it
        // here.
        StopTone();
        return code;
    }
    StoreDialledCall(handle, newId);
    if (timeout != 0) {
        if (WaitForCall(std::chrono::milliseconds(timeout), "MakeCall timeout!",
                        "Fail to wait make call result,return 0x%X!") != 0) {
            // The hang-up is noted before the stack is asked, as in HangupCall, so that it is
            // already on record if the end event arrives while hangup_call is running.
            NoteLocalHangup(handle);
            hangup_call(handle);
            return -5;
        }
        std::lock_guard<std::mutex> lock(m_state);
        // OnCallConnected stores 0 and OnCallDisconnected the end reason, each before setting the
        // event. A call that ends with reason 486 while this waits therefore returns 486 and
        // leaves *callId unwritten.
        if (m_nCallResult != 0) return m_nCallResult;  // the call ended before it connected
    }
    *callId = newId;
    return 0;
}

// Makes `handle` the current call; when its end event came before, that end is reported now.
void CCallManager::StoreDialledCall(int handle, int callId) {
    int reason = 0;
    {
        std::lock_guard<std::mutex> lock(m_state);
        m_hCall = handle;
        // OnDisconnectEvent parks an end it cannot match in m_hEarlyEnd. If make_call returned 7
        // but the end of 7 came first, the slot holds 7: it is emptied and the end reported below,
        // which frees the call and sets the event a timed MakeCall waits on.
        if (m_hEarlyEnd != handle) return;
        m_hEarlyEnd = 0;
        reason = m_nEarlyEndReason;
    }
    // Called after the lock is released, because OnCallDisconnected takes m_state itself and runs
    // the caller's callback.
    OnCallDisconnected(handle, callId, reason);
}

// Claims the answer of the current call (of `expected` when not 0). False when there is
// nothing to claim: already answered (*handle 0 then) or not the expected call (-1).
bool CCallManager::ClaimAnswer(int* handle) {
    // *handle works both ways: it brings in the expected call, 0 meaning whichever is current, and
    // takes out the claimed handle or the reason for refusal.
    int expected = *handle;
    std::lock_guard<std::mutex> lock(m_state);
    if (expected != 0 && m_hCall != expected) {
        *handle = -1;
        return false;
    }
    if (m_bAnswered) {
        *handle = 0;
        return false;
    }
    // Test and set happen under one lock, so when the application and auto answer try at the same
    // moment, only one of them goes on to answer_call.
    m_bAnswered = 1;
    *handle = m_hCall;
    return true;
}

void CCallManager::ReleaseAnswer(int handle) {
    std::lock_guard<std::mutex> lock(m_state);
    // The flag is cleared only while the same call is current; otherwise a late release would
    // reopen the claim on a newer call.
    if (m_hCall == handle) m_bAnswered = 0;
}

int CCallManager::AnswerCall(int timeout) {
    int handle = 0;
    // A call that is already answered counts as success: 0 comes back at once, without a wait even
    // if timeout is set.
    if (!ClaimAnswer(&handle)) return 0;
    if (timeout != 0) m_hCallEvent.Reset();
    int result = answer_call(handle);
    if (result != 0) {
        ReleaseAnswer(handle);
        return result;
    }
    if (timeout == 0) return 0;
    result = WaitForCall(std::chrono::milliseconds(timeout), "AnswerCall timeout!",
                         "Fail to wait answer result,return 0x%X!");
    // After a time-out the claim is kept and the call is not hung up, unlike in a timed MakeCall.
    if (result != 0) return result;
    std::lock_guard<std::mutex> lock(m_state);
    return m_nCallResult;
}

void CCallManager::AutoAnswerCall(int handle) {
    // Zero must be turned away here, since ClaimAnswer would read it as "whichever call is
    // current" and could answer a different call.
    if (handle == 0) return;
    int claimed = handle;
    if (!ClaimAnswer(&claimed)) {
        if (claimed < 0) CAgentLog::Instance().Info("Auto answer: call [%d] is gone.", handle);
        return;
    }
    int result = answer_call(claimed);
    if (result == 0) return;
    // A failed auto answer gives the claim back and then ends the call without waiting for its end
    // event.
    ReleaseAnswer(claimed);
    HangupCall(0);
}

int CCallManager::HangupCall(int timeout) {
    // Relay detection is switched on again before the handle is looked at, so this happens even
    // when there is no call and the method returns 0.
    AgentSeams::Overlay().SetDetectContinue(true);
    CAgentLog::Instance().Info("Relay Manager is going to detect.");
    int handle = CurrentCallHandle();
    if (handle == 0) return 0;
    StopTone();
    NoteLocalHangup(handle);
    if (timeout != 0) m_hCallEvent.Reset();
    int result = hangup_call(handle);
    if (result != 0) return result;
    if (timeout != 0) {
        result = WaitForCall(std::chrono::milliseconds(timeout), "HangupCall timeout!",
                             "Fail to wait hangup result,return 0x%X!");
        if (result != 0) return result;
    }
    std::lock_guard<std::mutex> lock(m_state);
    // During the wait the end event may have freed this call and another may have become current,
    // so m_hCall is cleared only if it still holds the same handle.
    if (m_hCall == handle) m_hCall = 0;
    return 0;
}

int CCallManager::HoldCall(int hold) {
    return OnCurrentCall(-1, [&](int handle) {
        // Only the low byte decides: 1 holds, while 0 and 256 resume.
        return (hold & 0xFF) ? hold_call(handle) : resume_call(handle);
    });
}

int CCallManager::SendDTMF(const char* digits) {
    return OnCurrentCall(-1, [&](int handle) { return send_dtmf(handle, digits); });
}

int CCallManager::StartPlayFile(const char* file) {
    return start_play_file(CurrentCallHandle(), file);
}

int CCallManager::StopPlayFile() { return stop_play_file(CurrentCallHandle()); }

int CCallManager::IsPlayingFile() { return is_playing_file(CurrentCallHandle()); }

void CCallManager::SetToneFile(int which, const char* file) {
    std::lock_guard<std::mutex> lock(m_state);
    // An unknown which falls through to the ring-back file. A tone that is already looping is not
    // restarted here.
    switch (which) {
    case kDialTone: CopyAgentText(m_szDailTone, file); break;
    case kRingTone: CopyAgentText(m_szRingFile, file); break;
    default: CopyAgentText(m_szRingBackFile, file); break;
    }
}

int CCallManager::SetAutoAnswer(bool on, int delay) {
    // Flag and delay change under one lock, so they stay a matching pair. OnIncomingEvent asks for
    // them when a call arrives, so a change does not alter the delay already handed over for an
    // earlier call.
    std::lock_guard<std::mutex> lock(m_state);
    m_bAutoAnswer = on;
    m_nAutoAnswerDelay = delay;
    return 0;
}

// Media, conference and update operations that act on the current call.

int CCallManager::UpdateMedia(int value) {
    return OnCurrentCall(0, [&](int handle) { return update_media(handle, value); });
}

int CCallManager::AcceptUpdate() {
    return OnCurrentCall(0, [](int handle) { return accept_update(handle); });
}

int CCallManager::RejectUpdate() {
    return OnCurrentCall(0, [](int handle) { return reject_update(handle); });
}

}  // namespace morvik
