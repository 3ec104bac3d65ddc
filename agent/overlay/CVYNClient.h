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
    int SetValue(bool remember, const std::string& key, const std::string& value);
    int GetSignalStun(std::string* address, int* port);
    // A look-up answer's value text (the answer callback's work).
    void OnLookupAnswer(const char* key, const char* value, int length, int status);
    std::vector<std::string> SignalServers() const;

    int InitPresence();
    int SendToUCS(const std::string& text) override;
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

    // Contact publication and look-ups are built with the contact Part: until then the callee
    // is never found and nothing is published.
    int GetSipCallee(const std::string& number, std::string* contact) override;
    int GetSipConfer(std::string* contact) override;
    void CleanPubedResource() override;

    // The waits of GetSignalStun (tests stop it to end a wait).
    Sleeper& Waits() { return m_sleeper; }
    // Back to the state after construction (tests; no library call).
    void ResetForTest();

private:
    CVYNClient() = default;
    int JoinWith(bool tryJoin, const std::string& bootIp, int bootPort, const std::string& user,
                 const std::string& password, const std::string& token, bool tokenAuthen);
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
    std::vector<PublishedResource> m_pubedResources;
    std::vector<std::string> m_signalServers;
    std::vector<std::string> m_calleeContacts;
    std::atomic<bool> m_bSignalFound{false};
    std::atomic<bool> m_bCalleeDone{true};
    unsigned m_nSipContactTransId = 0;
    std::vector<iRelayServer> m_mediaRelaySrv;
    std::vector<std::string> m_exceptRelays;
    std::atomic<bool> m_bSendToSN{true};
    Sleeper m_sleeper;
};

}  // namespace morvik
