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
    std::vector<SentMessage> Sent() const;
    std::vector<std::string> Conditions() const;
    std::vector<std::string> Requests() const;  // CommonRequest data
    std::vector<std::pair<std::string, std::string>> Published() const;
    int sendResult = 0;

private:
    unsigned NextTransaction();
    FakeCallbackThread& m_thread;
    mutable std::mutex m_mutex;
    std::map<std::string, std::vector<std::string>> m_answers;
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
    int setVYNSocketCallback(int, SocketParseCallback, SocketIndicationCallback, int*) override {
        return 0;
    }
    int initPresence(const char*, int) override { return 0; }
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
