/*
 * Runs SIP signalling on one thread that works on the libre objects and the calls. Other threads
 * hand work in through Run, which queues a task, wakes the event loop and blocks for the result;
 * OnQueue runs the tasks and then delivers queued events to the user's callback. Libre reports
 * through the static handlers, which pass on to the stack's methods, and these update the call and
 * queue events with Emit. Settings, queues and run state are shared under m_mutex. Init must come
 * before Start, and Start before calls or registration. An ended call is parked and freed on a
 * later queue turn.
 */
#include "platform/sipstack/re/ReStack.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/sipstack/re/LibRe.h"
#include "platform/sipstack/re/ReCall.h"
#include "platform/sipstack/re/ReInvite.h"
#include "platform/sipstack/re/Sdp.h"
#include "platform/sipstack/re/media/MediaSession.h"
#include "platform/sipstack/re/media/Rfc4733.h"
#include "platform/sipstack/re/media/V4l2Cameras.h"
#include "platform/sound/WavSamples.h"

namespace sipstack::re {

// The caller owns the returned reference and drops it with mem_deref, also after libre has taken a
// reference of its own.
mbuf* SdpBuffer(const std::string& text) {
    mbuf* mb = mbuf_alloc(text.size() + 1);
    if (!mb) return nullptr;
    mbuf_write_str(mb, text.c_str());
    // Writing leaves the position at the end, where libre would find nothing left to send.
    mbuf_set_pos(mb, 0);
    return mb;
}

namespace {

// Sessions and calls that ended inside a libre handler; freed on the next queue turn.
std::vector<std::unique_ptr<ReCall>> g_endedCalls;

// The pushed id and data are ignored: a push is only a wake-up, and OnQueue empties every queue
// whichever id came.
void ReQueueHandler(int, void*, void* arg) { static_cast<ReStack*>(arg)->OnQueue(); }

void ReConnHandler(const sip_msg* msg, void* arg) { static_cast<ReStack*>(arg)->OnIncoming(msg); }

// Before the call is established the prepared description is handed out; afterwards the offer is a
// re-INVITE and OnReoffer works out the answer. Libre takes over the buffer in *descp, and an
// error return makes it refuse the offer.
int ReOfferHandler(mbuf** descp, const sip_msg* msg, void* arg) {
    ReCall* call = static_cast<ReCall*>(arg);
    if (call->established) {
        std::string answer = call->stack->OnReoffer(call, msg);
        if (answer.empty()) return EPROTO;
        *descp = SdpBuffer(answer);
        return *descp ? 0 : ENOMEM;
    }
    *descp = SdpBuffer(call->answerSdp);
    return *descp ? 0 : ENOMEM;
}

// Returns 0 even when the answer had no readable SDP, so the session goes on; StartMedia later
// finds that there is no common audio.
int ReAnswerHandler(const sip_msg* msg, void* arg) {
    ReCall* call = static_cast<ReCall*>(arg);
    call->stack->OnAnswer(call, msg);
    return 0;
}

void ReProgressHandler(const sip_msg* msg, void* arg) {
    ReCall* call = static_cast<ReCall*>(arg);
    call->stack->OnProgress(call, msg);
}

void ReEstablishedHandler(const sip_msg*, void* arg) {
    ReCall* call = static_cast<ReCall*>(arg);
    call->stack->OnEstablished(call);
}

void ReCloseHandler(int err, const sip_msg* msg, void* arg) {
    ReCall* call = static_cast<ReCall*>(arg);
    call->stack->OnClosed(call, err, msg);
}

void ReNetStatusHandler(void* arg) {
    ReCall* call = static_cast<ReCall*>(arg);
    call->stack->OnNetStatus(call);
}

void ReCallTimeoutHandler(void* arg) {
    ReCall* call = static_cast<ReCall*>(arg);
    call->stack->OnCallTimeout(call);
}

void ReRegisterHandler(int err, const sip_msg* msg, void* arg) {
    static_cast<ReStack*>(arg)->OnRegisterResponse(err, msg);
}

// Serves both calls and registration, so `arg` is the stack and not a call. The two copies pass to
// libre, which frees them.
int ReAuthHandler(char** user, char** password, const char*, void* arg) {
    std::string name, secret;
    if (!static_cast<ReStack*>(arg)->Credentials(&name, &secret)) return EAUTH;
    int err = str_dup(user, name.c_str());
    if (!err) err = str_dup(password, secret.c_str());
    return err;
}

}  // namespace

ReStack& ReStack::Instance() {
    static ReStack* stack = new ReStack();  // lives to the end of the process
    return *stack;
}

void ReStack::SetCallTimeout(std::chrono::milliseconds timeout) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_callTimeout = timeout;
}

bool ReStack::OnStackThread() const { return std::this_thread::get_id() == m_threadId; }

