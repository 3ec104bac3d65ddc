/*
 * Connects the agent to the overlay library: it joins the overlay, looks up signalling servers,
 * sends presence and short messages, and picks media relays. A join or SetNode stores the node,
 * and look-ups and sends fail or do nothing until one is there. Look-up answers arrive separately:
 * OnLookupAnswer fills the server list and raises the flag that GetSignalStun polls. Shared state
 * sits behind one mutex, which is released before calls into the library, because a callback on
 * the same thread that needs it would deadlock.
 */
#include "agent/overlay/CVYNClient.h"

#include <algorithm>
#include <cstring>

#include "agent/CAgentLog.h"
#include "agent/CCallManager.h"
#include "agent/PresenceTexts.h"
#include "agent/overlay/Md5Digest.h"
#include "agent/overlay/VYNValues.h"

namespace morvik {
namespace {

// Capacity of the array handed to the library, and so the upper limit of one relay fetch.
constexpr int kRelayRoom = 20;
constexpr int kRelaysPerCall = 2;
constexpr int kSignalPolls = 46;
constexpr std::chrono::milliseconds kSignalPoll{200};
constexpr int kShortMessageId = 1000;
constexpr int kPresenceTimeoutMs = 12000;
constexpr int kHeartbeatSeconds = 10;
constexpr const char* kSignalKey = "SignalTraverser";
constexpr const char* kPresenceKey = "UCService";

VYNFramework::LogConf MakeLogConf(int level, const char* name) {
    VYNFramework::LogConf conf;
    conf.flags = VYNFramework::LOG_TO_FILES;
    conf.level = level;
    std::strncpy(conf.dir, "./sdklog/", sizeof(conf.dir) - 1);
    conf.max_files = 1;
    conf.max_size_kb = 10240;
    std::strncpy(conf.name, name, sizeof(conf.name) - 1);
    return conf;
}

// Values other than 0 and 1 share the last name, including the 2 that FetchRelays fills in
// beforehand.
const char* OperatorName(int isp) {
    switch (isp) {
    case 0: return "eLIANTONG";
    case 1: return "eDIANXIN";
    default: return "eBGP";
    }
}

}  // namespace

// The object is never deleted, so no destructor runs at process exit and the reference stays valid
// for threads still running then.
CVYNClient& CVYNClient::Instance() {
    static CVYNClient* client = new CVYNClient();
    return *client;
}

void CVYNClient::ResetForTest() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The node is only forgotten here; leaving the overlay is a separate call to Leave.
    pNode = nullptr;
    m_strBootIP.clear();
    m_nBootPort = 0;
    m_bTokenAuthen = false;
    m_strToken.clear();
    m_strDigest.clear();
    m_strUcsAnswer.clear();
    m_bUcsAnswered.store(false);
    m_bUcsLoginPending.store(false);
    m_pubedResources.clear();
    m_signalServers.clear();
    m_calleeContacts.clear();
    m_bSignalFound.store(false);
    m_bCalleeDone.store(true);
    m_strLookupNumber.clear();
    m_calleeTrans.Stop();
    m_sipContactTrans.Stop();
    m_mediaRelaySrv.clear();
    m_exceptRelays.clear();
    m_bSendToSN.store(true);
}

// Both ports are narrowed to 16 bits, so they must lie within 0 to 65535; 65536 would arrive as 0.
int CVYNClient::InitFramework(const char* ip, int port, const char* secondIp, int secondPort) {
    VYNFramework::LogConf conf = MakeLogConf(9, "VYN");
    return VYNImports().initVYNFramework(ip, static_cast<uint16_t>(port), secondIp,
                                         static_cast<uint16_t>(secondPort), &conf);
}

int CVYNClient::Join(const std::string& bootIp, int bootPort, const std::string& user,
                     const std::string& password, const std::string& token, bool tokenAuthen) {
    return JoinWith(false, bootIp, bootPort, user, password, token, tokenAuthen);
}

int CVYNClient::TryJoin(const std::string& bootIp, int bootPort, const std::string& user,
                        const std::string& password, const std::string& token,
                        bool tokenAuthen) {
    return JoinWith(true, bootIp, bootPort, user, password, token, tokenAuthen);
}

