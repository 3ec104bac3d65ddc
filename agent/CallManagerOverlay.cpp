// Overlay errors, the reconnect and re-authentication threads, and the stack's requests that the
// overlay adapter answers (new STUN server, relays, messages to the signalling node).
#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "agent/CAgentLog.h"
#include "agent/CCallManager.h"
#include "agent/platform/AgentSeams.h"
#include "platform/sipstack/SipStack.h"

namespace morvik {
// Turns error codes from the overlay and the presence service into numbered messages for the
// program and starts background recovery where a code calls for it. The static Report entries look
// up the manager under the export lock and drop the report when there is none. One thread finds
// the signalling server again, another repeats the presence login and then republishes the stored
// state. The remaining methods answer the stack's requests through the overlay adapter.
void CCallManager::ReportVYNError(int code) {
    std::lock_guard<std::recursive_mutex> lock(ExportLock());
    if (CCallManager* manager = Current()) manager->OnVYNError(code);
}

void CCallManager::ReportUCSError(int code) {
    std::lock_guard<std::recursive_mutex> lock(ExportLock());
    if (CCallManager* manager = Current()) manager->OnUCSError(code);
}

void CCallManager::ReportCallMsg(int type, int code, const char* text) {
    std::lock_guard<std::recursive_mutex> lock(ExportLock());
    if (CCallManager* manager = Current()) manager->NotifyCallMsg(type, code, text);
}

void CCallManager::OnVYNError(int code) {
    {
        std::lock_guard<std::mutex> lock(m_state);
        m_nLastVYNError = code;
    }
    const char* name = VYNErrorName(code);
    switch (code) {
    case 16:
        NotifyRegisterDone(1);
        NotifyCallMsg(14, 0, name);
        break;
    case 17:
        NotifyRegisterDone(1);
        NotifyCallMsg(13, 0, name);
        break;
    case 23:
        NotifyRegisterDone(1);
        NotifyCallMsg(15, 0, name);
        break;
    case 35:
        // Cleared before the thread starts, so that Init_UCS looks the service up again through
        // InitPresence; with the flag still set it would go straight to the login.
        m_bUcsFound.store(false);
        StartReAuthThread();
        NotifyCallMsg(17, 0, name);
        StartReconnectThread();
        break;
    case 37: NotifyCallMsg(19, 0, name); break;
    case 38:
        CAgentLog::Instance().Info("VYNC Error, %d ReAuthentication.", code);
        NotifyCallMsg(21, 0, "UCS switched!");
        StartReAuthThread();
        break;
    case 40: NotifyCallMsg(22, 0, "VYN Fatal Error!"); break;
    default: break;
    }
}

void CCallManager::OnUCSError(int code) {
    switch (code) {
    case -1008: NotifyCallMsg(8, 0, "Pub Presence Failure."); break;
    case -1009: NotifyCallMsg(9, 0, "Sub Presence Failure."); break;
    case -1010: NotifyCallMsg(10, 0, "UnSub Presence Failure."); break;
    default: CAgentLog::Instance().Info("Do nothing for UCS Error Code [%d].", code); break;
    }
}

void CCallManager::StartReconnectThread() {
    m_reconnect.Start([this] {
        AgentSeams::Overlay().CleanPubedResource();
        // This keeps trying until it succeeds or shut-down begins, so a non-zero result means the
        // agent is stopping and no message is due.
        int result = GetSignalingServer();
        m_reconnect.Done();
        if (result == 0) NotifyCallMsg(18, 0, "VYNC Reconnected and Register OK.");
    });
}

void CCallManager::StartReAuthThread() {
    m_reAuth.Start([this] {
        if (Init_UCS() >= 0) RepublishPresence();
        m_reAuth.Done();
    });
}

void CCallManager::GetNewStunCb(int* result, char* host, int* port, int* extra) {
    std::string address;
    int count = AgentSeams::Overlay().GetNewStunServer(&address);
    std::string hostText;
    int portValue = 0;
    // Only a positive count comes with an address to parse. Zero and negative results pass through
    // with an empty host and port 0, while an address that does not parse turns the count into -1.
    if (count > 0 && !ParseAddrInfo(address, &hostText, &portValue)) {
        CAgentLog::Instance().Info("ParseAddrInfo error, Address %s", address.c_str());
        count = -1;
    }
    if (host) {
        size_t n = std::min(hostText.size(), static_cast<size_t>(kSipStackStunHostSize) - 1);
        std::memcpy(host, hostText.data(), n);
        host[n] = '\0';
    }
    if (port) *port = portValue;
    if (extra) *extra = 0;
    if (result) *result = count;
}

int CCallManager::SendMsg2SN(const char* data, int length) {
    if (!data || length < 0) return -1;
    return AgentSeams::Overlay().SendToSN(data, length);
}

int CCallManager::GetRelayAndSetToSDK() {
    std::vector<RelayServerEntry> relays;
    // 105 reports a failed fetch only; an empty list adds nothing and returns 0.
    if (AgentSeams::Overlay().GetRelayServers(&relays) < 0) return 105;
    for (const RelayServerEntry& relay : relays)
        sdk_add_relay_server(relay.ip.c_str(), relay.port, 0, relay.isp, relay.domain.c_str());
    return 0;
}

}  // namespace morvik