// Waits until the new thread reports whether it has a queue. m_running is tested again after the
// wait because RunThread clears it on failure; the thread is then joined, so a later Init can
// start afresh. Calling it while running changes nothing.
int ReStack::Init() {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_running) return 0;
    m_running = true;
    m_ready = false;
    m_thread = std::thread([this] { RunThread(); });
    m_cv.wait(lock, [this] { return m_ready; });
    if (m_running) return 0;
    lock.unlock();
    m_thread.join();
    return -1;
}

void ReStack::RunThread() {
    static std::once_flag libreReady;
    // libre_init is process-wide, so it runs once even when the stack is stopped and started
    // again.
    std::call_once(libreReady, [] { libre_init(); });
    ::mqueue* queue = nullptr;
    // The queue must be allocated on this thread, because libre attaches it to the event loop of
    // the thread that allocates it.
    int err = mqueue_alloc(&queue, ReQueueHandler, this);
    {
        // Thread id, queue and ready flag change under one lock, so a caller coming back from Init
        // can use Run at once.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_threadId = std::this_thread::get_id();
        m_queue = queue;
        m_ready = true;
        if (err) m_running = false;
        m_cv.notify_all();
    }
    if (err) return;
    re_main(nullptr);
    std::deque<Task*> unrun;
    {
        // Tasks queued too late for OnQueue are marked done here, or their callers would wait for
        // ever. Clearing m_queue under the lock, before it is released below, keeps Run and Emit
        // from pushing to a freed queue.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = false;
        m_queue = nullptr;
        unrun.swap(m_tasks);
        m_events.clear();
        for (Task* task : unrun) task->done = true;  // result stays -1
        m_cv.notify_all();
    }
    mem_deref(queue);
    g_endedCalls.clear();
    m_threadId = std::thread::id();
}

// On the stack thread the task runs directly, since waiting for its own queue would block for
// ever. Elsewhere `entry` lives in this frame, which the wait keeps alive until the stack is done
// with it. Returns -1 when the stack is not running.
int ReStack::Run(const std::function<int()>& task) {
    if (OnStackThread()) return task();
    Task entry{task};
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_running || !m_queue) return -1;
    m_tasks.push_back(&entry);
    mqueue_push(m_queue, 0, nullptr);
    m_cv.wait(lock, [&] { return entry.done; });
    return entry.result;
}

// Both queues are swapped out first, so tasks and callbacks run without m_mutex and may call Run
// or Emit themselves. What they add brings its own wake-up.
void ReStack::OnQueue() {
    std::deque<Task*> tasks;
    std::deque<Event> events;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        tasks.swap(m_tasks);
        events.swap(m_events);
    }
    for (Task* task : tasks) {
        int result = task->work();
        // Once `done` is set and the lock released, Run may return and its entry vanish, so `task`
        // must not be used after this block.
        std::lock_guard<std::mutex> lock(m_mutex);
        task->result = result;
        task->done = true;
        m_cv.notify_all();
    }
    // The callback is read again for each event, so a change made by one event's callback applies
    // to the next. It is called without the lock, so it may call back into the stack.
    for (const Event& event : events) {
        sipstack_event_cb cb;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            cb = m_running ? m_eventCb : nullptr;
        }
        if (cb) cb(event.handle, event.event, event.reason, event.data.c_str());
    }
    // Freeing waits until here because EndCall may run inside a handler of the very session, and
    // libre still uses that session when the handler returns.
    for (std::unique_ptr<ReCall>& call : g_endedCalls) mem_deref(call->sess);
    g_endedCalls.clear();
}

// Does not call the user directly: the event waits for OnQueue, so events keep their order and a
// libre handler finishes its work before the user reacts. Events are dropped when the stack is not
// running.
void ReStack::Emit(int handle, int event, int reason, const std::string& data) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_running || !m_queue) return;
    m_events.push_back({handle, event, reason, data});
    mqueue_push(m_queue, 1, nullptr);
}

// Refused on the stack thread, which would have to join itself. Shutdown runs before re_cancel,
// while the loop's thread can still send the closing messages.
int ReStack::Uninit() {
    if (OnStackThread()) return -1;
    Run([this] {
        Shutdown();
        re_cancel();
        return 0;
    });
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The thread is moved out under the lock but joined without it, because RunThread needs
        // m_mutex to finish.
        thread = std::move(m_thread);
        // clear() only resets the length, so the characters are overwritten first.
        m_password.assign(m_password.size(), '\0');
        m_password.clear();
    }
    if (thread.joinable()) thread.join();
    return 0;
}

