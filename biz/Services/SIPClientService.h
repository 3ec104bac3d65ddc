// SIPClientService: the library's front to the call agent (through the table of agent calls).
// Requests that can block run on the service's worker, one pending request per kind, the lowest
// kind first (a stop before a call); the other slots run on the caller's thread. The agent's four
// callbacks become notices 29 to 31, 37, 44, 58 and 59. A watchdog hangs up a call that is neither
// connected nor ended 20 seconds (on the library's clock) after it began.
//
// Threads: the UI thread (slots), the worker (queued requests), the agent's threads (callbacks),
// the watchdog thread, an executor thread (OnNotice). The call fields are guarded by m_callLock,
// never held while the agent is called; hang-ups (worker and watchdog) are serialised by
// m_hangupLock, and the watchdog hangs up only the call whose generation it watches.
// The destructor ends and joins both threads; nothing of the service outlives it.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "agent/SipAgent.h"
#include "biz/Services/SipClientSettings.h"
#include "biz/Tools/BizClock.h"
#include "biz/include/INoticeService.h"
#include "biz/include/ISIPClientService.h"

class SIPClientService final : public ISIPClientService, public INoticeReceiver {
public:
    // Kinds of the queued requests, lowest first.
    enum TaskKind {
        SIPCALL_START = 1,
        SIPCALL_STOP = 2,
        SIPCALL_REGISTER = 3,
        SIPCALL_MAKECALL = 4,
        SIPCALL_HANGUP = 5,
        SIPCALL_ANSWER = 6,
        SIPCALL_FORCESTART = 7,
    };
    static constexpr std::chrono::seconds kWatchdogTime{20};

    SIPClientService();
    ~SIPClientService();
    SIPClientService(const SIPClientService&) = delete;
    SIPClientService& operator=(const SIPClientService&) = delete;

    void GetWebcamList(std::vector<std::string>& list) override;
    int Start(const std::string& account, const std::string& password, int first,
              int second) override;
    void Stop() override;
    int Register() override;
    int MakeCall(const std::string& number) override;
    int HangupCall() override;
    int AnswerCall() override;
    int GetCallState() override;
    int SetSpeakerVolume(int volume) override;
    int GetSpeakerVolume() override;
    int LocalVideoOpen(int open) override;
    int GetLocalVideoState() override;
    int Reserved12() override { return 1; }
    int ForceJoinVYNStart() override;
    int SubPresence() override;
    int PubPresence() override;
    int SendShortMsg(std::string number, std::string text) override;

    // Notice 27: the bootstrap address into "VivEderi.ini".
    void OnNotice(int type, Notice* notice) override;
    // Subscribes to notice 27 (after construction, outside the manager's lock).
    void RegisterNotices();
    // Unregisters from the hub; called by the manager before the hub goes.
    void Unregister();
    // Waits until no request is pending or running (the teardown's stop).
    void WaitIdle();

    // The video settings of the last start (the device-info service changes a copy).
    VideoSetting VideoSettings() const;

    // The agent's callbacks; they reach the service through the manager.
    static void CallInbound(int callId, const char* calling, const char* called, int state);
    static void CallDisconnect(int callId, int reason);
    static void RegisterDone(int result);
    static void ParseCallMsg(int type, int code, const char* content);

private:
    struct Task {
        explicit Task(int k, std::string n = {}, std::string p = {}, int f = 0, int s = 0)
            : kind(k), number(std::move(n)), password(std::move(p)), first(f), second(s) {}
        int kind = 0;
        std::string number;
        std::string password;
        int first = 0;
        int second = 0;
    };

    int QueueTask(Task task);
    void WorkerProc();
    void Run(Task& task);
    void WatchdogProc();

    void _Start(const std::string& number, const std::string& password, int first, int second);
    void _ForceStart();
    void _Stop();
    int _Register();
    void _MakeCall(const std::string& number);
    int _HangupCall();
    void _AnswerCall();
    // The start's last step: the overlay join's result, presence log-in, notice 32.
    void JoinOverlay(int joined, bool firstTry);
    // Arms the watchdog for the call of `generation` (nothing when a newer call began or the
    // call settled already).
    void StartWatchdog(uint64_t generation);
    // The hang-up itself; m_hangupLock held.
    int HangupLocked();

    void OnInbound(int callId, const std::string& calling, const std::string& called, int state);
    void OnDisconnect(int callId, int reason);

    // Worker.
    std::mutex m_taskLock;
    std::condition_variable m_taskChanged;
    std::map<int, Task> m_tasks;  // guarded by m_taskLock
    bool m_running = false;       // a task runs; guarded by m_taskLock
    bool m_ending = false;        // guarded by m_taskLock
    std::thread m_worker;

    // Settings of the last start; written by the worker only.
    SipClientSettings m_settings;
    std::string m_ownNumber;
    std::string m_password;
    int m_rtpFirst = 0, m_rtpSecond = 0;
    RtppCfg m_rtpp{};

    // Call fields.
    mutable std::mutex m_callLock;
    std::condition_variable m_callChanged;
    VideoSetting m_video{};         // guarded by m_callLock
    int m_callId = 0;               // guarded by m_callLock
    std::string m_peerNumber;       // guarded by m_callLock
    int m_callState = 0;            // guarded by m_callLock
    bool m_started = false;         // guarded by m_callLock
    bool m_constructed = false;     // SIP_Construct succeeded; guarded by m_callLock
    bool m_localVideo = false;      // guarded by m_callLock
    bool m_settled = false;         // guarded by m_callLock
    bool m_incoming = false;        // guarded by m_callLock
    bool m_hangupRequested = false; // guarded by m_callLock
    uint64_t m_generation = 0;      // the current call; guarded by m_callLock
    bool m_watching = false;        // guarded by m_callLock
    uint64_t m_watchedGeneration = 0;  // guarded by m_callLock
    BizClock::Time m_watchDeadline{};  // guarded by m_callLock
    bool m_watchEnding = false;     // guarded by m_callLock
    BizClock::Waiter m_clockWaiter{m_callLock, m_callChanged};
    std::mutex m_hangupLock;
    std::thread m_watchdog;
    bool m_registered = false;
};