// Shared body of Join and TryJoin. The result is the library's own code, except for -1 when digest
// login has no digest to offer.
int CVYNClient::JoinWith(bool tryJoin, const std::string& bootIp, int bootPort,
                         const std::string& user, const std::string& password,
                         const std::string& token, bool tokenAuthen) {
    CAgentLog& log = CAgentLog::Instance();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_strBootIP = bootIp;
        m_nBootPort = static_cast<uint16_t>(bootPort);
        m_strToken = token;
        m_bTokenAuthen = tokenAuthen;
    }
    std::string authen;
    if (tokenAuthen) {
        log.Info("Token Authen.");
        authen = token;
    } else {
        log.Info("MD5 Authen.");
        MakeDigest(user, password);
        std::lock_guard<std::mutex> lock(m_mutex);
        authen = m_strDigest;
    }
    // Only a missing digest stops the join here; an empty token is passed on and the library
    // decides.
    if (authen.empty() && !tokenAuthen) {
        log.Info("VYNC Join, MD5 is Not ready.");
        return -1;
    }
    VYNFramework::PeerAddress bootstrap;
    std::strncpy(bootstrap.address.udp_ip, bootIp.c_str(), sizeof(bootstrap.address.udp_ip) - 1);
    bootstrap.address.udp_port = static_cast<uint16_t>(bootPort);
    char userField[kVYNKeySize];
    CopyVYNKey(userField, user);
    VYNFramework::IDHTNode* node = nullptr;
    int length = static_cast<int>(authen.size());
    int result = 0;
    if (tryJoin) {
        VYNFramework::LogonInfo logon{};
        int logonCount = 1;  // room for the one record passed
        // strnlen keeps the length within the field even if the key fills it without a terminator.
        result = VYNImports().tryJoinVYN(userField, static_cast<int>(strnlen(userField, kVYNKeySize)),
                                         authen.c_str(), length, &bootstrap, 1, 0, &m_app, &node,
                                         &logon, &logonCount);
    } else {
        result = VYNImports().joinVYN(authen.c_str(), length, 0, &bootstrap, 1, 0, &m_app,
                                      userField, &node);
    }
    // Only this local copy is wiped. m_strDigest stays, because Digest() hands it out after the
    // join.
    std::fill(authen.begin(), authen.end(), '\0');
    // The node is stored whenever the library returns one, whatever the result code. Without one,
    // pNode keeps its earlier value, such as a node given to SetNode.
    if (node) {
        std::lock_guard<std::mutex> lock(m_mutex);
        pNode = node;
    }
    log.Info("VYNC Join response %d", result);
    return result;
}

void CVYNClient::Leave() { VYNImports().leaveVYN(); }

int CVYNClient::SetSocketCallback(int mode, SocketParseCallback parse,
                                  SocketIndicationCallback indication, int* socket) {
    return VYNImports().setVYNSocketCallback(mode, parse, indication, socket);
}

// Replaces the node in either case and returns true if there was none before. Test and assignment
// share one lock, so of two threads setting a first node only one gets true.
bool CVYNClient::SetNode(VYNFramework::IDHTNode* node) {
    std::lock_guard<std::mutex> lock(m_mutex);
    bool first = pNode == nullptr;
    pNode = node;
    return first;
}

VYNFramework::IDHTNode* CVYNClient::Node() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return pNode;
}

// Starts a look-up and returns without waiting for the answer. The result is 0 even when there is
// no node and nothing was asked, so a caller notices that only by the answer staying away.
int CVYNClient::GetValue(const std::string& key) {
    // Old servers must go before the request is sent: cleared later, a quick answer could be
    // erased, and left in place, they would end GetSignalStun's wait at once.
    if (key == kSignalKey) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bSignalFound.store(false);
        m_signalServers.clear();
    }
    std::string condition = LookupCondition(key);
    char keyField[kVYNKeySize];
    CopyVYNKey(keyField, key);
    CAgentLog& log = CAgentLog::Instance();
    log.Info("VYNC Before GetValue: %s", condition.c_str());
    if (VYNFramework::IDHTNode* node = Node()) {
        unsigned transactionId = 0;
        node->GetValue(keyField, &m_getValueCb, &transactionId, condition.c_str(),
                       static_cast<int>(condition.size()));
    }
    log.Info("VYNC After GetValue");
    return 0;
}