// Takes things down from user to used: calls, registration, session socket, SIP, then the DNS
// client. Start also calls it after a failed step, so members may be null; mem_deref accepts that
// and returns null, which resets the member.
void ReStack::Shutdown() {
    for (auto& [handle, call] : m_calls) {
        tmr_cancel(&call->timer);
        tmr_cancel(&call->netTimer);
        tmr_cancel(&call->updateTimer);
        // An incoming call nobody answered gets its final response here, before its session is
        // freed.
        if (!call->outgoing && !call->answered) sipsess_reject(call->sess, 603, "Decline", nullptr);
        mem_deref(call->sess);
    }
    m_calls.clear();
    for (std::unique_ptr<ReCall>& call : g_endedCalls) mem_deref(call->sess);
    g_endedCalls.clear();
    m_reg = static_cast<::sipreg*>(mem_deref(m_reg));  // sends Expires 0 when registered
    if (m_sessSock) sipsess_close_all(m_sessSock);
    m_sessSock = static_cast<::sipsess_sock*>(mem_deref(m_sessSock));
    if (m_sip) sip_close(m_sip, true);
    m_sip = static_cast<::sip*>(mem_deref(m_sip));
    m_dnsc = static_cast<::dnsc*>(mem_deref(m_dnsc));
    m_boundIp.clear();
    m_boundPort = 0;
}

void ReStack::SetLocalAddr(const std::string& ip, int port) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_localIp = ip;
    m_localPort = port;
}

void ReStack::SetEventCallback(sipstack_event_cb cb) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_eventCb = cb;
}

void ReStack::SetUserName(const std::string& user) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_userName = user.empty() ? "lumavo" : user;
}

// A second Start keeps the address in use and returns 0; a new local address counts only after the
// stack was shut down. If a later step fails, Shutdown undoes the earlier ones, so m_sip is null
// again and Start can be repeated.
int ReStack::Start() {
    return Run([this] {
        if (m_sip) return 0;
        std::string ip;
        int port;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ip = m_localIp;
            port = m_localPort;
        }
        sa laddr;
        if (port < 0 || port > 65535 || sa_set_str(&laddr, ip.c_str(), static_cast<uint16_t>(port)))
            return -1;
        int err = dnsc_alloc(&m_dnsc, nullptr, nullptr, 0);
        if (!err) err = sip_alloc(&m_sip, m_dnsc, 32, 32, 32, "Lumavo", nullptr, nullptr);
        if (!err) {
            err = sip_transp_add(m_sip, SIP_TRANSP_UDP, &laddr);
            // With the wanted port taken, port 0 lets the system choose a free one. The real port
            // is read back below and reported when it differs: asked for 5060 and given 40112, the
            // user gets EVT_LOCAL_PORT with 40112.
            if (err == EADDRINUSE) {
                sa_set_port(&laddr, 0);
                err = sip_transp_add(m_sip, SIP_TRANSP_UDP, &laddr);
            }
        }
        if (!err) err = sipsess_listen(&m_sessSock, m_sip, 32, ReConnHandler, this);
        sa bound;
        if (!err) err = sip_transp_laddr(m_sip, &bound, SIP_TRANSP_UDP, nullptr);
        if (err) {
            Shutdown();
            return -1;
        }
        char text[64] = {};
        sa_ntop(&bound, text, sizeof(text));
        m_boundIp = text;
        m_boundPort = sa_port(&bound);
        if (m_boundPort != port) Emit(0, EVT_LOCAL_PORT, m_boundPort);
        return 0;
    });
}

// The values are fetched on the stack thread, where Start and Shutdown write them. The outputs
// stay untouched when the stack is not started.
bool ReStack::BoundAddress(std::string* ip, int* port) {
    std::string boundIp;
    int boundPort = 0;
    int ok = Run([&] {
        boundIp = m_boundIp;
        boundPort = m_boundPort;
        return m_sip ? 0 : -1;
    });
    if (ok != 0) return false;
    *ip = boundIp;
    *port = boundPort;
    return true;
}

// Returns a copy, so one reader sees settings that belong together even while another thread
// changes them.
MediaSettings ReStack::Media() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_media;
}

// `change` runs with m_mutex held, so it must not call Media, Emit or anything else that locks it:
// the mutex is not recursive.
void ReStack::UpdateMedia(const std::function<void(MediaSettings&)>& change) {
    std::lock_guard<std::mutex> lock(m_mutex);
    change(m_media);
}

// Either value alone is enough; only when both are empty does ReAuthHandler give up with EAUTH.
bool ReStack::Credentials(std::string* user, std::string* password) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_password.empty() && m_authUser.empty()) return false;
    *user = m_authUser;
    *password = m_password;
    return true;
}

void ReStack::Log(const std::string& line) {
    if (sipstack_log_cb info = m_logInfo.load()) info("%s\n", line.c_str());
}

