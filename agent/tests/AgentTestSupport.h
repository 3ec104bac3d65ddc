// Test support of the agent: a private program folder and level table for the whole process,
// recording seams, a recorder of the caller's callbacks and a fixture on the scripted stack.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "agent/SipAgent.h"
#include "agent/platform/AgentSeams.h"

namespace morvik::test {

// The process's test home ($LUMAVO_HOME), set up once before the first test.
std::string TestHome();
// Every agent wait (Sleeper) scaled by `scale` for the life of the object; the tests' scale is
// otherwise 0.001.
class ScopedTimeScale {
public:
    explicit ScopedTimeScale(double scale);
    ~ScopedTimeScale();
    ScopedTimeScale(const ScopedTimeScale&) = delete;
    ScopedTimeScale& operator=(const ScopedTimeScale&) = delete;
};

// The agent's log file and the lines written to it since the last call of NewLines.
std::string AgentLogPath();
class LogTail {
public:
    LogTail();
    std::vector<std::string> NewLines();
    // True when a new line contains `text`.
    bool Saw(const std::string& text);

private:
    size_t m_offset = 0;
};

// Records every callback as a text: "inbound 1 alice 100 4098", "disconnect 1 0",
// "register 0", "callmsg 21 210 (null)".
class CallbackRecorder {
public:
    static CallbackRecorder& Instance();
    void Clear();
    void Add(const std::string& line);
    std::vector<std::string> Lines() const;
    // Waits until `count` lines were recorded.
    bool WaitFor(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Waits until a line equal to `line` was recorded.
    bool WaitForLine(const std::string& line,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // A callback throws once when its kind ("inbound", ...) is named here.
    void ThrowFrom(const std::string& kind);
    bool TakeThrow(const std::string& kind);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::string> m_lines;
    std::vector<std::string> m_throws;
};

void RecordInbound(int callId, const char* calling, const char* called, int state);
void RecordDisconnect(int callId, int reason);
void RecordRegisterDone(int state);
void RecordCallMsg(int type, int code, const char* text);

// A record that passes the check, with the recording callbacks; texts are static.
SipAgentCfg ValidCfg();

class RecordingWindow : public IWindowPoster {
public:
    void Post(intptr_t window, unsigned message, intptr_t wParam, intptr_t lParam) override;
    std::vector<std::string> Posts() const;  // "3023 1 4098"

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_posts;
};

class RecordingTones : public ITonePlayer {
public:
    bool PlayLooping(const std::string& file) override;
    void Stop() override;
    std::vector<std::string> Events() const;  // "play FILE", "stop"
    bool refuse = false;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
};

class RecordingCrash : public ICrashHandler {
public:
    void Install() override { ++installs; }
    void UnInstall() override { ++uninstalls; }
    std::atomic<int> installs{0};
    std::atomic<int> uninstalls{0};
};

class RecordingOverlay : public IVYNClient {
public:
    void Leave() override;
    void SetDetectContinue(bool on) override;
    void ClearRelayServers() override;
    int GetRelayServers(std::vector<RelayServerEntry>* relays) override;
    int GetNewStunServer(std::string* address) override;
    void CleanPubedResource() override;
    int SendToSN(const char* data, int length) override;
    int GetSipCallee(const std::string& number, std::string* contact) override;
    int GetSipConfer(std::string* contact) override;
    int SendToUCS(const std::string& text) override;
    int SendShortMsg(const char* number, const char* text, int length) override;
    std::vector<std::string> Calls() const;  // "Leave", "SetDetectContinue 1", "SendToSN text"
    size_t Count(const std::string& prefix) const;

    int calleeResult = 0;
    std::string calleeContact = "sip:200@127.0.0.1:5062";
    int conferResult = 0;
    std::string conferContact = "conf7@127.0.0.1:5064";
    int ucsResult = 0;

    int relayResult = -1;
    std::vector<RelayServerEntry> relays;
    int stunCount = -1;
    std::string stunAddress;

private:
    void Note(const std::string& call);
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

// Recording seams and a fresh recorder for every test; SIP_Destruct at the end.
class AgentFixture : public testing::Test {
protected:
    AgentFixture();
    ~AgentFixture() override;

    // SIP_Construct with ValidCfg(); expects 0.
    void Start();
    std::vector<std::string> Recorded() { return CallbackRecorder::Instance().Lines(); }

    RecordingWindow m_window;
    RecordingTones m_tones;
    RecordingCrash m_crash;
    RecordingOverlay m_overlay;
};

}  // namespace morvik::test
