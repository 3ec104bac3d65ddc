/*
 * Receives the overlay library's calls and passes them on to CVYNClient and CCallManager. Incoming
 * messages are acknowledged, logged and then routed by their first four characters or their id;
 * errors may also rebuild the relay manager before they are reported. Look-up and publication
 * answers go straight to the adapter, while send results are just logged. Each method returns 0 to
 * the library whatever came of the call, so failures show up in the log or through the call
 * manager instead.
 */
#include "agent/overlay/VYNCallbacks.h"

#include <cstring>
#include <string>

#include "agent/AgentText.h"
#include "agent/CAgentLog.h"
#include "agent/CCallManager.h"
#include "agent/overlay/CVYNClient.h"

namespace morvik {
namespace {

constexpr char kMessageReceived[] = "Message Received.";
constexpr int kMinMessageLength = 10;
constexpr int kShortMessage = 1000;
constexpr int kReconnected = 35;
constexpr int kFatalError = 40;

// Reads at most 63 characters, so a name without a terminator cannot run on; a null peer gives an
// empty text, which keeps the log calls valid.
std::string PeerName(const VYNFramework::PeerAddress* peer) {
    return peer ? std::string(peer->name.name, strnlen(peer->name.name, 63)) : std::string();
}

std::string PeerIp(const VYNFramework::PeerAddress* peer) {
    return peer ? std::string(peer->address.udp_ip,
                              strnlen(peer->address.udp_ip, sizeof(peer->address.udp_ip)))
                : std::string();
}

// On a text shorter than four characters compare looks at what there is and finds no match, so no
// length check is needed first.
bool IsUcsText(const std::string& text) {
    return text.compare(0, 4, "UCS0") == 0 || text.compare(0, 4, "UCS5") == 0 ||
           text.compare(0, 4, "UCS6") == 0;
}

}  // namespace

int CDHTApplication::OnMessage(int messageId, const char* text, int length, char* reply,
                               int* replyLength, bool* replyFlag, VYNFramework::PeerAddress* from) {
    // The reply needs room for the text and its terminator.
    if (reply && replyLength && *replyLength >= static_cast<int>(sizeof(kMessageReceived))) {
        // The copy takes 18 bytes, the 17 characters and the NUL, but the length reported back is
        // 17. This happens before the message is looked at, so texts that are dropped as too short
        // are acknowledged too.
        std::memcpy(reply, kMessageReceived, sizeof(kMessageReceived));
        *replyLength = static_cast<int>(sizeof(kMessageReceived) - 1);
        if (replyFlag) *replyFlag = true;
    }
    // The text is taken by its length and needs no terminator. A null text or a length of 0 or
    // less becomes an empty message, which the length check below then ends.
    std::string message = text && length > 0 ? std::string(text, static_cast<size_t>(length))
                                              : std::string();
    CAgentLog& log = CAgentLog::Instance();
    // The login answer carries the session credential: only its kind and length are logged.
    std::string shown = message.compare(0, 4, "UCS5") == 0
                            ? "UCS5... (" + std::to_string(message.size()) + " bytes)"
                            : message;
    log.Info("Receive message id=%d \"%s\" from %s %s:%d", messageId, shown.c_str(),
             PeerName(from).c_str(), PeerIp(from).c_str(), from ? from->address.udp_port : 0);
    // Applies to presence texts as well: nine bytes starting with "UCS5" stop here, ten go on.
    if (static_cast<int>(message.size()) < kMinMessageLength) {
        log.Info("Msg Arrived, Msg length too short.");
        return 0;
    }
    // The prefix decides before the id does, so a text with id 1000 that starts with "UCS0" goes
    // to OnUcsText. A text with neither a known prefix nor that id has only been logged.
    if (IsUcsText(message)) {
        CVYNClient::Instance().OnUcsText(message);
    } else if (messageId == kShortMessage) {
        CCallManager::ReportCallMsg(24, static_cast<int>(message.size()), message.c_str());
    }
    return 0;
}

int CDHTApplication::OnError(int code, const char*, int, VYNFramework::IDHTNode* node,
                             bool*) {
    CAgentLog& log = CAgentLog::Instance();
    log.Info("VYNC Error Msg, Error Code %d, reason %s.\n", code, VYNErrorName(code));
    CVYNClient& client = CVYNClient::Instance();
    // A reconnect brings a node that the adapter has to take over first. The relay manager is set
    // up again only if SetNode returns true, and started only if that set-up succeeded. A failure
    // on the way is logged and does not hold back the report at the end.
    if (code == kReconnected && node) {
        log.Info("VYN_RECONNECTED, reset pNode.");
        if (client.SetNode(node)) {
            log.Info("VYN_RECONNECTED, reInitRelayManager.");
            if (client.InitRelayManager()) {
                log.Info("pNode is changed, ReInit RelayManager success.");
                log.Info(client.StartRelayManager() ? "pNode is changed,Restart RelayManager success."
                                                    : "pNode is changed,Restart RelayManager failed.");
            } else {
                log.Info("pNode is changed, ReInit RelayManager failed.");
            }
        }
    }
    if (code == kFatalError) log.Info("Fatal error, Phone will be Exit.\n");
    // Reached for every code, including 35 after the steps above and 40, for which this method
    // itself does no more than log.
    CCallManager::ReportVYNError(code);
    return 0;
}

int CDHTApplication::OnCommand(int command, const char*, int, char*, int*, bool* processed) {
    if (processed) *processed = true;
    // Command 1 switches sending on; any other value, such as 0 or 2, switches it off.
    CVYNClient::Instance().EnableSendToSN(command == 1);
    return 0;
}

int Phone_GetValueCallBack::OnGetValueResponse(const char* key, const char* value, int length,
                                               int status, VYNFramework::NodeName*, unsigned,
                                               bool*) {
    // The transaction id is not passed on, so OnLookupAnswer has just the key, value and status to
    // go by.
    CVYNClient::Instance().OnLookupAnswer(key, value, length, status);
    return 0;
}

int Phone_SetValueCallBack::OnSetValueResponse(const char* key, VYNFramework::PeerAddress* node,
                                               int, bool, unsigned transactionId, bool*) {
    CVYNClient::Instance().OnSetValueAnswer(key, node, transactionId);
    return 0;
}

int Phone_GetSipCalleeCallBack::OnGetValueResponse(const char* key, const char* value,
                                                   int length, int status,
                                                   VYNFramework::NodeName*,
                                                   unsigned transactionId, bool*) {
    // Here the id goes along, so that the adapter can tell an answer to the current look-up from a
    // late one to an earlier look-up.
    CVYNClient::Instance().OnCalleeAnswer(key, value, length, status, transactionId);
    return 0;
}

int Phone_SendMsgCallback::OnSendMessageResponse(VYNFramework::NodeName*,
                                                 VYNFramework::PeerAddress* peers, int count,
                                                 unsigned, int*, const char* response, int length,
                                                 bool final, bool*) {
    (void)final;
    // Without a peer there is nothing to name, and the call ends unlogged. With several peers only
    // the first is read.
    if (!peers || count <= 0) return 0;
    CAgentLog& log = CAgentLog::Instance();
    std::string name = PeerName(peers);
    log.Info("Message send to %s %s:%d success", name.c_str(), PeerIp(peers).c_str(),
             peers->address.udp_port);
    if (response && length > 0) {
        // Copied by length, because the response need not end in a NUL before it is printed with
        // %s.
        std::string answer(response, static_cast<size_t>(length));
        log.Info("%s response \"%s\"", name.c_str(), answer.c_str());
    }
    return 0;
}

}  // namespace morvik