// Gives all streams the same FEC setting and returns it for our own sending. A fecFirst of 0 or
// less leaves the default SdpFec.
SdpFec ReStack::OwnFec(SdpDescription* sdp) {
    MediaSettings media = Media();
    SdpFec fec;
    if (media.fecFirst > 0) fec = {media.fecFirst, media.fecSecond, media.fecIMode != 0};
    for (SdpMedia& stream : sdp->media) stream.fec = fec;
    return fec;
}

// Describes our side from the current settings and the ports of the call's media session. It also
// replaces call->ownFec, which StartMedia and StartCallVideo use for sending, so what we send
// follows the description built last.
SdpDescription ReStack::CallSdp(ReCall* call, bool withVideo) {
    MediaSettings media = Media();
    const int videoPort = call->media ? call->media->VideoPort() : 0;
    SdpDescription sdp =
        LocalSdp(media.audioMask, media.videoMask, withVideo && media.supportVideo && videoPort > 0,
                 m_boundIp, call->media ? call->media->AudioPort() : 0, videoPort);
    call->ownFec = OwnFec(&sdp);
    // Without a camera we can still show the far side's video, so the stream is offered as receive
    // only.
    for (SdpMedia& stream : sdp.media)
        if (stream.kind == "video" && !media::CameraAvailable(media.camera)) stream.direction = "recvonly";
    return sdp;
}

bool ReStack::HasVideo(const ReCall* call) { return call->media && call->media->VideoStarted(); }

std::string ReStack::LocalDescription(ReCall* call, bool withVideo, bool* hasAudio) {
    SdpDescription sdp = CallSdp(call, withVideo);
    *hasAudio = !sdp.media.empty() && sdp.media[0].kind == "audio";
    return FormatSdp(sdp, m_sessionId++);
}

// Must come before the call's first description is built, because CallSdp takes the ports from
// this session and writes 0 without one.
bool ReStack::OpenMedia(ReCall* call) {
    MediaSettings settings = Media();
    media::MediaConfig config;
    config.localIp = m_boundIp;
    config.portFirst = settings.rtpFirst;
    config.portLast = settings.rtpSecond;
    config.capture = settings.captureDevice;
    config.playback = settings.playbackDevice;
    // A video mask of 0 stands for VP8 here. Video is set up only if it is enabled and this build
    // has at least one codec of the mask.
    const int videoMask = settings.videoMask == 0 ? kVideoCodecVp8 : settings.videoMask;
    config.withVideo = settings.supportVideo && (videoMask & BuiltVideoCodecs());
    config.video.camera = settings.camera;
    config.video.width = settings.videoWidth;
    config.video.height = settings.videoHeight;
    config.video.remoteWindow = settings.videoWindow1;
    config.video.previewWindow = settings.videoWindow2;
    config.video.preview = settings.videoPreview;
    config.video.mirror = settings.videoMirror;
    config.video.corner = settings.videoCorner;
    call->media = media::MediaSession::Open(
        config, [this](const std::string& line) { Log(line); },
        [this, call](char digit) {  // the call owns the media session
            Emit(call->handle, EVT_DTMF_RECEIVED, digit, std::string(1, digit));
        });
    return call->media != nullptr;
}

// Needs both descriptions, which OnAnswer or OnIncoming stored before the call was established. If
// audio cannot be agreed or started, the call stays connected without media and without network
// status events.
void ReStack::StartMedia(ReCall* call) {
    media::AgreedAudio audio;
    if (!call->media || !media::AgreeAudio(call->agreedSdp, call->remoteSdp, &audio)) {
        Log("call " + std::to_string(call->handle) + ": no common audio stream");
        return;
    }
    MediaSettings settings = Media();
    audio.sendFec = call->ownFec;
    audio.lossPercent = settings.lossPercent;
    audio.lossSeed = settings.lossSeed;
    if (!call->media->Start(audio)) {
        Log("call " + std::to_string(call->handle) + ": media not started");
        return;
    }
    StartCallVideo(call);
    // The interval has a floor of 100 ms: a setting of 20 or 0 gives 100, which keeps the timer
    // from firing without pause.
    tmr_start(&call->netTimer, static_cast<uint64_t>(std::max(settings.netStatusIntervalMs, 100)),
              ReNetStatusHandler, call);
}

// Called when the call is established and again when a re-INVITE brings video in. No common video
// is a normal case and returns without a log line.
void ReStack::StartCallVideo(ReCall* call) {
    MediaSettings settings = Media();
    media::AgreedVideo video;
    video.sendFec = call->ownFec;
    video.lossPercent = settings.lossPercent;
    video.lossSeed = settings.lossSeed;
    if (!media::AgreeVideo(call->agreedSdp, call->remoteSdp, media::CameraAvailable(settings.camera), &video))
        return;
    if (call->media->StartVideo(video))
        Log("call " + std::to_string(call->handle) + ": video started");
    else
        Log("call " + std::to_string(call->handle) + ": video not started");
}