// Takes one answer to a look-up. The key and status arguments only shape the log line; what is
// stored depends on the key parsed out of the value itself, and answers for keys other than
// kSignalKey are dropped after logging.
void CVYNClient::OnLookupAnswer(const char* key, const char* value, int length, int status) {
    CAgentLog& log = CAgentLog::Instance();
    // Key and value are copied by bounded length, so neither needs a terminator, and null gives an
    // empty text.
    std::string keyText = key ? std::string(key, strnlen(key, kVYNKeySize)) : std::string();
    std::string valueText =
        value && length > 0 ? std::string(value, static_cast<size_t>(length)) : std::string();
    if (status == 1)
        log.Info("GetValue[key=%s] Finished, response [%s]", keyText.c_str(), valueText.c_str());
    else
        log.Info("GetValue[key=%s] response [%s]", keyText.c_str(), valueText.c_str());
    if (valueText.size() < 2) return;
    std::string parsedKey;
    std::vector<std::string> values;
    if (ParseRespValueOfVynGet(valueText.data(), valueText.size(), &parsedKey, &values) != 0)
        return;
    if (parsedKey != kSignalKey) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const std::string& found : values) {
        AddUniqueValue(&m_signalServers, found);
        // Raised after the add and under the same lock, so a thread that sees the flag and then
        // locks finds the server in the list. An answer without values leaves the flag down and
        // the wait goes on.
        m_bSignalFound.store(true);
    }
}

std::vector<std::string> CVYNClient::SignalServers() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_signalServers;
}

// Asks for the signalling servers and blocks until one is known, the polls run out or the sleeper
// is stopped. Returns 0 with a usable address, else -1. If no server was found the outputs are
// untouched, but an unusable one is still written to them, so check the result before using them.
int CVYNClient::GetSignalStun(std::string* address, int* port, Sleeper& waits) {
    CAgentLog& log = CAgentLog::Instance();
    log.Info("VYN_Client_Get SignalSTUN.");
    GetValue(kSignalKey);
    int polls = 0;
    while (!m_bSignalFound.load()) {
        if (polls == kSignalPolls) {
            log.Info("VYN_Client_Get SignalSTUN, TimeOut.\n");
            break;
        }
        // A false return means the wait was interrupted; the list is still read below, so a server
        // that came in meanwhile is used.
        if (!waits.SleepFor(kSignalPoll)) break;
        ++polls;
    }
    std::string first;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The first server stored wins; SignalServers() gives the whole list.
        if (!m_signalServers.empty()) first = m_signalServers.front();
    }
    if (first.empty()) {
        log.Info("VYN_Client_Get SignalSTUN, SignalSTUN server Error.\n");
        return -1;
    }
    log.Info("VYN_Client_Get SignalSTUN, before Parse SignalSTUN Server Addr %s", first.c_str());
    std::string host;
    // Starting from 0 makes the final check fail if the parser sets no port.
    int hostPort = 0;
    ParseServerAddr(first, &host, &hostPort);
    log.Info("VYN_Client_Get SignalSTUN, Parse SignalSTUN Server Addr: [%s:%d]", host.c_str(),
             hostPort);
    *address = host;
    *port = hostPort;
    // A port of 0, an empty host and the wildcard address all count as no server.
    return hostPort != 0 && host != "0.0.0.0" && !host.empty() ? 0 : -1;
}

int CVYNClient::InitPresence() {
    int result = VYNImports().initPresence(kPresenceKey, kPresenceTimeoutMs);
    CAgentLog::Instance().Info("VYNC initPresence, return %d", result);
    return result;
}

// Sends the text with the stored login answer appended; until SetUcsAnswer has stored one, the
// text goes out alone. Returns -1 without a node, else the result of SendMsg.
int CVYNClient::SendToUCS(const std::string& text) {
    std::string message;
    VYNFramework::IDHTNode* node = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Answer and node are taken under one lock, so they belong to the same moment.
        message = text + m_strUcsAnswer;
        node = pNode;
    }
    if (!node) return -1;
    char keyField[kVYNKeySize];
    CopyVYNKey(keyField, kPresenceKey);
    int messageId = 0;
    unsigned transactionId = 0;
    int result = node->SendMsg(keyField, &messageId, message.c_str(),
                               static_cast<int>(message.size()), &m_sendMsgCb, false,
                               &transactionId);
    std::fill(message.begin(), message.end(), '\0');
    return result;
}

