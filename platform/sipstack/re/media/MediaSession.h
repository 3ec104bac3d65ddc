// The media of one call, owned by its call on the stack thread: the audio socket pair, the
// playout buffer and the audio threads.
//
// Open binds the sockets (their port goes into our SDP); Start, once both descriptions are
// known, points the sockets at the far side and starts the threads; Stop ends the threads (the
// call's 4103 comes after it). Destruction stops and closes the sockets. The video stream may
// start and stop again during the call (StartVideo, StopVideo); its sockets stay bound.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/sipstack/re/Sdp.h"
#include "platform/sipstack/re/media/AudioPipeline.h"
#include "platform/sipstack/re/media/PlayoutBuffer.h"
#include "platform/sipstack/re/media/Rfc4733.h"
#include "platform/sipstack/re/media/RtpStream.h"
#include "platform/sipstack/re/media/VideoPipeline.h"
#include "platform/sipstack/re/media/VideoDepacketizer.h"

namespace sipstack::media {

// Packets held before playout starts without FEC: one, so a packet waits at most one frame;
// a packet that comes late empties the buffer, which starts again one packet later (the delay
// grows by one frame only where the network needs it).
constexpr size_t kPlayoutDepth = 1;

struct MediaConfig {
    std::string localIp;
    int portFirst = 0, portLast = 0;  // (0, 0): the system's range
    std::string capture, playback;    // audio device names
    bool withVideo = false;           // binds a video socket pair too
    VideoRoute video;                 // camera, size and windows (payload type from the answer)
};

// What a call's audio and video streams share: the far side's address, the FEC of each
// direction, and the loss simulator before the receiving side (tests).
struct AgreedStream {
    std::string remoteIp;
    int remotePort = 0;
    SdpFec sendFec;     // ours, as our description states it
    SdpFec receiveFec;  // the far side's
    int lossPercent = 0;
    uint32_t lossSeed = 0;
};

// The stream agreed for a call's audio: the chosen format.
struct AgreedAudio : AgreedStream {
    SdpFormat format;
    int eventPayloadType = 0;  // telephone-event in the answer; 0 none
};

// The call's video stream: the codec and its payload type, and whether we send (a camera and a
// far side that receives).
struct AgreedVideo : AgreedStream {
    std::string codec;  // SDP encoding name
    int payloadType = 0;
    bool send = false;
};

// The first built codec of the answer's video stream (the answering side's choice) with the far
// side's video address; false when there is none.
// We send when `camera` is one and the far side's description lets it receive.
bool AgreeVideo(const SdpDescription& answer, const SdpDescription& remote, bool camera,
                AgreedVideo* out);

// The first audio format of `answer` (the answering side's choice) that we build, with the far
// side's address from `remote`; false when there is none.
bool AgreeAudio(const SdpDescription& answer, const SdpDescription& remote, AgreedAudio* out);

class MediaSession {
public:
    using DigitHandler = std::function<void(char digit)>;

    // `onDigit` gets each received telephone event, on the stack thread.
    static std::unique_ptr<MediaSession> Open(const MediaConfig& config, AudioPipeline::Log log,
                                              DigitHandler onDigit);
    ~MediaSession();

    int AudioPort() const { return m_audio->Port(); }
    int VideoPort() const { return m_video ? m_video->Port() : 0; }
    bool Start(const AgreedAudio& audio);
    // Starts the video stream (after Start), also again after StopVideo; false without a video
    // socket pair.
    bool StartVideo(const AgreedVideo& video);
    // Ends the video threads; received video is dropped until the next StartVideo.
    void StopVideo();
    bool VideoStarted() const { return m_videoStarted; }
    void Stop();
    bool Started() const { return m_started; }

    AudioPipeline& Audio() { return *m_pipeline; }
    const std::string& AudioCodecName() const { return m_codecName; }
    uint8_t EventPayloadType() const { return m_eventPayloadType; }
    RtpStreamCounts AudioCounts() const { return m_audio->Counts(); }
    PlayoutCounts AudioPlayout() const { return m_buffer.Counts(); }
    RtpStreamCounts VideoRtpCounts() const { return m_video ? m_video->Counts() : RtpStreamCounts{}; }
    VideoCounts VideoFrames() const { return m_videoPipeline ? m_videoPipeline->Counts() : VideoCounts{}; }
    VideoDepacketizerCounts VideoPackets() const {
        return m_depacketizer ? m_depacketizer->Counts() : VideoDepacketizerCounts{};
    }
    const std::string& VideoCodecName() const { return m_videoCodec; }
    void SetSending(bool on);

private:
    MediaSession() = default;

    MediaConfig m_config;
    DigitHandler m_onDigit;
    TelephoneEventDetector m_digits;
    uint8_t m_eventPayloadType = 0;
    std::string m_codecName;
    std::unique_ptr<RtpStream> m_audio;
    PlayoutBuffer m_buffer{kPlayoutDepth};
    std::unique_ptr<AudioPipeline> m_pipeline;
    bool m_started = false;
    std::unique_ptr<RtpStream> m_video;
    std::unique_ptr<VideoDepacketizer> m_depacketizer;  // stack thread, from StartVideo
    std::string m_videoCodec;
    std::unique_ptr<VideoPipeline> m_videoPipeline;
    bool m_videoStarted = false;
};

}  // namespace sipstack::media