// The counts run from the start of the stream, so the loss of one interval comes from the
// difference to the last status: 250 expected and 240 received give 10 * 100 / 250 = 4 percent.
void ReStack::OnNetStatus(ReCall* call) {
    if (!call->media) return;
    media::RtpStreamCounts counts = call->media->AudioCounts();
    uint64_t expected = counts.expected - call->netExpected;
    uint64_t received = counts.networkReceived - call->netReceived;
    call->netExpected = counts.expected;
    call->netReceived = counts.networkReceived;
    // Late or repeated packets can make received exceed expected. The test then gives 0, and also
    // prevents an unsigned wrap and a division by zero.
    int loss = expected > received ? static_cast<int>((expected - received) * 100 / expected) : 0;
    Emit(call->handle, EVT_LOCAL_NET_STATUS, loss);
    if (counts.peerLossPercent >= 0) Emit(call->handle, EVT_REMOTE_NET_STATUS, counts.peerLossPercent);
    // A libre timer fires once, so each status starts the next; the interval is read again and a
    // changed setting applies from here.
    tmr_start(&call->netTimer, static_cast<uint64_t>(std::max(Media().netStatusIntervalMs, 100)),
              ReNetStatusHandler, call);
}

// The pointer is borrowed from the call and ends with it in EndCall, so it must not be kept beyond
// the current task.
media::MediaSession* ReStack::StartedMedia(int handle) {
    auto it = m_calls.find(handle);
    if (it == m_calls.end() || !it->second->media || !it->second->media->Started()) return nullptr;
    return it->second->media.get();
}

// All digits are checked before the first is queued, so "12x" sends nothing instead of "12". A
// session with event payload type 0 is refused too.
int ReStack::SendDtmf(int handle, const std::string& digits) {
    if (digits.empty()) return -1;
    for (char digit : digits)
        if (media::DigitToEvent(digit) < 0) return -1;
    media::MediaSession* session = StartedMedia(handle);
    if (!session || session->EventPayloadType() == 0) return -1;
    session->Audio().QueueDigits(digits);
    return 0;
}

// The session is tested first, so no file is read for a call without started media. A file that
// gives no samples is an error.
int ReStack::StartPlayFile(int handle, const std::string& file) {
    media::MediaSession* session = StartedMedia(handle);
    std::vector<int16_t> samples;
    if (!session || !sound::LoadCallSamples(file, &samples) || samples.empty()) return -1;
    session->Audio().PlayFile(std::move(samples));
    return 0;
}

int ReStack::StopPlayFile(int handle) {
    media::MediaSession* session = StartedMedia(handle);
    if (!session) return -1;
    session->Audio().StopFile();
    return 0;
}

// An unknown handle gives 0 as well, the same as a call that plays nothing.
int ReStack::IsPlayingFile(int handle) {
    media::MediaSession* session = StartedMedia(handle);
    return session && session->Audio().PlayingFile() ? 1 : 0;
}

// nQuery picks the numbers: 0 audio, 1 video, 2 audio FEC, 3 video FEC. A bad query or a call
// without started media returns -1 before the result fields are touched; video that is not running
// returns 0 with zeros.
int ReStack::GetMediaInfo(int handle, mediaInfo* info) {
    const int query = info->nQuery;
    if (query < 0 || query > 3) return -1;
    media::MediaSession* session = StartedMedia(handle);
    if (!session) return -1;
    info->nValue = info->nValue1 = info->nValue2 = 0;
    std::memset(info->szCodec, 0, sizeof(info->szCodec));
    if (query == 1) {
        if (!session->VideoStarted()) return 0;
        media::RtpStreamCounts rtp = session->VideoRtpCounts();
        info->nValue = static_cast<int32_t>(session->VideoPackets().lost + session->VideoFrames().dropped);
        // The buffer was zeroed above and the copy stops one short of its size, so a long name is
        // cut but still terminated.
        std::strncpy(info->szCodec, session->VideoCodecName().c_str(), sizeof(info->szCodec) - 1);
        info->nValue1 = static_cast<int32_t>(rtp.jitterMs + 0.5);
        // Average rate in kbit/s: 200000 bytes in 10 seconds give 200000 * 8 / 1000 / 10 = 160.
        // Before any receiving time has passed the result is 0, which avoids the division.
        info->nValue2 = rtp.secondsReceiving > 0
                            ? static_cast<int32_t>(rtp.bytes * 8 / 1000 / rtp.secondsReceiving)
                            : 0;
        return 0;
    }
    if (query == 3) return 0;  // video has no FEC
    media::RtpStreamCounts counts = session->AudioCounts();
    if (query == 0) {
        info->nValue = static_cast<int32_t>(session->AudioPlayout().lost);
        std::strncpy(info->szCodec, session->AudioCodecName().c_str(), sizeof(info->szCodec) - 1);
        info->nValue1 = static_cast<int32_t>(counts.jitterMs + 0.5);
        info->nValue2 = counts.secondsReceiving > 0
                            ? static_cast<int32_t>(counts.bytes * 8 / 1000 / counts.secondsReceiving)
                            : 0;
    } else {
        info->nValue = static_cast<int32_t>(counts.fec.recovered);
        info->nValue1 = static_cast<int32_t>(counts.fec.fecPackets);
        info->nValue2 = static_cast<int32_t>(counts.fec.blocksLost);
    }
    return 0;
}

