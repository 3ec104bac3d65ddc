// An in-process overlay library for the adapter's tests: a node that answers look-ups from
// values stored by key, records what it is sent and returns scripted results; imports with
// scripted join results and relays. Answers and delivered callbacks run on the fake's own
// thread, one at a time; Drain waits for them.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "agent/overlay/VYNImports.h"

namespace morvik::test {

// One scripted look-up answer: its text and status (1 ends the look-up); with `transaction`
// set it carries that id instead of the look-up's own (a late answer of an earlier look-up).
struct FakeAnswer {
    std::string text;
    int status = 0;
    unsigned transaction = 0;
};

struct SentMessage {
    std::string key;
    int messageId = 0;
    std::string text;
    bool flag = false;
};

class FakeCallbackThread {
public:
    FakeCallbackThread();
    ~FakeCallbackThread();
    void Post(std::function<void()> task);
    bool Drain();

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_tasks;
    size_t m_posted = 0;
    size_t m_done = 0;
    bool m_stop = false;
    std::thread m_thread;
};

class FakeDHTNode : public VYNFramework::IDHTNode {
public:
    explicit FakeDHTNode(FakeCallbackThread& thread) : m_thread(thread) {}

    int SetValue(const char*, VYNFramework::ValueComposer*, VYNFramework::ISetValueCallBack*, bool,
                 unsigned*) override {
        return 0;
    }
    int SetValue(const char* key, const char* value, int length,
                 VYNFramework::ISetValueCallBack* callback, bool flag,
                 unsigned* transactionId) override;
    int GetValue(const char* key, VYNFramework::IGetValueCallBack* callback,
                 unsigned* transactionId, const char* condition, int length) override;
    int SendMsgTo(const char*, int, VYNFramework::AddressInfo*, int*, const char*, int,
                  VYNFramework::ISendMessageCallBack*, bool, unsigned*) override {
        return 0;
    }
    int SendMsg(const char* key, int* messageId, const char* data, int length,
                VYNFramework::ISendMessageCallBack* callback, bool flag,
                unsigned* transactionId) override;
    int Reserved6(void*, void*, void*) override { return 0; }
    int Cancel(unsigned, VYNFramework::ICancelCallback*) override { return 0; }
    VYNFramework::NodeName GetLocalName() override { return {}; }
    VYNFramework::PeerAddress GetLocalAddress() override { return {}; }
    int Reserved10(void*, void*) override { return 0; }
    int CommonRequest(int type, const char* data, int length,
                      VYNFramework::iCommonRequestCallback* callback,
                      unsigned* transactionId) override;

    // Answer texts that a look-up of `key` receives, in order (the last one final).
    void SetAnswers(const std::string& key, std::vector<std::string> answers);
    // Answers of a look-up of `key` as scripted (statuses and ids as given).
    void SetScript(const std::string& key, std::vector<FakeAnswer> answers);
    // Publications are answered from a node (true) or without one; with `answerEarly` every
    // answer (look-ups too) is handled before the overlay call returns its id.
    void SetPublishAnswers(bool fromNode) { m_publishAnswers = fromNode ? 1 : 0; }
    bool answerEarly = false;
    unsigned LastTransaction() const;
    // Back to a fresh node (records, scripts, flags); the fake's thread must be idle.
    void Clear();
    // Runs on the fake's thread after each SendMsg (set before use).
    std::function<void(const SentMessage&)> onSend;
    std::vector<SentMessage> Sent() const;
    std::vector<std::string> Conditions() const;
    std::vector<std::string> Requests() const;  // CommonRequest data
    std::vector<std::pair<std::string, std::string>> Published() const;
    int sendResult = 0;

private:
    unsigned NextTransaction();
    FakeCallbackThread& m_thread;
    mutable std::mutex m_mutex;
    void Deliver(unsigned id, VYNFramework::IGetValueCallBack* callback, const std::string& key,
                 const std::vector<FakeAnswer>& answers);
    std::map<std::string, std::vector<FakeAnswer>> m_answers;
    int m_publishAnswers = -1;  // -1 none
    std::vector<SentMessage> m_sent;
    std::vector<std::string> m_conditions;
    std::vector<std::string> m_requests;
    std::vector<std::pair<std::string, std::string>> m_published;
    unsigned m_nextTransaction = 1;
};

class FakeVYNImports : public IVYNImports {
public:
    FakeVYNImports() : node(thread) {}

    int initVYNFramework(const char*, uint16_t, const char*, uint16_t,
                         const VYNFramework::LogConf*) override {
        return 0;
    }
    int joinVYN(const char* authen, int authenLength, int, const VYNFramework::PeerAddress* boot,
                int, int, VYNFramework::IDHTApplication* app, const char* user,
                VYNFramework::IDHTNode** out) override;
    int tryJoinVYN(const char* user, int userLength, const char* authen, int authenLength,
                   const VYNFramework::PeerAddress* boot, int, int,
                   VYNFramework::IDHTApplication* app, VYNFramework::IDHTNode** out,
                   VYNFramework::LogonInfo* logons, int* logonCount) override;
    bool leaveVYN() override { return true; }
    int setVYNSocketCallback(int, SocketParseCallback, SocketIndicationCallback,
                             int* socket) override;
    int initPresence(const char*, int) override;
    // initPresence waits while held.
    void HoldPresence(bool hold);
    int setPresenceHeartbeat(const char* text, int interval) override;
    bool InitRelayManager(const char* user, const char* area, int, int, int, int, int,
                          const char* localIp, int, int, int, int, int, bool,
                          const VYNFramework::LogConf*) override;
    bool StartRelayManager() override;
    bool StopRelayManager() override { return true; }
    bool GetRelayServer(const char** except, int exceptCount, iRelayServer* out, int max,
                        int* outCount) override;
    int SetDetectContinue(bool on) override;

    // A relay offered by the relay manager.
    static iRelayServer Relay(const std::string& ip, int vynPort, int testPort, int isp = 1);

    FakeCallbackThread thread;
    FakeDHTNode node;
    std::mutex mutex;  // the records below
    int joinResult = 0;
    std::deque<int> joinResults;  // taken first, one per join
    int joinCalls = 0;
    int socketResult = 0;
    int socketCalls = 0;
    int presenceResult = 0;
    int presenceCalls = 0;
    bool presenceHeld = false;
    std::condition_variable presenceCv;
    bool startRelayResult = true;
    std::string lastAuthen;
    std::string lastUser;
    std::string lastBootIp;
    int lastBootPort = 0;
    int logonRoom = -1;
    VYNFramework::IDHTApplication* app = nullptr;
    bool relayFail = false;
    std::vector<iRelayServer> relays;
    bool initRelayResult = true;
    int initRelayCalls = 0;
    int startRelayCalls = 0;
    std::vector<std::string> heartbeats;
    std::vector<bool> detects;
};

}  // namespace morvik::test
