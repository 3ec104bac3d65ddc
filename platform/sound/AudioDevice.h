// Capture and playback devices of the call media: 48 kHz mono 16-bit frames.
//
// Names: "" is ALSA's "default"; "wavfile:PATH" is the test device on the stack's clock (capture
// reads the WAV, playback writes everything it plays, silence too); any other name is an ALSA
// PCM. A device that cannot be opened or fails later gives silence on the same clock instead of
// failing the call.
//
// Threads: one device is used by one thread at a time; Read and Write block until the frame is
// due (a device's own pace, or the clock), so a thread that loops on them runs in real time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sound {

constexpr int kCallRate = 48000;
constexpr size_t kCallFrame = 960;  // 20 ms at kCallRate

class AudioCapture {
public:
    virtual ~AudioCapture() = default;
    // Fills `count` samples, waiting until they are due.
    virtual void Read(int16_t* samples, size_t count) = 0;
    // The monotonic time (steady clock, ns) of the first sample read; 0 before.
    virtual int64_t FirstSampleTime() const = 0;
    // True once a finite source (a file) has given all it holds.
    virtual bool Ended() const { return false; }
};

class AudioPlayback {
public:
    virtual ~AudioPlayback() = default;
    // Plays `count` samples, waiting until the device takes them.
    virtual void Write(const int16_t* samples, size_t count) = 0;
    virtual int64_t FirstSampleTime() const = 0;
};

std::unique_ptr<AudioCapture> OpenCapture(const std::string& name);
std::unique_ptr<AudioPlayback> OpenPlayback(const std::string& name);

// ALSA's PCM device names for playback or capture (hints; "null" left out).
std::vector<std::string> AudioDeviceNames(bool capture);

}  // namespace sound