// The lambda can write to the local `text` because Run returns only after it is done. An unknown
// call, or one without media, gives an empty string; the video counters are added only while video
// runs.
std::string ReStack::MediaCounters(int handle) {
    std::string text;
    Run([&] {
        auto it = m_calls.find(handle);
        if (it == m_calls.end() || !it->second->media) return -1;
        media::RtpStreamCounts rtp = it->second->media->AudioCounts();
        media::PlayoutCounts playout = it->second->media->AudioPlayout();
        text = "rtp=" + std::to_string(it->second->media->AudioPort()) +
               " sent=" + std::to_string(rtp.sent) + " received=" + std::to_string(rtp.received) +
               " foreign=" + std::to_string(rtp.foreign) + " lost=" + std::to_string(playout.lost) +
               " late=" + std::to_string(playout.late) + " dropped=" +
               std::to_string(rtp.simulatedLoss) + " recovered=" + std::to_string(rtp.fec.recovered) +
               " fec=" + std::to_string(rtp.fec.fecPackets) + " fecsent=" +
               std::to_string(rtp.fecSent) + " blockslost=" + std::to_string(rtp.fec.blocksLost) +
               " malformed=" + std::to_string(rtp.fec.malformed);
        if (it->second->media->VideoStarted()) {
            media::VideoCounts video = it->second->media->VideoFrames();
            text += " vsent=" + std::to_string(video.sent) + " vshown=" + std::to_string(video.shown) +
                    " vdropped=" + std::to_string(video.dropped) + " pli=" +
                    std::to_string(it->second->media->VideoRtpCounts().pliSent) + " plirecv=" +
                    std::to_string(it->second->media->VideoRtpCounts().pliReceived) + " vrecovered=" +
                    std::to_string(it->second->media->VideoRtpCounts().fec.recovered);
        }
        return 0;
    });
    return text;
}

// reinvitePending tells the two kinds of answer apart. For the first INVITE the far side's answer
// is both its last description and the agreed one, so it is stored twice; unreadable SDP leaves
// both as they are.
void ReStack::OnAnswer(ReCall* call, const sip_msg* msg) {
    SdpDescription answer;
    const bool parsed = msg && msg->mb && mbuf_get_left(msg->mb) > 0 &&
                        ParseSdp(std::string_view(reinterpret_cast<const char*>(mbuf_buf(msg->mb)),
                                                  mbuf_get_left(msg->mb)),
                                 &answer);
    if (call->reinvitePending) {
        OnReinviteAnswer(call, parsed ? &answer : nullptr);
        return;
    }
    if (!parsed) return;
    call->remoteSdp = answer;
    call->agreedSdp = std::move(answer);
}

// Returns the handle, or a negative code: -106 when the stack, media or an audio codec is not
// available, -103 for a contact that is empty or not accepted by libre, -102 when a call exists
// already or the INVITE cannot be sent.
int ReStack::MakeCall(const std::string& contact, int mediaMode) {
    if (!m_sip) return -106;
    if (!m_calls.empty()) return -102;
    if (contact.empty()) return -103;
    // "bob@pc" becomes "sip:bob@pc", while a contact that starts with "sip:" is used as it is.
    std::string uri = contact.rfind("sip:", 0) == 0 ? contact : "sip:" + contact;
    auto call = std::make_unique<ReCall>();
    if (!OpenMedia(call.get())) return -106;
    bool hasAudio = false;
    std::string sdp = LocalDescription(call.get(), mediaMode == 2, &hasAudio);
    if (!hasAudio) return -106;  // no codec we build is enabled
    std::string address = m_boundIp;
    std::string user;
    std::chrono::milliseconds timeout;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        user = m_userName;
        timeout = m_callTimeout;
        call->handle = m_nextHandle;
    }
    std::string from = "sip:" + user + "@" + address + ":" + std::to_string(m_boundPort);
    call->stack = this;
    call->outgoing = true;
    call->answerSdp = sdp;
    // The timers must be initialised before anything starts or cancels them, and EndCall cancels
    // all three whether or not they ran.
    tmr_init(&call->timer);
    tmr_init(&call->netTimer);
    tmr_init(&call->updateTimer);
    mbuf* desc = SdpBuffer(sdp);
    int err = desc ? sipsess_connect(&call->sess, m_sessSock, uri.c_str(), nullptr, from.c_str(),
                                     user.c_str(), nullptr, 0, "application/sdp", desc,
                                     ReAuthHandler, this, false, ReOfferHandler, ReAnswerHandler,
                                     ReProgressHandler, ReEstablishedHandler, nullptr, nullptr,
                                     ReCloseHandler, call.get(), nullptr)
                   : ENOMEM;
    mem_deref(desc);
    if (err) return err == EINVAL ? -103 : -102;
    {
        // The number is used up only now, so a failed attempt leaves the next call the same
        // handle.
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_nextHandle;
    }
    // Bounds the wait for the call to be set up; OnEstablished cancels it, otherwise OnCallTimeout
    // ends the call with 408.
    tmr_start(&call->timer, static_cast<uint64_t>(timeout.count()), ReCallTimeoutHandler, call.get());
    int handle = call->handle;
    // Moving the unique_ptr does not move the ReCall, so the pointer given to libre and to the
    // timer stays valid.
    m_calls[handle] = std::move(call);
    return handle;
}

