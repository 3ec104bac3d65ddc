// The overlay start-up: framework, join, socket glue, signalling server with the two contact
// publications, relay manager, presence login; the relay list export.
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "agent/CAgentLog.h"
#include "agent/CCallManager.h"
#include "agent/CallTexts.h"
#include "agent/PresenceTexts.h"
#include "agent/overlay/CVYNClient.h"
#include "agent/overlay/SipContact.h"
#include "platform/sipstack/SipStack.h"

namespace morvik {
namespace {

// Brings the agent onto the overlay, in steps that reconnecting and logging in again partly reuse.
// A start joins the overlay, installs the socket glue, finds the signalling server, publishes a
// SIP and a vynp contact with the relay addresses the stack reports, and starts the relay manager.
// Init_UCS is the separate presence login and works only after the signalling step has set
// m_bOverlayReady. Waits between attempts go through m_sleeper, so shut-down can cut them short,
// and m_overlayState guards the start-up count, the relay address and the relay list.
constexpr int kJoinAttempts = 8;
constexpr int kSignalWaitLimit = 30;  // the signalling wait doubles while below this
constexpr int kTryJoinFailed = 99;
constexpr int kSocketModeUdp = 1;
constexpr int kLoginPolls = 10;
constexpr int kPublishedExpires = 60;
constexpr int kRelayListRoom = 20;

// The overlay socket handed to the stack's indication builder (process-wide: the overlay calls
// the glue on its own threads).
std::atomic<int> g_nOverlaySocket{-1};

struct JoinArguments {
    std::string bootIp;
    int bootPort = 0;
    std::string user;
    std::string password;
    std::string token;
    bool tokenAuthen = false;
};

JoinArguments ReadJoinArguments(const NetworkSettings& net) {
    JoinArguments args;
    args.bootIp = net.strBootIP;
    // The cast keeps the low 16 bits, so a configured 70000 would become 4464.
    args.bootPort = static_cast<uint16_t>(net.nBootPort);
    args.token = net.strAccessToken;
    args.tokenAuthen = net.nTokenAuthen != 0;
    // The texts are shared by the whole process, so they are copied under their mutex and the join
    // works on its own copy, however long it retries.
    std::lock_guard<std::mutex> lock(AgentCallTexts().mutex);
    args.user = AgentCallTexts().g_szUserNum;
    args.password = AgentCallTexts().g_szPassword;
    return args;
}

// Overwrites the characters in place and keeps the length, so it must come after the last use of
// the text.
void WipeSecret(std::string* text) {
    std::fill(text->begin(), text->end(), '\0');
}

}  // namespace

// Counts a running start-up for as long as the scope lives. With a count instead of a flag,
// overlapping starts work too: WaitStartupsEnded returns only after the last one.
CCallManager::StartupScope::StartupScope(CCallManager& manager) : m_manager(manager) {
    std::lock_guard<std::mutex> lock(m_manager.m_overlayState);
    ++m_manager.m_nStartups;
}

CCallManager::StartupScope::~StartupScope() {
    std::lock_guard<std::mutex> lock(m_manager.m_overlayState);
    // Notifying under the lock keeps the waiter from returning before this thread has finished
    // with the condition variable.
    if (--m_manager.m_nStartups == 0) m_manager.m_startupsEnded.notify_all();
}

void CCallManager::WaitStartupsEnded() {
    std::unique_lock<std::mutex> lock(m_overlayState);
    m_startupsEnded.wait(lock, [this] { return m_nStartups == 0; });
}

void CCallManager::ReportRegisterDone(int state) {
    std::lock_guard<std::recursive_mutex> lock(ExportLock());
    if (CCallManager* manager = Current()) manager->NotifyRegisterDone(state);
}

int CCallManager::VYN_Client_init() {
    NetworkSettings net = Settings();
    CAgentLog& log = CAgentLog::Instance();
    log.Info("VYN_Client_init, Local addr: %s:%d", net.strLocalIP.c_str(), net.nLocalVYNPort);
    int result = CVYNClient::Instance().InitFramework(net.strLocalIP.c_str(), net.nLocalVYNPort,
                                                      net.strLocalIP.c_str(), net.nLocalVYNPort);
    if (result != 0) log.Info("Init VYN Client failure, ret %d.\n", result);
    return result;
}

int CCallManager::VYN_Client_Join() {
    JoinArguments args = ReadJoinArguments(Settings());
    CAgentLog& log = CAgentLog::Instance();
    log.Info("VYN_Client_Join, BootStrap addr: %s:%d, Local userName: %s", args.bootIp.c_str(),
             args.bootPort, args.user.c_str());
    int result = -1;
    int wait = 1;
    // Makes up to eight attempts and doubles the wait before each pause: 2, 4, 8 and so on up to
    // 128 seconds, 254 seconds in all. The eighth failure leaves at once with its error code,
    // without a message or another wait.
    for (int attempt = 1; attempt <= kJoinAttempts; ++attempt) {
        result = CVYNClient::Instance().Join(args.bootIp, args.bootPort, args.user, args.password,
                                             args.token, args.tokenAuthen);
        if (result == 0 || attempt == kJoinAttempts) break;
        wait *= 2;
        char text[kAgentTextSize];
        std::snprintf(text, sizeof(text), "Join VYN Failure, error code: %d", result);
        NotifyCallMsg(20, 0, text);
        log.Info("Join failure, try again after %d second.", wait);
        if (!m_sleeper.SleepFor(std::chrono::seconds(wait))) {
            result = -1;  // shutting down
            break;
        }
    }
    WipeSecret(&args.password);
    if (result != 0) log.Info("VYN_Client_Join failure, return %d.", result);
    return result;
}

// Makes a single attempt, without retry or message. StartSequence turns any failure into
// kTryJoinFailed, so the error code does not reach its caller.
int CCallManager::VYN_Client_Tyr_Join() {
    JoinArguments args = ReadJoinArguments(Settings());
    CAgentLog::Instance().Info("VYN_Client_Tyr_Join, BootStrap addr: %s:%d, Local userName: %s",
                               args.bootIp.c_str(), args.bootPort, args.user.c_str());
    int result = CVYNClient::Instance().TryJoin(args.bootIp, args.bootPort, args.user,
                                                args.password, args.token, args.tokenAuthen);
    WipeSecret(&args.password);
    return result;
}

int CCallManager::VYNC_Start() {
    return StartSequence(false);
}

int CCallManager::VYNC_Try_Start() {
    return StartSequence(true);
}

// The order matters: the glue supplies the socket that the vynp publication hands to the stack,
// and that publication happens inside GetSignalingServer. A failing step ends the sequence with
// its own result, except that a failed try gives 99.
int CCallManager::StartSequence(bool tryJoin) {
    if (tryJoin) {
        if (VYN_Client_Tyr_Join() != 0) return kTryJoinFailed;
    } else if (int joined = VYN_Client_Join(); joined != 0) {
        return joined;
    }
    if (m_sleeper.Stopped()) return -1;
    if (int glue = SetSocketCallback(); glue != 0) return glue;
    if (GetSignalingServer() != 0) return -1;  // only a stop ends it without success
    return StartRelayManager();
}

int CCallManager::VYNCParseDataCb(char* data, int* length, struct sockaddr_in* from,
                                  int* fromLength, int socket) {
    return zrVYN_parse_VYNC_data(data, length, from, fromLength, socket);
}

void CCallManager::VYNCCreateIndicationCb(char* out, const char* data, int* length) {
    // Unlike the parsing callback, this one gets no socket argument, so it uses the descriptor
    // that SetSocketCallback stored.
    zrVYN_create_VYNC_indication_data(g_nOverlaySocket.load(), out, data, length);
}

int CCallManager::SetSocketCallback() {
    std::lock_guard<std::mutex> lock(m_overlayState);  // the glue is installed once
    // A second start that waited for the lock finds the flag set and leaves the glue alone. After
    // a failure the flag stays clear, so the next start tries again.
    if (m_bSocketCbSet.load()) return 0;
    int socket = -1;
    if (CVYNClient::Instance().SetSocketCallback(kSocketModeUdp, &CCallManager::VYNCParseDataCb,
                                                 &CCallManager::VYNCCreateIndicationCb,
                                                 &socket) != 0) {
        CAgentLog::Instance().Info("Set VYNC CallBack and Get socket fd Error!\n");
        return -1;
    }
    g_nOverlaySocket.store(socket);
    m_bSocketCbSet.store(true);
    return 0;
}

// Repeats the whole GetSignalRelay chain until it succeeds or the sleeper is stopped. The pauses
// are 2, 4, 8, 16 and 32 seconds and then stay at 32, since 16 is still below the limit of 30 and
// 32 is not.
int CCallManager::GetSignalingServer() {
    int wait = 1;
    for (;;) {
        if (m_sleeper.Stopped()) return -1;
        if (GetSignalRelay() == 0) break;
        if (wait < kSignalWaitLimit) wait *= 2;
        NotifyCallMsg(20, 0, "Get Signaling server failure.");
        CAgentLog::Instance().Info("Get Signaling server failure, try again after %d second.",
                                   wait);
        if (!m_sleeper.SleepFor(std::chrono::seconds(wait))) return -1;  // shutting down
    }
    m_bOverlayReady.store(true);
    return 0;
}

// Each step needs the one before: get a signalling address from the overlay, give it to the stack,
// publish the SIP contact, publish the vynp contact. The first failure ends the round and the next
// round starts from the top, so a SIP contact that was already published is published again.
int CCallManager::GetSignalRelay() {
    CAgentLog& log = CAgentLog::Instance();
    std::string address;
    int port = 0;
    if (int found = CVYNClient::Instance().GetSignalStun(&address, &port, m_sleeper); found != 0) {
        log.Info("Get SignalRelay failure.\n");
        return found;
    }
    int nat = sdk_set_stun_and_get_nat_type(address.c_str(), port, 0);
    log.Info("Set Signal Relay Srv Address: [%s:%d], NAT type return %d.", address.c_str(), port,
             nat);
    if (nat < 0) {
        log.Info("Set server addr and get NAT type return Error, return %d!\n", nat);
        return nat;
    }
    if (int sip = VYN_SIP_Contacter_Pub(address, static_cast<uint16_t>(port)); sip < 0) return sip;
    return VYN_Client_VYN_Contacter_Pub();
}

int CCallManager::VYN_SIP_Contacter_Pub(const std::string& serverIp, int serverPort) {
    CAgentLog& log = CAgentLog::Instance();
    char relayIp[kSipStackRelayAddrSize] = {};
    int relayPort = 0;
    int result = zrVYN_get_sip_relay_addr(serverIp.c_str(), serverPort, relayIp, &relayPort);
    relayIp[sizeof(relayIp) - 1] = '\0';
    if (result < 0) {
        log.Info("Get Signal relay Error, return %d.", result);
        NotifyCallMsg(21, 501, "GetSipRelayError!");
        return result;
    }
    std::string user = UserNum();
    std::string contact = user + "@" + relayIp + ":" + std::to_string(relayPort);
    return PublishContact(true, user, "sip", contact);
}

// Builds two records that differ only in their expiry, 60 for the publication and 0 for the
// withdrawal. The client keeps the withdrawal under the same key, so it is at hand when the
// contact has to be taken back.
int CCallManager::PublishContact(bool sipContact, const std::string& key, const char* type,
                                 const std::string& contact) {
    NetworkSettings net = Settings();
    std::string value =
        ContactRecord(key, type, kPublishedExpires, net.strLocalIP, net.nLocalVYNPort, contact);
    std::string withdrawal =
        ContactRecord(key, type, 0, net.strLocalIP, net.nLocalVYNPort, contact);
    CAgentLog& log = CAgentLog::Instance();
    log.Info("VYNC %s Contact: %s", type, contact.c_str());
    log.Info("VYNC %s Contact value: %s", type, value.c_str());
    if (m_sleeper.Stopped()) return -1;  // nothing is published once shut-down began
    CVYNClient& client = CVYNClient::Instance();
    client.SetValue(sipContact, key, value);
    client.AddPubedResource(key, withdrawal);
    return 0;
}

int CCallManager::VYN_Client_VYN_Contacter_Pub() {
    CAgentLog& log = CAgentLog::Instance();
    std::string user = UserNum();
    // The prefix keeps this entry apart from the SIP contact, whose key is the bare user number.
    std::string key = "vynp:" + user;
    char relayIp[kSipStackRelayAddrSize] = {};
    int relayPort = 0;
    int result =
        zrVYN_Add_VYNC_keep_alive_and_GetRelayAddr(g_nOverlaySocket.load(), relayIp, &relayPort);
    relayIp[sizeof(relayIp) - 1] = '\0';
    log.Info("VYNC keep alive and relay addr, Ret: %d, Addr: [%s:%d]", result, relayIp, relayPort);
    // Any non-zero result is a failure here, while the SIP relay lookup rejects only negative
    // ones.
    if (result != 0) {
        NotifyCallMsg(21, 502, "GetVYNPRelayError!");
        log.Info("Get VYNC Candidates Error!\n");
        return -1;
    }
    {
        std::lock_guard<std::mutex> lock(m_overlayState);
        m_strVynpRelayIP = relayIp;
        m_nVynpRelayPort = relayPort;
    }
    std::string contact = std::string(relayIp) + ":" + std::to_string(relayPort);
    return PublishContact(false, key, "vynp", contact);
}

int CCallManager::StartRelayManager() {
    CAgentLog& log = CAgentLog::Instance();
    CVYNClient& client = CVYNClient::Instance();
    if (!client.InitRelayManager()) {
        log.Error("Init RelayManager failed.");
        return -1;
    }
    log.Info("Init RelayManager success.");
    if (!client.StartRelayManager()) {
        log.Info("Start RelayManager failed.");
        return -1;
    }
    log.Info("Start RelayManager success.");
    return 0;
}

// Finds the presence service, then logs in by token or by password, and returns 0 once logged in.
// PubPresence, SubPresence and RepublishPresence send nothing until m_bUcsLoggedIn is set here.
int CCallManager::Init_UCS() {
    CAgentLog& log = CAgentLog::Instance();
    if (!m_bOverlayReady.load()) {
        log.Info("Init_UCS, VYNC not ready.");
        return -1;
    }
    CVYNClient& client = CVYNClient::Instance();
    // A service found earlier is not looked up again; OnVYNError clears the flag for code 35 to
    // force a new lookup.
    if (!m_bUcsFound.load()) {
        int found = client.InitPresence();
        if (found != 0) {
            m_bUcsFound.store(false);
            log.Info("Get UCS failure, UCService not found, return %d.\n", found);
            NotifyCallMsg(7, 0, "UCService Not Found.");
            return found;
        }
        m_bUcsFound.store(true);
    }
    NetworkSettings net = Settings();
    std::string user = UserNum();
    if (net.nTokenAuthen != 0) {
        // With a token there is no answer to wait for: the token itself is stored as the answer,
        // and the login counts as done once the text has been handed over.
        client.SetUcsAnswer(net.strAccessToken);
        std::string text = TokenLoginText(user, net.strExtInfo4Pre);
        log.Info("Call_manager Send UCS8 to UCS: %s", text.c_str());
        client.SendLoginToUCS(text);
        client.StartPresenceKeepAlive(net.strAccessToken);
        m_bUcsLoggedIn.store(true);
        return 0;
    }
    std::string password;
    {
        std::lock_guard<std::mutex> lock(AgentCallTexts().mutex);
        password = AgentCallTexts().g_szPassword;
    }
    int result = AgentVYNAuthencation(user, password);
    WipeSecret(&password);
    if (result == 0) {
        m_bUcsLoggedIn.store(true);
        return 0;
    }
    m_bUcsLoggedIn.store(false);
    // -1 covers an empty user or password as well as an empty answer; -2 covers the time-out and
    // also a wait cut short by shut-down.
    if (result == -1) {
        log.Info("UCService authentication Error.\n");
        NotifyCallMsg(11, 0, "Authentication Failure.");
    } else if (result == -2) {
        log.Info("UCService authentication TimeOut.\n");
        NotifyCallMsg(12, 0, "Authentication TimeOut.");
    }
    return result;
}

int CCallManager::AgentVYNAuthencation(const std::string& user, const std::string& password) {
    CAgentLog& log = CAgentLog::Instance();
    if (user.empty() || password.empty()) {
        log.Info("AgentVYNAuthencation NULL error.");
        return -1;
    }
    CVYNClient& client = CVYNClient::Instance();
    client.MakeDigest(user, password);
    std::string text = DigestLoginText(user, client.Digest());
    // A new login waits for a new answer; the stored answer still goes with the text.
    client.ForgetUcsAnswered();
    // The answered flag was cleared before this send, so an answer that arrives while it is still
    // running is not lost.
    if (client.SendLoginToUCS(text) != 0)
        log.Info("Send MSG to UCService 4 authentication Error.\n");
    WipeSecret(&text);
    // Looks about once a second: ten pauses and eleven checks, the last after some ten seconds,
    // and then gives up with -2.
    for (int polls = 0; !client.UcsAnswered(); ++polls) {
        if (polls == kLoginPolls || !m_sleeper.SleepFor(std::chrono::seconds(1))) return -2;
    }
    return client.UcsAnswer().empty() ? -1 : 0;
}

// Sends the state that PubPresence stored last, even one stored while the login was missing.
// PubPresence cannot do this itself, because it returns early when the state has not changed.
void CCallManager::RepublishPresence() {
    int presence = 0;
    std::string extraInfo;
    {
        std::lock_guard<std::mutex> lock(m_state);
        presence = m_nPresence;
        extraInfo = m_net.strExtInfo4Pre;
    }
    if (!m_bUcsLoggedIn.load()) return;
    std::string text = PresencePublicationText(UserNum(), presence, extraInfo);
    CAgentLog::Instance().Info("Call_manager Pub Presence after reAuthentication: %s",
                               text.c_str());
    AgentSeams::Overlay().SendToUCS(text);
}

// Replaces the stored list on every call, even after a failed fetch. The returned count is capped:
// with 25 relays stored it is 20.
int CCallManager::Get_MediaRelayServer_List() {
    std::vector<iRelayServer> relays;
    bool fetched = CVYNClient::Instance().GetRelayServerList(&relays);
    std::lock_guard<std::mutex> lock(m_overlayState);
    m_relayServers = relays;
    if (!fetched || m_relayServers.empty()) {
        CAgentLog::Instance().Error("Get_MediaRelayServer_List ERROR.");
        return -1;
    }
    return static_cast<int>(std::min<size_t>(m_relayServers.size(), kRelayListRoom));
}

// *count is the room in `out` on entry and the number of entries written on success; when 0 is
// returned it is unchanged. With 8 relays and room for 5, n is 5 and the entries carry nIndex 1 to
// 5.
unsigned char CCallManager::Get_MediaRelayServer(RelayServerInfo* out, int* count) {
    int size = Get_MediaRelayServer_List();
    if (size < 1) {
        CAgentLog::Instance().Error("Get_MediaRelayServer ERROR, Size %d.", size);
        return 0;
    }
    int n = std::min(size, *count);
    if (n < 1) return 0;
    std::lock_guard<std::mutex> lock(m_overlayState);
    for (int i = 0; i < n; ++i) {
        const iRelayServer& relay = m_relayServers[static_cast<size_t>(i)];
        RelayServerInfo& info = out[i];
        info.nIndex = i + 1;
        info.dDelay = relay.dDelay;
        info.dLossRate = relay.dLossRate;
        info.dJitter = relay.dJitter;
        info.dLateRate = relay.dLateRate;
        info.nPort = relay.nVYNPort;
        std::memset(info.szIP, 0, sizeof(info.szIP));
        std::memcpy(info.szIP, relay.szIP, strnlen(relay.szIP, sizeof(info.szIP) - 1));
    }
    *count = n;
    return 1;
}

}  // namespace morvik
