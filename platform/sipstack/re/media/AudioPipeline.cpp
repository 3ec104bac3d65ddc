/*
 * Moves a call's sound both ways, one 20 ms frame at a time. The sending loop reads a capture
 * frame, lets a playing file overwrite it, then sends either a telephone event or the encoded
 * frame under one running timestamp. The receiving loop gathers decoded or concealed samples until
 * a whole frame can be played. Other threads steer the loops through two atomic flags and through
 * the digit queue and file buffer, each under its own mutex. The log callback runs on both loop
 * threads.
 */
#include "platform/sipstack/re/media/AudioPipeline.h"

#include <algorithm>

#include "platform/sipstack/re/media/Rfc4733.h"
#include "platform/sound/AudioDevice.h"

namespace sipstack::media {

// Outlet and buffer are borrowed, so they must stay valid until Stop has joined the threads that
// use them.
AudioPipeline::AudioPipeline(PacketOutlet* outlet, PlayoutBuffer* buffer, Log log)
    : m_outlet(outlet), m_buffer(buffer), m_log(std::move(log)) {}

// Stop comes first because assigning to a std::thread that is still joinable ends the process.
// Each loop gets a codec instance of its own, as the two run at the same time. Both are made
// before a thread starts, so a failure leaves nothing running.
bool AudioPipeline::Start(const AudioRoute& route) {
    Stop();
    auto encoder = MakeAudioCodec(route.codecName, route.codecRate);
    auto decoder = MakeAudioCodec(route.codecName, route.codecRate);
    if (!encoder || !decoder) return false;
    m_stop.store(false);
    m_sender = std::thread(&AudioPipeline::SendLoop, this, std::move(encoder), route);
    m_receiver = std::thread(&AudioPipeline::ReceiveLoop, this, std::move(decoder), route);
    return true;
}

// The flag must be set before the joins, or the loops would not end. The joinable checks allow a
// call before Start or a second call. Neither loop may call this, since a thread cannot join
// itself.
void AudioPipeline::Stop() {
    m_stop.store(true);
    if (m_sender.joinable()) m_sender.join();
    if (m_receiver.joinable()) m_receiver.join();
}

void AudioPipeline::PlayFile(std::vector<int16_t> samples) {
    std::lock_guard<std::mutex> lock(m_fileMutex);
    m_file = std::move(samples);
    m_fileAt = 0;
}

void AudioPipeline::StopFile() {
    std::lock_guard<std::mutex> lock(m_fileMutex);
    m_file.clear();
    m_fileAt = 0;
}

bool AudioPipeline::PlayingFile() const {
    std::lock_guard<std::mutex> lock(m_fileMutex);
    return m_fileAt < m_file.size();
}

namespace {

// Per digit: five 20 ms event packets, three end packets, then two frames of audio.
constexpr int kEventFrames = 5, kEndFrames = 3, kGapFrames = 2;
constexpr uint16_t kEventStep = kTelephoneEventRate / 50;

}  // namespace

void AudioPipeline::QueueDigits(const std::string& digits) {
    std::lock_guard<std::mutex> lock(m_digitMutex);
    m_digits += digits;
}

bool AudioPipeline::NextEvent(uint32_t audioTimestamp, std::vector<uint8_t>* payload, bool* marker) {
    std::lock_guard<std::mutex> lock(m_digitMutex);
    // A new digit starts only when the last one's ten frames are over. Its timestamp is fixed here
    // and reused for all its packets, which marks them as one event.
    if (m_eventFrame < 0) {
        if (m_digits.empty()) return false;
        m_event = static_cast<uint8_t>(DigitToEvent(m_digits.front()));
        m_digits.erase(0, 1);
        m_eventFrame = 0;
        m_eventTimestamp = audioTimestamp;
    }
    // Frames 0 to 4 give event packets, 5 to 7 end packets, and 8 and 9 return false so that audio
    // goes out; frame 9 also resets the counter to -1.
    const int frame = m_eventFrame++;
    if (frame >= kEventFrames + kEndFrames) {
        if (m_eventFrame >= kEventFrames + kEndFrames + kGapFrames) m_eventFrame = -1;
        return false;  // the gap: audio
    }
    TelephoneEvent event;
    event.event = m_event;
    event.end = frame >= kEventFrames;
    // The duration grows by one step per packet and stops at five: with a step of 160 it runs 160,
    // 320 up to 800, and the three end packets repeat 800.
    event.duration = static_cast<uint16_t>(kEventStep * std::min(frame + 1, kEventFrames));
    payload->resize(4);
    WriteTelephoneEvent(event, payload->data());
    *marker = frame == 0;
    return true;
}

void AudioPipeline::MixFile(int16_t* frame) {
    std::lock_guard<std::mutex> lock(m_fileMutex);
    if (m_fileAt >= m_file.size()) return;
    size_t take = std::min(sound::kCallFrame, m_file.size() - m_fileAt);
    std::copy_n(m_file.data() + m_fileAt, take, frame);
    // A file's last piece may be shorter than a frame; silence fills the rest so that no captured
    // sound follows it within the frame.
    std::fill(frame + take, frame + sound::kCallFrame, 0);
    m_fileAt += take;
}

void AudioPipeline::SendLoop(std::unique_ptr<AudioCodec> codec, AudioRoute route) {
    auto capture = sound::OpenCapture(route.capture);
    const uint32_t step = static_cast<uint32_t>(codec->ClockRate() / 50);
    uint32_t timestamp = 0;
    bool first = true, ended = false;
    int16_t frame[sound::kCallFrame];
    std::vector<uint8_t> payload(kMaxAudioPayload);
    while (!m_stop.load()) {
        capture->Read(frame, sound::kCallFrame);
        if (first && m_log)
            m_log("audio capture " + route.capture + " first sample at " +
                  std::to_string(capture->FirstSampleTime()) + " ns");
        if (!ended && capture->Ended() && m_log) m_log("audio capture " + route.capture + " ended");
        ended = capture->Ended();
        MixFile(frame);
        std::vector<uint8_t> event;
        bool eventMarker = false;
        if (route.eventPayloadType && NextEvent(timestamp, &event, &eventMarker)) {
            if (m_sending.load())
                m_outlet->Send(route.eventPayloadType, eventMarker, m_eventTimestamp, std::move(event));
        } else if (m_sending.load()) {
            size_t size = codec->Encode(frame, payload.data(), payload.size());
            if (size > 0)
                m_outlet->Send(route.payloadType, first,
                               timestamp, std::vector<uint8_t>(payload.begin(), payload.begin() + static_cast<long>(size)));
            first = false;
        }
        // Time advances for each captured frame, also while events replace audio or sending is
        // off, so the far side sees the true gap. A step is 160 at a clock of 8000 and 960 at
        // 48000.
        timestamp += step;
    }
}

void AudioPipeline::ReceiveLoop(std::unique_ptr<AudioCodec> codec, AudioRoute route) {
    auto playback = sound::OpenPlayback(route.playback);
    std::vector<int16_t> pending;
    std::vector<int16_t> decoded(kMaxDecodedSamples);
    bool first = true;
    while (!m_stop.load()) {
        while (pending.size() < sound::kCallFrame) {
            PlayoutSlot slot = m_buffer->Take();
            size_t count = 0;
            if (slot.kind == PlayoutSlot::Empty) {
                // With nothing to play, the samples already pending are kept and padded with
                // silence to one frame, so playback is still written on time.
                pending.resize(sound::kCallFrame, 0);
                break;
            }
            if (slot.kind == PlayoutSlot::Packet && slot.payloadType == route.payloadType)
                count = codec->Decode(slot.payload.data(), slot.payload.size(), decoded.data(),
                                      decoded.size());
            // A lost packet, another payload type and a refused payload all arrive here with count
            // 0 and are concealed alike.
            if (count == 0) count = codec->Conceal(decoded.data(), decoded.size());
            pending.insert(pending.end(), decoded.begin(), decoded.begin() + static_cast<long>(count));
        }
        playback->Write(pending.data(), sound::kCallFrame);
        // Only one frame is removed; a payload holding 60 ms thus feeds three writes before the
        // buffer is asked again.
        pending.erase(pending.begin(), pending.begin() + static_cast<long>(sound::kCallFrame));
        if (first && m_log)
            m_log("audio playback " + route.playback + " first sample at " +
                  std::to_string(playback->FirstSampleTime()) + " ns");
        first = false;
    }
}

}  // namespace sipstack::media
