// Media, conference and presence bodies of the media exports.
#include <string>

#include "agent/CAgentLog.h"
#include "agent/CCallManager.h"
#include "agent/CallTexts.h"
#include "agent/PresenceTexts.h"
#include "agent/platform/AgentSeams.h"
#include "platform/sipstack/SipStack.h"

namespace morvik {

// Holds the video mode, the current conference call and the last presence state, and passes
// requests on to the SIP stack or, for presence, to the overlay adapter. The mode set by switching
// video on or off is the one a later conference is created with. Conference operations act on the
// handle of the current call, which m_state guards together with the call id. Presence is sent
// only once the presence login has succeeded.
void CCallManager::SetSupportVideo(bool on) {
    {
        std::lock_guard<std::mutex> lock(m_state);
        m_bSupportVideo = on ? 1 : 0;
        m_nMediaMode = on ? 2 : 0;
    }
    set_support_video(on ? 1 : 0);
}

int CCallManager::MediaMode() const {
    std::lock_guard<std::mutex> lock(m_state);
    return m_nMediaMode;
}

// The id check and the read of the handle share one lock, so the handle belongs to callId. An
// outdated id gives -1 and leaves *info untouched.
int CCallManager::GetMediaInfo(int callId, int query, mediaInfo* info) {
    int handle = 0;
    {
        std::lock_guard<std::mutex> lock(m_state);
        if (callId != m_nCallId) return -1;
        handle = m_hCall;
    }
    *info = mediaInfo{};
    info->nQuery = query;
    return get_media_info(handle, info);
}

int CCallManager::CreateConf() {
    if (CurrentCallHandle() != 0) return -1;
    CAgentLog& log = CAgentLog::Instance();
    std::string contact;
    int result = AgentSeams::Overlay().GetSipConfer(&contact);
    if (result < 0) {
        log.Error("CallManager CreateConf GetSipCallee error,error no: %d.\n", result);
        return result;
    }
    log.Info("CCallManager Conference GetConferID: [%s]", contact.c_str());
    {
        std::string own = UserNum();
        CallTexts& texts = AgentCallTexts();
        std::lock_guard<std::mutex> lock(texts.mutex);
        CopyAgentText(texts.g_szCalling, own.c_str());
        // Only the part before '@' is kept, so 8001@host is stored as 8001; without '@', find
        // gives npos and the whole text is taken.
        CopyAgentText(texts.g_szCalled, contact.substr(0, contact.find('@')).c_str());
    }
    int mediaMode = 0;
    int newId = 0;
    {
        std::lock_guard<std::mutex> lock(m_state);
        mediaMode = m_nMediaMode;
        // The new id stays used even if the conference then fails, so ids handed out earlier no
        // longer match in GetMediaInfo.
        newId = ++m_nCallId;
    }
    PlayTone(kDialTone, "Fail to PlayDailTone.");
    int handle = create_conf(contact.c_str(), mediaMode, 0, 0);
    if (handle < 0) {
        StopTone();
        std::lock_guard<std::mutex> lock(m_state);
        m_hCall = 0;
        return -1;
    }
    StoreDialledCall(handle, newId);
    return newId;
}

// Ends the current conference with `operation`: -1 when it refuses, else the call is gone.
template <typename Operation>
static int EndConference(CCallManager& manager, Operation operation, int* hCall,
                         std::mutex& state) {
    int handle = manager.CurrentCallHandle();
    if (operation(handle) != 0) return -1;
    std::lock_guard<std::mutex> lock(state);
    // Another call may have been stored while the stack worked: if handle 5 was closed but 6 is
    // stored by now, 6 stays.
    if (*hCall == handle) *hCall = 0;
    return 0;
}

int CCallManager::CloseConf() {
    return EndConference(*this, [](int handle) { return close_conf(handle); }, &m_hCall, m_state);
}

int CCallManager::LeaveConf() {
    return EndConference(*this, [](int handle) { return leave_conf(handle); }, &m_hCall, m_state);
}

int CCallManager::JoinConf(int first, int second) {
    int handle = join_conf(first, second);
    std::lock_guard<std::mutex> lock(m_state);
    m_hCall = handle > 0 ? handle : 0;  // a refusal (negative) is no call
    return handle > 0 ? 0 : -1;
}

int CCallManager::RejectConf() { return reject_conf(CurrentCallHandle()) != 0 ? -1 : 0; }

int CCallManager::AddConfMember(int first, int second) {
    return call_conf_member(CurrentCallHandle(), first, second);
}

int CCallManager::DelConfMember(int member) {
    return hangup_conf_member(CurrentCallHandle(), member);
}

int CCallManager::SubConf(int value) { return subscribe_conf(CurrentCallHandle(), value); }

int CCallManager::PubPresence(int presence) {
    std::string extraInfo;
    {
        std::lock_guard<std::mutex> lock(m_state);
        if (presence == m_nPresence) return 0;
        // Stored before the login check, so a state set too early returns -1 here but is still
        // sent by RepublishPresence after a re-authentication.
        m_nPresence = presence;
        extraInfo = m_net.strExtInfo4Pre;
    }
    CAgentLog& log = CAgentLog::Instance();
    if (!m_bUcsLoggedIn.load()) {
        log.Info("VYN_PubPresence, UCService Not Ready.");
        return -1;
    }
    std::string text = PresencePublicationText(UserNum(), presence, extraInfo);
    log.Info("Call_manager Pub Presence: %s", text.c_str());
    return AgentSeams::Overlay().SendToUCS(text);
}

int CCallManager::SubPresence() {
    if (!m_bUcsLoggedIn.load()) {
        CAgentLog::Instance().Info("VYN_SubPresence, UCService failure.");
        return -1;
    }
    return AgentSeams::Overlay().SendToUCS(PresenceSubscriptionText(UserNum()));
}

}  // namespace morvik
