/*
 * Turns negotiated SDP into running audio and video. AgreeAudio and AgreeVideo reduce the answer
 * and the peer's description to one codec and destination each; Open creates the streams and
 * pipelines, and Start has to succeed before StartVideo will do anything. Received audio goes from
 * the stream's callback into the playout buffer, and telephone events also to the digit decoder.
 * Received video passes through the depacketizer to the video pipeline, and a loss that no
 * finished frame can report leads to a key frame request.
 */
#include "platform/sipstack/re/media/MediaSession.h"

#include "platform/sipstack/re/media/AudioCodec.h"
#include "platform/sipstack/re/media/VideoCodec.h"
#include "platform/sipstack/re/media/FecParams.h"

namespace sipstack::media {

bool AgreeAudio(const SdpDescription& answer, const SdpDescription& remote, AgreedAudio* out) {
    const SdpMedia* remoteAudio = nullptr;
    // Port 0 marks a refused stream. The loop does not stop at a match, so the last audio section
    // with a port counts.
    for (const SdpMedia& media : remote.media)
        if (media.kind == "audio" && media.port > 0) remoteAudio = &media;
    if (!remoteAudio) return false;
    for (const SdpMedia& media : answer.media) {
        if (media.kind != "audio" || media.port == 0) continue;
        // Cleared for each section so that no type from an earlier one remains; 0 stands for no
        // telephone events. The event format is looked up in a loop of its own because the next
        // loop returns at the first usable codec.
        out->eventPayloadType = 0;
        for (const SdpFormat& format : media.formats)
            if (format.name == "telephone-event") out->eventPayloadType = format.payloadType;
        for (const SdpFormat& format : media.formats) {
            // The codec is made only to see whether it is supported and is dropped at once. The
            // first supported format wins, so the answer's order decides.
            if (!MakeAudioCodec(format.name, format.rate)) continue;
            out->remoteIp = remote.address;
            out->remotePort = remoteAudio->port;
            out->format = format;
            out->receiveFec = remoteAudio->fec;
            return true;
        }
    }
    return false;
}

bool AgreeVideo(const SdpDescription& answer, const SdpDescription& remote, bool camera,
                AgreedVideo* out) {
    const SdpMedia* remoteVideo = nullptr;
    for (const SdpMedia& media : remote.media)
        if (media.kind == "video" && media.port > 0) remoteVideo = &media;
    if (!remoteVideo) return false;
    for (const SdpMedia& media : answer.media) {
        if (media.kind != "video" || media.port == 0) continue;
        for (const SdpFormat& format : media.formats) {
            const VideoCodec* codec = FindVideoCodec(format.name);
            if (!codec || !SdpFormatUsable(format)) continue;
            out->codec = codec->sdpName;
            out->remoteIp = remote.address;
            out->remotePort = remoteVideo->port;
            out->payloadType = format.payloadType;
            // The direction is given from the peer's side: "recvonly" means that it wants our
            // video, while "sendonly" and "inactive" turn sending off.
            out->send = camera && (remoteVideo->direction == "sendrecv" || remoteVideo->direction == "recvonly");
            out->receiveFec = remoteVideo->fec;
            return true;
        }
    }
    return false;
}

std::unique_ptr<MediaSession> MediaSession::Open(const MediaConfig& config, AudioPipeline::Log log,
                                                 DigitHandler onDigit) {
    std::unique_ptr<MediaSession> session(new MediaSession());
    session->m_config = config;
    session->m_onDigit = std::move(onDigit);
    session->m_audio = RtpStream::Open(config.localIp, config.portFirst, config.portLast);
    if (!session->m_audio) return nullptr;
    if (config.withVideo) {
        session->m_video = RtpStream::Open(config.localIp, config.portFirst, config.portLast);
        if (!session->m_video) return nullptr;
        // `log` is not moved here because the audio pipeline still takes it below.
        session->m_videoPipeline = std::make_unique<VideoPipeline>(session->m_video.get(), log);
    }
    session->m_pipeline =
        std::make_unique<AudioPipeline>(session->m_audio.get(), &session->m_buffer, std::move(log));
    return session;
}

// The pipelines hold plain pointers to the streams and the playout buffer, so they are stopped
// before any member is destroyed.
MediaSession::~MediaSession() { Stop(); }

// Once started, a further call returns true without applying the new parameters. Receiving FEC
// deepens the playout buffer: k = 5 gives a depth of 6, or 11 when interleaved.
bool MediaSession::Start(const AgreedAudio& audio) {
    if (m_started) return true;
    PlayoutBuffer* buffer = &m_buffer;
    auto params = [](const SdpFec& fec) { return FecParams{fec.k, fec.m, fec.interleaved}; };
    m_audio->ConfigureFec(params(audio.sendFec), params(audio.receiveFec));
    m_audio->SimulateLoss(audio.lossPercent, audio.lossSeed);
    // With FEC, a lost packet may come back once its block's FEC packets arrived.
    if (audio.receiveFec.k > 0)
        m_buffer.SetDepth(static_cast<size_t>(audio.receiveFec.k * (audio.receiveFec.interleaved ? 2 : 1) + 1));
    // Stored before SetRemote, since the receive callback reads it.
    m_eventPayloadType = static_cast<uint8_t>(audio.eventPayloadType);
    m_codecName = audio.format.name;
    m_audio->SetMediaClock(static_cast<uint8_t>(audio.format.payloadType), audio.format.rate);
    if (!m_audio->SetRemote(audio.remoteIp, audio.remotePort,
                            [this, buffer](uint16_t seq, uint8_t pt, bool, uint32_t timestamp,
                                           const uint8_t* payload, size_t size) {
                                buffer->Put(seq, pt, payload, size);
                                // Without telephone events the type is 0, which is also PCMU's
                                // payload type; the second test keeps such audio away from the
                                // digit decoder.
                                if (pt != m_eventPayloadType || pt == 0) return;
                                char digit = m_digits.Take(timestamp, payload, size);
                                if (digit && m_onDigit) m_onDigit(digit);
                            }))
        return false;
    AudioRoute route{m_config.capture, m_config.playback, audio.format.name, audio.format.rate,
                     static_cast<uint8_t>(audio.format.payloadType), m_eventPayloadType};
    m_started = m_pipeline->Start(route);
    return m_started;
}

// Returns false while audio is not running or when the session was opened without video.
bool MediaSession::StartVideo(const AgreedVideo& video) {
    if (!m_video || !m_started) return false;
    if (m_videoStarted) return true;
    const VideoCodec* codec = FindVideoCodec(video.codec);
    if (!codec) return false;
    // a fresh depacketizer: a restarted sender's timestamps begin again
    m_depacketizer = std::make_unique<VideoDepacketizer>(codec->payload);
    m_videoCodec = codec->sdpName;
    VideoPipeline* pipeline = m_videoPipeline.get();
    const auto payloadType = static_cast<uint8_t>(video.payloadType);
    m_video->SetMediaClock(payloadType, static_cast<int>(kVideoClock));
    m_video->OnKeyFrameRequest([pipeline] { pipeline->KeyFrameRequested(); });
    m_video->ConfigureFec(FecParams{video.sendFec.k, video.sendFec.m, video.sendFec.interleaved},
                          FecParams{video.receiveFec.k, video.receiveFec.m, video.receiveFec.interleaved});
    // The different seed keeps audio and video from dropping packets in the same pattern.
    m_video->SimulateLoss(video.lossPercent, video.lossSeed + 1);
    if (!m_video->SetRemote(video.remoteIp, video.remotePort,
                            [this, pipeline, payloadType](uint16_t seq, uint8_t pt, bool marker,
                                                          uint32_t timestamp, const uint8_t* payload,
                                                          size_t size) {
                                // The flag is set only after the pipeline has started, so earlier
                                // packets are dropped, as are those that arrive after StopVideo,
                                // which leaves this callback in place.
                                if (pt != payloadType || !m_videoStarted) return;
                                std::vector<VideoDepacketizer::Frame> frames;
                                bool lost = m_depacketizer->Add(seq, marker, timestamp, payload, size, &frames);
                                for (VideoDepacketizer::Frame& frame : frames) {
                                    // Only the first frame finished after a loss carries the flag.
                                    // If a loss comes with two frames, they are passed with true
                                    // and false, and no key frame is requested here.
                                    pipeline->PutFrame(std::move(frame.data), lost);
                                    lost = false;
                                }
                                if (lost) m_video->RequestKeyFrame();
                            }))
        return false;
    // The configured route is copied, and the negotiated codec, payload type and direction replace
    // its own, so the configuration stays the same for a later start.
    VideoRoute route = m_config.video;
    route.codec = m_videoCodec;
    route.payloadType = payloadType;
    route.send = video.send;
    m_videoStarted = m_videoPipeline->Start(route);
    return m_videoStarted;
}

void MediaSession::SetSending(bool on) {
    if (m_pipeline) m_pipeline->SetSending(on);
    if (m_videoPipeline) m_videoPipeline->SetSending(on);
}

// Audio keeps running, and StartVideo can be called again, with another codec if need be.
void MediaSession::StopVideo() {
    if (m_videoPipeline) m_videoPipeline->Stop();
    m_videoStarted = false;
}

// Clearing both flags lets Start run again. The destructor comes here too, even after an explicit
// Stop or without any Start, so both pipelines' Stop must bear repeated and early calls.
void MediaSession::Stop() {
    if (m_videoPipeline) m_videoPipeline->Stop();
    if (m_pipeline) m_pipeline->Stop();
    m_started = m_videoStarted = false;
}

}  // namespace sipstack::media
