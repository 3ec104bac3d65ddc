// The real SIP stack behind SipStack.h, on libre: SIP over UDP with SDP offer and answer.
//
// Threads: init_zrphone starts the stack thread, which runs re_main (no signal handler) and is
// the event thread. Every libre object lives on it. Another thread's call is posted to it
// through a queue (libre's mqueue wakes it) and waits for the result; on the stack thread a call
// runs inline. Events are queued and delivered by the stack thread between its other work, never
// inside an API call; uninit_zrphone ends and joins the thread, so none comes after it returns.
//
// Calls: one call at a time (an INVITE while a call exists is refused with 486 by the stack);
// handles from 1, never reused in the process. Every call ends in exactly one event 4103.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/sipstack/SipStack.h"

struct mqueue;
struct sip;
struct sip_msg;
struct sipsess;
struct sipsess_sock;
struct sipreg;

namespace sipstack {
namespace media {
class MediaSession;
}  // namespace media
struct SdpDescription;
struct SdpFec;
}  // namespace sipstack
struct dnsc;

namespace sipstack::re {

struct ReCall;

// Values of the media and device functions.
struct MediaSettings {
    int audioMask = 0;
    int videoMask = kVideoCodecH264;
    int supportVideo = 1;
    int mediaStrategy = 0;
    int keepAlive = 0;
    int keepAliveInterval = 0;
    int rtpFirst = 0, rtpSecond = 0;
    int rtppMode = 0, punchMode = 0, fecFirst = 0, fecSecond = 0, fecIMode = 0;
    int remoteVideoOpen = 1, localVideoOpen = 1;  // a video call shows and sends unless closed
    std::string stunIp;
    int stunPort = 0;
    std::string playbackDevice, captureDevice;  // "" = ALSA's default
    std::string camera;  // "pattern": the test picture; else no camera (receive only)
    int videoWidth = 352, videoHeight = 288;
    int videoWindow1 = 0, videoWindow2 = 0;
    bool videoPreview = false, videoMirror = false;
    int videoCorner = 1;  // the preview's corner when both windows are one
    int netStatusIntervalMs = 5000;  // events 32788 and 32789 of a call with media
    int updateTimeoutMs = 30000;     // for a user's answer to the far side's request for video
    int lossPercent = 0;  // tests: received media dropped at random
    uint32_t lossSeed = 0;
};

class ReStack {
public:
    static ReStack& Instance();

    // A call that nothing answers ends with 408 after this time (32 s by default).
    void SetCallTimeout(std::chrono::milliseconds timeout);

    // Life cycle.
    int Init();
    void SetLocalAddr(const std::string& ip, int port);
    int Start();
    int Uninit();
    void SetEventCallback(sipstack_event_cb cb);
    void SetUserName(const std::string& user);
    void SetLogCallback(sipstack_log_cb info) { m_logInfo.store(info); }
    // A line for the agent's info log; any thread.
    void Log(const std::string& line);

    // Runs `task` on the stack thread (inline when already there) and returns its result;
    // -1 when the stack thread does not run.
    int Run(const std::function<int()>& task);

    // Registration (stack thread).
    int Register(const std::string& user, const std::string& authUser,
                 const std::string& password, const std::string& domain, int port, int expire);
    int Unregister();

    // Calls (stack thread).
    int MakeCall(const std::string& contact, int mediaMode);
    // A conference, passed through as a call to its contact (no focus exists): its 4101 has
    // reason 1 and the contact as data.
    int CreateConf(const std::string& contact, int mediaMode);
    // Refuses an unanswered incoming call (conference invitation) with 603.
    int RejectConf(int handle);
    int AnswerCall(int handle);
    int HangupCall(int handle);
    // Hold (re-INVITE sendonly, our sending stops) and resume (sendrecv); one re-INVITE at a time.
    int HoldCall(int handle, bool hold);
    // Video during a call (ReModify.cpp): 0 ends it at once; 2 asks the far side, whose stack
    // answers with the stream inactive and event 4117 (reason 2) until its user accepts (a
    // re-INVITE with video) or refuses or lets the update time-out pass (one with port 0); we
    // get event 4119 with 0, 488 or 408. -1 while another re-INVITE or update is pending.
    int UpdateCallMedia(int handle, int value);
    int AcceptUpdate(int handle);
    int RejectUpdate(int handle);
    int SendDtmf(int handle, const std::string& digits);
    int StartPlayFile(int handle, const std::string& file);
    int StopPlayFile(int handle);
    int IsPlayingFile(int handle);
    int GetMediaInfo(int handle, mediaInfo* info);

    // Tests: drops `percent` of the received media of calls started from now, seeded.
    void SimulateLoss(int percent, uint32_t seed) {
        UpdateMedia([&](MediaSettings& m) {
            m.lossPercent = percent;
            m.lossSeed = seed;
        });
    }
    // The media counters of a call as "name=value" words; "" for no such call.
    std::string MediaCounters(int handle);

