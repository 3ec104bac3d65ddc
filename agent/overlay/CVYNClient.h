// The call agent's adapter to the overlay client library: framework start, join, leave, socket
// glue, look-ups and publications, the presence-server channel, the relay manager, messages to
// the signalling node and short messages to other users. All library calls go through the
// import seam (VYNImports).
//
// Threads: the library calls the callback objects on its own threads; the SIP stack calls
// SendToSN and GetNewStunServer on its threads; exports and agent threads call the rest. The
// value lists, relay records, texts and node sit behind the adapter's mutex, which is never held
// while calling the library; the flags polled by waiting operations are atomic. The adapter is
// created on first use and never deleted.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "agent/overlay/TransactionFilter.h"
#include "agent/overlay/VYNCallbacks.h"
#include "agent/overlay/VYNImports.h"
#include "agent/platform/AgentSeams.h"
#include "agent/platform/Sleeper.h"

namespace morvik {

struct PublishedResource {
    std::string key;
    std::string withdrawal;
};

class CVYNClient : public IVYNClient {
public:
    static CVYNClient& Instance();
    ~CVYNClient() override = default;

    int InitFramework(const char* ip, int port, const char* secondIp, int secondPort);
    int Join(const std::string& bootIp, int bootPort, const std::string& user,
             const std::string& password, const std::string& token, bool tokenAuthen);
    int TryJoin(const std::string& bootIp, int bootPort, const std::string& user,
                const std::string& password, const std::string& token, bool tokenAuthen);
    void Leave() override;
    int SetSocketCallback(int mode, SocketParseCallback parse, SocketIndicationCallback indication,
                          int* socket);
    // Stores the node; true when none was held before.
    bool SetNode(VYNFramework::IDHTNode* node);
    VYNFramework::IDHTNode* Node() const;

    int GetValue(const std::string& key);
    // Publishes `value` under `key`; with `remember` it is the SIP contact, whose answer reports
    // the registration done (also an answer that comes before the overlay call returns).
    int SetValue(bool remember, const std::string& key, const std::string& value);
    // Keeps `withdrawal` (the expires-0 copy) to be published by CleanPubedResource.
    int AddPubedResource(const std::string& key, const std::string& withdrawal);
    std::vector<PublishedResource> PubedResources() const;
    // A publication's answer (the set-value callback's work).
    void OnSetValueAnswer(const char* key, const VYNFramework::PeerAddress* node,
                          unsigned transactionId);
    // The signalling server's address; the waits end early when `waits` is stopped.
    int GetSignalStun(std::string* address, int* port, Sleeper& waits);
    int GetSignalStun(std::string* address, int* port) {
        return GetSignalStun(address, port, m_sleeper);
    }
    // A look-up answer's value text (the answer callback's work).
    void OnLookupAnswer(const char* key, const char* value, int length, int status);
    std::vector<std::string> SignalServers() const;

    int InitPresence();
    int SendToUCS(const std::string& text) override;
    // A login text (UCS4, UCS8): the next UCS5 is taken as its answer.
    int SendLoginToUCS(const std::string& text);
    // Marks the login answer as not arrived (the stored answer stays and goes with later texts),
    // so that a login waits for a new one.
    void ForgetUcsAnswered() { m_bUcsAnswered.store(false); }
    // The heartbeat: "UCS7" with the own number and `answer`, every 10 s.
    int StartPresenceKeepAlive(const std::string& answer);
    std::string Digest() const;
    int SetUcsAnswer(const std::string& answer);
    bool UcsAnswered() const { return m_bUcsAnswered.load(); }
    std::string UcsAnswer() const;
    int MakeDigest(const std::string& user, const std::string& password);
    bool HasDigest() const;
    // A received presence-server text ("UCS0", "UCS5", "UCS6").
    void OnUcsText(const std::string& text);

    bool InitRelayManager();
    bool StartRelayManager();
    void SetDetectContinue(bool on) override;
    int GetRelayServers(std::vector<RelayServerEntry>* relays) override;
    bool GetRelayServerList(std::vector<iRelayServer>* relays);
    void ClearRelayServers() override;
    int GetNewStunServer(std::string* address) override;

    int SendToSN(const char* data, int length) override;
    void EnableSendToSN(bool on) { m_bSendToSN.store(on); }
    bool SendToSNEnabled() const { return m_bSendToSN.load(); }
    int SendShortMsg(const char* number, const char* text, int length) override;

    // One callee or conference look-up at a time; each takes only the answers of its own
    // transaction, and a time-out frees the slot.
    int GetSipCallee(const std::string& number, std::string* contact) override;
    int GetSipConfer(std::string* contact) override;
    // A callee or conference look-up answer (the callee callback's work).
    void OnCalleeAnswer(const char* key, const char* value, int length, int status,
                        unsigned transactionId);
    void CleanPubedResource() override;

    // The waits of GetSignalStun (tests stop it to end a wait).
    Sleeper& Waits() { return m_sleeper; }
    // Back to the state after construction (tests; no library call).
    void ResetForTest();

private:
    CVYNClient() = default;
    int JoinWith(bool tryJoin, const std::string& bootIp, int bootPort, const std::string& user,
                 const std::string& password, const std::string& token, bool tokenAuthen);
    struct CalleeAnswer {
        std::string value;
        int status = 0;
    };
    int RunContactLookup(const std::string& keyField, const std::string& condition,
                         const std::string& number, std::chrono::milliseconds poll, int polls,
                         std::string* contact);
    void ApplyCalleeAnswerLocked(const CalleeAnswer& answer);
    void NoteRegistration();
    bool FetchRelays(const std::vector<std::string>& except, std::vector<iRelayServer>* out,
                     const char* failLine, const char* noneLine);

    mutable std::mutex m_mutex;
    VYNFramework::IDHTNode* pNode = nullptr;
    CDHTApplication m_app;
    Phone_SetValueCallBack m_setValueCb;
    Phone_GetValueCallBack m_getValueCb;
    Phone_GetSipCalleeCallBack m_calleeCb;
    Phone_SendMsgCallback m_sendMsgCb;
    PhoneCommonRequestCallback m_commonCb;
    std::string m_strBootIP;
    uint16_t m_nBootPort = 0;
    bool m_bTokenAuthen = false;
    std::string m_strToken;
    std::string m_strDigest;
    std::string m_strUcsAnswer;
    std::atomic<bool> m_bUcsAnswered{false};
    std::atomic<bool> m_bUcsLoginPending{false};
    std::vector<PublishedResource> m_pubedResources;
    std::vector<std::string> m_signalServers;
    std::vector<std::string> m_calleeContacts;
    std::atomic<bool> m_bSignalFound{false};
    std::atomic<bool> m_bCalleeDone{true};
    std::mutex m_lookupSlot;       // held by the running callee or conference look-up
    std::string m_strLookupNumber;  // the callee number of the running look-up
    TransactionFilter<CalleeAnswer> m_calleeTrans;
    TransactionFilter<bool> m_sipContactTrans;  // m_nSipContactTransId
    std::vector<iRelayServer> m_mediaRelaySrv;
    std::vector<std::string> m_exceptRelays;
    std::atomic<bool> m_bSendToSN{true};
    Sleeper m_sleeper;
};

}  // namespace morvik