// Media is opened only when no call exists. For a second caller the description has zero ports,
// but DecideInvite answers 486 before looking at it. On a refusal the local `call` goes out of
// scope and takes its media session with it.
void ReStack::OnIncoming(const sip_msg* msg) {
    auto call = std::make_unique<ReCall>();
    if (m_calls.empty() && !OpenMedia(call.get())) {
        sip_treply(nullptr, m_sip, msg, 500, "Server Internal Error");
        return;
    }
    SdpDescription local = CallSdp(call.get(), true);
    InviteDecision decision = DecideInvite(*msg, !m_calls.empty(), local, m_sessionId++);
    if (decision.refusal) {
        sip_treply(nullptr, m_sip, msg, static_cast<uint16_t>(decision.refusal),
                   decision.refusal == 486 ? "Busy Here" : "Not Acceptable Here");
        return;
    }
    call->remoteSdp = std::move(decision.offer);
    call->agreedSdp = std::move(decision.answer);
    std::string user;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        user = m_userName;
        call->handle = m_nextHandle++;
    }
    call->stack = this;
    call->answerSdp = decision.answerSdp;
    tmr_init(&call->timer);
    tmr_init(&call->netTimer);
    tmr_init(&call->updateTimer);
    // The 180 carries no SDP. Our answer waits in answerSdp until AnswerCall sends it with the
    // 200.
    int err = sipsess_accept(&call->sess, m_sessSock, msg, 180, "Ringing", user.c_str(),
                             "application/sdp", nullptr, ReAuthHandler, this, false,
                             ReOfferHandler, ReAnswerHandler, ReEstablishedHandler, nullptr,
                             nullptr, ReCloseHandler, call.get(), nullptr);
    if (err) {
        sip_treply(nullptr, m_sip, msg, 500, "Server Internal Error");
        return;
    }
    int handle = call->handle;
    m_calls[handle] = std::move(call);
    Emit(handle, EVT_INCOMING_RELAY, 0);
    Emit(handle, EVT_CALL_INCOMING, 0, decision.eventData);
}

int ReStack::CreateConf(const std::string& contact, int mediaMode) {
    int handle = MakeCall(contact, mediaMode);
    // MakeCall's errors are negative; without this test operator[] would add an empty entry for
    // them and dereference null.
    if (handle > 0) {
        m_calls[handle]->conference = true;
        m_calls[handle]->contact = contact;
    }
    return handle;
}

// Narrower than HangupCall: only an incoming call that was not answered yet can be rejected.
int ReStack::RejectConf(int handle) {
    auto it = m_calls.find(handle);
    if (it == m_calls.end() || it->second->outgoing || it->second->answered) return -1;
    return HangupCall(handle);  // 603
}

// `answered` is set only after the 200 was handed to libre, so a failed try can be repeated and a
// hang-up still rejects. Media starts later, in OnEstablished.
int ReStack::AnswerCall(int handle) {
    auto it = m_calls.find(handle);
    if (it == m_calls.end() || it->second->outgoing || it->second->answered) return -1;
    ReCall& call = *it->second;
    mbuf* desc = SdpBuffer(call.answerSdp);
    int err = desc ? sipsess_answer(call.sess, 200, "OK", desc, nullptr) : ENOMEM;
    mem_deref(desc);
    if (err) return -1;
    call.answered = true;
    return 0;
}

// A waiting incoming call needs the explicit 603 first. The user gets the disconnect event with
// reason 0, as for a normal end.
int ReStack::HangupCall(int handle) {
    auto it = m_calls.find(handle);
    if (it == m_calls.end()) return -1;
    ReCall* call = it->second.get();
    if (!call->outgoing && !call->answered) sipsess_reject(call->sess, 603, "Decline", nullptr);
    EndCall(call, 0);  // the session is freed next: CANCEL while unanswered, else BYE
    return 0;
}