    // The bound SIP address; false when not started.
    bool BoundAddress(std::string* ip, int* port);

    MediaSettings Media();
    void UpdateMedia(const std::function<void(MediaSettings&)>& change);

    // libre handlers (stack thread).
    void OnIncoming(const sip_msg* msg);
    void OnProgress(ReCall* call, const sip_msg* msg);
    void OnAnswer(ReCall* call, const sip_msg* msg);
    // Our answer to a re-INVITE's offer; empty when it cannot be answered.
    std::string OnReoffer(ReCall* call, const sip_msg* msg);
    void OnEstablished(ReCall* call);
    void OnClosed(ReCall* call, int err, const sip_msg* msg);
    void OnCallTimeout(ReCall* call);
    void OnReinviteTimeout(ReCall* call);
    void OnUpdateTimer(ReCall* call);
    void OnNetStatus(ReCall* call);
    void OnRegisterResponse(int err, const sip_msg* msg);
    void OnQueue();
    bool Credentials(std::string* user, std::string* password);

private:
    ReStack() = default;
    void RunThread();
    void Emit(int handle, int event, int reason, const std::string& data = "");
    void EndCall(ReCall* call, int reason);
    void Shutdown();
    std::string LocalDescription(ReCall* call, bool withVideo, bool* hasAudio);
    // Our description for a call: its media's ports, video (received only without a camera)
    // when `withVideo`, our FEC.
    SdpDescription CallSdp(ReCall* call, bool withVideo);
    // Whether a call's video is running (re-INVITEs keep it).
    static bool HasVideo(const ReCall* call);
    bool OpenMedia(ReCall* call);
    // The media of a call whose media runs; null otherwise.
    media::MediaSession* StartedMedia(int handle);
    // Our FEC on the streams of a description of ours, from the settings.
    SdpFec OwnFec(SdpDescription* sdp);
    void StartMedia(ReCall* call);
    void StartCallVideo(ReCall* call);
    // Starts or stops a call's video after an offer and answer: it runs while both
    // descriptions give the stream a port and it is not inactive (a running stream stays).
    void ApplyVideo(ReCall* call);
    ReCall* EstablishedCall(int handle);
    std::chrono::milliseconds CallTimeout();
    // Our re-offer: the audio, and the video stream as `line` says (Keep: as it runs); a stream
    // that was in the session stays as a line with port 0 when off. `held`: sendonly (inactive
    // where we only receive).
    enum class VideoLine { Keep, Off, On };
    SdpDescription ReofferSdp(ReCall* call, VideoLine line, bool held);
    // Sends a re-INVITE; 0 or -1. Blocks further ones until its answer or the call time-out.
    int SendReoffer(ReCall* call, const SdpDescription& sdp);
    void OnReinviteAnswer(ReCall* call, const SdpDescription* answer);
    // Our request for video ends: event 4119 with `reason`.
    void FinishAsked(ReCall* call, int reason);
    // Refuses the far side's request for video (re-INVITE with the video port 0).
    int DeclineOffered(ReCall* call);
    // Follows the far side's hold and resume (its audio direction).
    void NoteFarSideHold(ReCall* call, const SdpDescription& offer);
    bool OnStackThread() const;

    struct Task {
        std::function<int()> work;
        int result = -1;
        bool done = false;
    };
    struct Event {
        int handle, event, reason;
        std::string data;
    };

    mutable std::mutex m_mutex;  // guards everything up to the libre objects
    std::condition_variable m_cv;
    std::thread m_thread;
    std::atomic<std::thread::id> m_threadId{};
    bool m_running = false;
    bool m_ready = false;  // the thread has set up its queue
    ::mqueue* m_queue = nullptr;
    std::deque<Task*> m_tasks;
    std::deque<Event> m_events;
    sipstack_event_cb m_eventCb = nullptr;
    std::atomic<sipstack_log_cb> m_logInfo{nullptr};
    std::string m_localIp = "127.0.0.1";
    int m_localPort = 5060;
    std::string m_userName = "lumavo";
    std::string m_authUser;
    std::string m_password;  // for the registrar's challenge; cleared when the stack stops
    MediaSettings m_media;
    std::chrono::milliseconds m_callTimeout{32000};
    int m_nextHandle = 1;

    // Stack thread only.
    ::dnsc* m_dnsc = nullptr;
    ::sip* m_sip = nullptr;
    ::sipsess_sock* m_sessSock = nullptr;
    ::sipreg* m_reg = nullptr;
    std::string m_boundIp;
    int m_boundPort = 0;
    std::map<int, std::unique_ptr<ReCall>> m_calls;
    uint64_t m_sessionId = 1;
};

}  // namespace sipstack::re