int CVYNClient::SendLoginToUCS(const std::string& text) {
    // Set before sending, since the reply may arrive before SendToUCS returns.
    m_bUcsLoginPending.store(true);
    return SendToUCS(text);
}

// Gives the library a finished heartbeat with the answer already built in. A later SetUcsAnswer
// does not change it, so a new answer needs another call here.
int CVYNClient::StartPresenceKeepAlive(const std::string& answer) {
    std::string text = PresenceHeartbeatText(CCallManager::UserNum());
    // Logs the text before the answer is joined to it, which keeps the answer out of the log.
    CAgentLog::Instance().Info("VYNC presence heartbeat: %s", text.c_str());
    std::string heartbeat = text + answer;
    VYNImports().setPresenceHeartbeat(heartbeat.c_str(), kHeartbeatSeconds);
    std::fill(heartbeat.begin(), heartbeat.end(), '\0');
    return 0;
}

std::string CVYNClient::Digest() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_strDigest;
}

int CVYNClient::SetUcsAnswer(const std::string& answer) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_strUcsAnswer = answer;
    }
    // Raised after the answer is stored, so a thread that sees the flag reads the new answer. An
    // empty answer raises it too.
    m_bUcsAnswered.store(true);
    return 0;
}

std::string CVYNClient::UcsAnswer() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_strUcsAnswer;
}

// Returns 0 even if the digest comes out empty; HasDigest or the check in JoinWith shows that.
int CVYNClient::MakeDigest(const std::string& user, const std::string& password) {
    std::string digest = LoginDigest(user, password);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_strDigest = digest;
    return 0;
}

bool CVYNClient::HasDigest() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // An MD5 digest has 16 bytes, which are 32 characters in hexadecimal.
    return m_strDigest.size() == 32;
}

bool CVYNClient::InitRelayManager() {
    std::string user = CCallManager::UserNum();
    std::string localIp;
    // Without a current call manager the local address stays empty.
    if (CCallManager* manager = CCallManager::Current()) localIp = manager->Settings().strLocalIP;
    VYNFramework::LogConf conf = MakeLogConf(99, "Iperf");
    return VYNImports().InitRelayManager(user.c_str(), "BJ", 500, 2, 20, 5, 9999, localIp.c_str(),
                                         60, 40, 0, 0, 2, true, &conf);
}

bool CVYNClient::StartRelayManager() { return VYNImports().StartRelayManager(); }

void CVYNClient::SetDetectContinue(bool on) { VYNImports().SetDetectContinue(on); }

// Common fetch behind the relay methods. On success `out` holds 1 to kRelayRoom records; on
// failure it is empty, with failLine logged when the library refuses and noneLine when it offers
// nothing.
bool CVYNClient::FetchRelays(const std::vector<std::string>& except,
                             std::vector<iRelayServer>* out, const char* failLine,
                             const char* noneLine) {
    std::vector<const char*> names;
    // These pointers borrow from `except`, which must stay unchanged until the library call
    // returns.
    for (const std::string& name : except) names.push_back(name.c_str());
    // data() of an empty vector may be null, so an empty list is passed as the address of one null
    // entry with a count of 0.
    const char* none = nullptr;
    out->assign(kRelayRoom, iRelayServer{});
    for (iRelayServer& record : *out) record.nISP = 2;
    int count = 0;
    bool ok = VYNImports().GetRelayServer(names.empty() ? &none : names.data(),
                                          static_cast<int>(names.size()), out->data(), kRelayRoom,
                                          &count);
    CAgentLog& log = CAgentLog::Instance();
    if (!ok) {
        log.Info("%s", failLine);
        out->clear();
        return false;
    }
    if (count <= 0) {
        log.Info("%s", noneLine);
        out->clear();
        return false;
    }
    // The reported count is capped at the array size: 25 keeps 20 records, while 3 drops the 17
    // unused ones.
    out->resize(static_cast<size_t>(std::min(count, kRelayRoom)));
    for (iRelayServer& record : *out) {  // texts from the library end within their fields
        record.szIP[sizeof(record.szIP) - 1] = '\0';
        record.szDomain[sizeof(record.szDomain) - 1] = '\0';
    }
    return true;
}