// The single way out for a call, whether by the user, the far side or a timer. `ended` makes a
// second report harmless. The timers stop first because their argument is this call, and the media
// session goes before the event, so no digit is reported after the disconnect.
void ReStack::EndCall(ReCall* call, int reason) {
    if (call->ended) return;
    call->ended = true;
    tmr_cancel(&call->timer);
    tmr_cancel(&call->netTimer);
    tmr_cancel(&call->updateTimer);
    call->media.reset();  // the media threads end before the 4103
    Emit(call->handle, EVT_CALL_DISCONNECTED, reason);
    auto it = m_calls.find(call->handle);
    if (it == m_calls.end()) return;
    // The call leaves m_calls at once, so a new one can be made, but the object lives on until
    // OnQueue frees its session; the push below makes sure that this turn comes.
    g_endedCalls.push_back(std::move(it->second));
    m_calls.erase(it);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_queue) mqueue_push(m_queue, 2, nullptr);
}

// 180 and 183 may both arrive, and more than once; the flag turns them into one ringback event.
void ReStack::OnProgress(ReCall* call, const sip_msg* msg) {
    if (!msg || call->ringing || (msg->scode != 180 && msg->scode != 183)) return;
    call->ringing = true;
    Emit(call->handle, EVT_RINGBACK, 0);
}

// From here ReOfferHandler treats an offer as a re-INVITE. Cancelling the set-up timer also frees
// it for SendReoffer. A conference call is reported with reason 1 and its contact.
void ReStack::OnEstablished(ReCall* call) {
    call->established = true;
    tmr_cancel(&call->timer);
    StartMedia(call);
    if (call->conference)
        Emit(call->handle, EVT_CALL_CONNECTED, 1, call->contact);
    else
        Emit(call->handle, EVT_CALL_CONNECTED, 0);
}

// Works out the reason from what ended the session. A request gives 487 for CANCEL and 0 for
// others such as BYE; a response gives its status, so a busy far side yields 486. Without a
// message, a time-out gives 408 and a reset of an incoming call not yet established gives 487.
void ReStack::OnClosed(ReCall* call, int err, const sip_msg* msg) {
    int reason = 0;
    if (msg && msg->req)
        reason = pl_strcasecmp(&msg->met, "CANCEL") == 0 ? 487 : 0;
    else if (msg)
        reason = msg->scode;
    else if (err == ETIMEDOUT)
        reason = 408;
    else if (err == ECONNRESET && !call->established && !call->outgoing)
        reason = 487;
    EndCall(call, reason);
}

void ReStack::OnCallTimeout(ReCall* call) {
    if (!call->established) EndCall(call, 408);
}

// An earlier registration is dropped first. The credentials must be stored before the request goes
// out, because ReAuthHandler fetches them when the registrar asks. A 0 only means that the request
// was started; the result comes through OnRegisterResponse.
int ReStack::Register(const std::string& user, const std::string& authUser,
                      const std::string& password, const std::string& domain, int port,
                      int expire) {
    if (!m_sip) return -1;
    m_reg = static_cast<::sipreg*>(mem_deref(m_reg));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_authUser = authUser;
        m_password = password;
    }
    std::string registrar = "sip:" + domain + ":" + std::to_string(port);
    std::string aor = "sip:" + user + "@" + domain;
    // A negative expire is sent as 0, since the conversion to unsigned would otherwise turn -1
    // into a huge lifetime.
    int err = sipreg_register(&m_reg, m_sip, registrar.c_str(), aor.c_str(), nullptr, aor.c_str(),
                              static_cast<uint32_t>(expire < 0 ? 0 : expire), user.c_str(), nullptr,
                              0, 0, ReAuthHandler, this, false, ReRegisterHandler, this, nullptr,
                              nullptr);
    if (err) {
        Emit(0, EVT_REGISTER_ERROR, err);
        return -1;
    }
    return 0;
}

// mem_deref returns null, so m_reg is cleared and a second call returns -1.
int ReStack::Unregister() {
    if (!m_reg) return -1;
    m_reg = static_cast<::sipreg*>(mem_deref(m_reg));  // REGISTER with Expires 0
    return 0;
}

// Without a response the libre error is the reason, otherwise the SIP status: 200 reports success,
// 403 a failure. A provisional status below 200 sends no event.
void ReStack::OnRegisterResponse(int err, const sip_msg* msg) {
    if (err || !msg)
        Emit(0, EVT_REGISTER_FAILED, err);
    else if (msg->scode >= 200 && msg->scode < 300)
        Emit(0, EVT_REGISTER_OK, msg->scode);
    else if (msg->scode >= 300)
        Emit(0, EVT_REGISTER_FAILED, msg->scode);
}

}  // namespace sipstack::re
