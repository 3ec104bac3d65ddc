// The scriptable stand-in behind SipStack.h: tests set results, emit events and read what the
// agent called.
//
// Model: call and conference handles from 1; every API call is recorded with its arguments; a
// function returns its scripted result (SetResult), throws (SetThrow), or the model's default
// (0; a new handle for make_call, create_conf and join_conf; -1 for a call operation on a handle
// that is not a live call).
//
// Events: Emit queues an event; the stand-in's event thread (started by init_zrphone, ended and
// joined by uninit_zrphone) delivers queued events in order through the event callback. Nothing is
// delivered from inside an API call; events emitted while the stack is not initialised are
// dropped. Drain waits until every queued event was delivered.
//
// Any thread may use the stand-in; the event callback runs without its lock held.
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

#include "platform/sipstack/SipStack.h"

namespace sipstack::script {

struct RecordedCall {
    std::string function;
    std::vector<std::string> args;
};

struct NewStunAnswer {
    int result = 0;
    std::string host;
    int port = 0;
    int extra = 0;
};

class ScriptStack {
public:
    static ScriptStack& Instance();

    // Back to a fresh model: records, results, hooks, buffers and handles (handles keep counting
    // up). The stack must not be initialised.
    void Reset();

    // Scripting.
    void SetResult(const std::string& function, int result);
    void SetThrow(const std::string& function);
    void SetAutoMode(bool on);  // make_call rings then connects; answer connects; hangup ends
    void SetWebCamList(const std::string& text);
    void SetRelayAddr(const std::string& ip, int port);

    // Records.
    std::vector<RecordedCall> Calls() const;
    std::vector<RecordedCall> Calls(const std::string& function) const;
    size_t Count(const std::string& function) const;
    bool Initialised() const;
    // The handle of the newest call or conference (0 before any); handles are not reused, so a
    // test reads what its own call got.
    int LastHandle() const;

    // Event pump.
    void Emit(int handle, int event, int reason, const std::string& data = "");
    // True when every event queued so far was delivered within the time-out.
    bool Drain(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Events delivered so far (handle, event) in order.
    size_t Delivered() const;

    // The far side of calls.
    // A new incoming call from USER: events 65539 and 4097 with "<sip:USER@127.0.0.1:5062>".
    int IncomingCall(const std::string& user, int reason = 0);
    void RemoteRing(int handle);
    void RemoteAnswer(int handle);
    void RemoteHangup(int handle, int reason = 0);

    // Race hooks.
    // make_call queues this event for its new handle before it returns.
    void EmitAfterMakeCall(int event, int reason);
    // uninit_zrphone queues `count` events 32788 before it ends the event thread; they reach
    // the callback while the agent shuts down.
    void EmitDuringUninit(int count);
    // Runs `task` on the event thread each time uninit_zrphone is entered (before it joins).
    void OnUninit(std::function<void()> task);

    // Requests of the stack to the agent, run on the event thread; false when not initialised or
    // no callback is set.
    bool RequestNewStun(NewStunAnswer* answer);
    bool RequestKeyMessage(const std::string& data, int* result);
    // Writes `text` through the stack's info log callback; false when none is set.
    bool StackLog(const std::string& text);

    // Entered by the C functions of ScriptApi.cpp.
    void Record(const char* function, std::vector<std::string> args);
    // The scripted result of `function`, or `fallback`; throws when SetThrow named it.
    int Result(const char* function, int fallback);
    void SetEventCallback(sipstack_event_cb cb);
    void SetNewStunCallback(sipstack_new_stun_cb cb);
    void SetKeyMessageCallback(sipstack_key_msg_cb cb);
    void SetLogCallback(sipstack_log_cb info);
    int InitPhone();
    int UninitPhone();
    int NewCall(bool outgoing);
    int Answer(int handle);
    int Hangup(int handle);
    bool Live(int handle) const;
    int FillWebCamList(char* buffer, int size) const;
    int FillRelayAddr(char* ip, int* port) const;

private:
    ScriptStack() = default;
    void RunEvents();
    // Runs `request` on the event thread and waits for it; false when not initialised or called
    // on the event thread.
    bool RunOnEventThread(const std::function<void()>& request);
    void Queue(std::function<void()> task);
    void QueueEventLocked(int handle, int event, int reason, const std::string& data);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<RecordedCall> m_calls;
    std::map<std::string, int> m_results;
    std::set<std::string> m_throws;
    bool m_auto = false;
    std::string m_webCams;
    std::string m_relayIp = "127.0.0.1";
    int m_relayPort = 5060;
    int m_afterMakeCallEvent = 0;
    int m_afterMakeCallReason = 0;
    int m_eventsDuringUninit = 0;
    std::function<void()> m_onUninit;

    sipstack_event_cb m_eventCb = nullptr;
    sipstack_new_stun_cb m_newStunCb = nullptr;
    sipstack_key_msg_cb m_keyMsgCb = nullptr;
    sipstack_log_cb m_logCb = nullptr;

    int m_nextHandle = 1;
    std::map<int, bool> m_live;  // live call handle -> answered

    std::thread m_thread;
    std::thread::id m_eventThread;  // kept until the thread is joined
    bool m_running = false;
    std::deque<std::function<void()>> m_queue;
    size_t m_queued = 0;
    size_t m_done = 0;
    size_t m_delivered = 0;
};

}  // namespace sipstack::script
