// A stand-in for the call agent behind the business library's table of agent calls
// (biz/Agent/AgentCalls.h). It records every call with its arguments as texts, answers with
// scripted results (0 unless told), can hold a call until released, and fires the four callbacks
// of the last SIP_Construct from threads of its own.
//
// One fake at a time: the constructor installs its table, the destructor releases held calls,
// joins the callback threads and puts the library's table back. Every method may be called from
// any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "agent/SipAgent.h"

namespace lumavo::doubles {

class FakeAgent {
public:
    struct Call {
        std::string name;
        std::vector<std::string> args;
    };

    // The texts and numbers of the last SIP_Construct's record.
    struct Config {
        std::map<std::string, std::string> texts;  // by field name; null texts are missing
        std::map<std::string, int> numbers;
        bool callbacks = false;  // all four set
    };

    FakeAgent();
    ~FakeAgent();
    FakeAgent(const FakeAgent&) = delete;
    FakeAgent& operator=(const FakeAgent&) = delete;

    // Every later call of `name` answers `result`.
    void SetResult(const std::string& name, int result);
    // The next calls of `name` answer these, in order, before SetResult's value applies again.
    void QueueResults(const std::string& name, std::vector<int> results);
    // Calls of `name` wait inside until Release (or the fake's end).
    void Hold(const std::string& name);
    void Release(const std::string& name);
    // Waits until a call of `name` is held.
    bool WaitHeld(const std::string& name, std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // What SIP_GetWebCamList copies (cut to the caller's buffer).
    void SetWebcams(std::string list);
    // The call id SIP_MakeCall hands out.
    void SetCallId(int id);

    std::vector<Call> Calls() const;
    std::vector<Call> CallsTo(const std::string& name) const;
    size_t CountOf(const std::string& name) const;
    bool WaitForCalls(const std::string& name, size_t count,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10));
    Config LastConfig() const;
    VideoSetting LastVideo() const;
    AudioSetting LastAudio() const;
    CodecSetting LastCodec() const;

    // Runs the callback of the last SIP_Construct on a new thread (nothing without one).
    void FireInbound(int callId, std::string calling, std::string called, int state);
    void FireDisconnect(int callId, int reason);
    void FireRegisterDone(int state);
    void FireCallMsg(int type, int code, std::string text);
    // Waits until every fired callback returned.
    void JoinCallbacks();

private:
    friend struct FakeAgentThunks;

    // Records the call, waits while it is held, and gives its result.
    int Enter(const char* name, std::vector<std::string> args);
    void Fire(std::function<void()> run);
    SipAgentCfg LastCallbacks() const;

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Call> m_calls;
    std::map<std::string, int> m_results;
    std::map<std::string, std::deque<int>> m_queued;
    std::set<std::string> m_held;
    std::map<std::string, int> m_waiting;  // calls inside a hold, by name
    bool m_ending = false;
    std::string m_webcams;
    int m_callId = 1;
    Config m_config;
    SipAgentCfg m_callbacks{};
    VideoSetting m_video{};
    AudioSetting m_audio{};
    CodecSetting m_codec{};
    std::vector<std::thread> m_threads;
};

}  // namespace lumavo::doubles