// Starts a fresh choice of relays: forgets the previous ones, remembers the whole offer and
// appends the first ones to `relays`, which is not cleared. Returns how many were appended, or -1.
int CVYNClient::GetRelayServers(std::vector<RelayServerEntry>* relays) {
    ClearRelayServers();
    std::vector<iRelayServer> offered;
    if (!FetchRelays({}, &offered, "GetRelayServer Failed!", "Get RelayServer Failed!"))
        return -1;
    CAgentLog& log = CAgentLog::Instance();
    log.Info("Get RelayServer num %d, we need %d", static_cast<int>(offered.size()),
             kRelaysPerCall);
    // An offer of five gives 2, an offer of one gives 1.
    int taken = std::min(static_cast<int>(offered.size()), kRelaysPerCall);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mediaRelaySrv = offered;
    for (int i = 0; i < taken; ++i) {
        const iRelayServer& relay = offered[static_cast<size_t>(i)];
        // Relays in use are listed by address so that GetNewStunServer asks for others.
        m_exceptRelays.push_back(relay.szIP);
        log.Info("GetRelayServer mediaRelaySrv[%d] = %s:%d  %s %s", i, relay.szIP, relay.nVYNPort,
                 OperatorName(relay.nISP), relay.szDomain);
        relays->push_back(RelayServerEntry{relay.szIP, relay.nVYNPort, relay.nISP, relay.szDomain});
    }
    return taken;
}

// Appends the current offer without touching m_mediaRelaySrv or m_exceptRelays, so a listing does
// not disturb the relays already chosen. On failure `relays` is unchanged.
bool CVYNClient::GetRelayServerList(std::vector<iRelayServer>* relays) {
    std::vector<iRelayServer> offered;
    if (!FetchRelays({}, &offered, "GetRelayServer Failed!", "Get RelayServer Failed!"))
        return false;
    relays->insert(relays->end(), offered.begin(), offered.end());
    return true;
}

void CVYNClient::ClearRelayServers() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mediaRelaySrv.clear();
    m_exceptRelays.clear();
}

// Finds a replacement relay and writes it as "ip:port". Each pick joins the exceptions, so
// repeated calls ask for a further relay until ClearRelayServers empties the list.
int CVYNClient::GetNewStunServer(std::string* address) {
    std::vector<std::string> except;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        except = m_exceptRelays;
    }
    std::vector<iRelayServer> offered;
    if (!FetchRelays(except, &offered, "GetNewStunServer Failed!", "GetNewStunServer Failed!"))
        return -1;
    const iRelayServer& first = offered.front();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_exceptRelays.push_back(first.szIP);
    }
    *address = std::string(first.szIP) + ":" + std::to_string(first.nVYNPort);
    CAgentLog::Instance().Info("GetNewStunServer StunServer = %s", address->c_str());
    // This is the size of the offer, not the number taken: three offered relays return 3 although
    // one was picked.
    return static_cast<int>(offered.size());
}

int CVYNClient::SendToSN(const char* data, int length) {
    // Tested before the node, so switched-off sending reports 0 even when no node exists.
    if (!m_bSendToSN.load()) return 0;
    VYNFramework::IDHTNode* node = Node();
    if (!node) return -1;
    unsigned transactionId = 0;
    return node->CommonRequest(1, data, length, &m_commonCb, &transactionId);
}

// The number must not be null, as it is joined into the key: "1001" becomes "vynp:1001". Unlike
// SendToUCS, this sends the text without the login answer.
int CVYNClient::SendShortMsg(const char* number, const char* text, int length) {
    VYNFramework::IDHTNode* node = Node();
    if (!node) return -1;
    char keyField[kVYNKeySize];
    CopyVYNKey(keyField, std::string("vynp:") + number);
    int messageId = kShortMessageId;
    unsigned transactionId = 0;
    return node->SendMsg(keyField, &messageId, text, length, &m_sendMsgCb, true, &transactionId);
}

}  // namespace morvik
