// A call's audio threads: the sender (capture or playing file -> encoder -> outlet) and the
// receiver (playout buffer -> decoder or concealment -> playback), each opening its own device.
//
// Stop sets the stop flag and joins both; a device read or write blocks at most one frame, so
// it returns within about 20 ms, and the devices are closed (a wavfile output is complete) when
// it returns. Hold (SetSending false) keeps capturing but sends nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sipstack/re/media/AudioCodec.h"
#include "platform/sipstack/re/media/PacketOutlet.h"
#include "platform/sipstack/re/media/PlayoutBuffer.h"

namespace sipstack::media {

struct AudioRoute {
    std::string capture;   // device names (platform/sound)
    std::string playback;
    std::string codecName;
    int codecRate = 0;
    uint8_t payloadType = 0;
    uint8_t eventPayloadType = 0;  // telephone-event; 0 when the far side took none
};

class AudioPipeline {
public:
    using Log = std::function<void(const std::string&)>;

    AudioPipeline(PacketOutlet* outlet, PlayoutBuffer* buffer, Log log);
    ~AudioPipeline() { Stop(); }
    AudioPipeline(const AudioPipeline&) = delete;
    AudioPipeline& operator=(const AudioPipeline&) = delete;

    // False when the route's codec is not built.
    bool Start(const AudioRoute& route);
    void Stop();

    void SetSending(bool on) { m_sending.store(on); }
    // Sends the digits (checked by the caller) as RFC 4733 events in place of audio, in order.
    void QueueDigits(const std::string& digits);
    // The file's samples replace the capture until they end.
    void PlayFile(std::vector<int16_t> samples);
    void StopFile();
    bool PlayingFile() const;

private:
    void SendLoop(std::unique_ptr<AudioCodec> codec, AudioRoute route);
    void ReceiveLoop(std::unique_ptr<AudioCodec> codec, AudioRoute route);
    // Replaces the frame with the playing file's next samples, if any.
    void MixFile(int16_t* frame);
    // The next telephone-event payload in place of this frame's audio; false when none is due.
    bool NextEvent(uint32_t audioTimestamp, std::vector<uint8_t>* payload, bool* marker);

    PacketOutlet* m_outlet;
    PlayoutBuffer* m_buffer;
    Log m_log;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_sending{true};
    std::thread m_sender, m_receiver;

    std::mutex m_digitMutex;
    std::string m_digits;          // queued, not yet started
    int m_eventFrame = -1;         // frame of the current digit's events; -1 none
    uint8_t m_event = 0;
    uint32_t m_eventTimestamp = 0;

    mutable std::mutex m_fileMutex;
    std::vector<int16_t> m_file;
    size_t m_fileAt = 0;
};

}  // namespace sipstack::media
