// The "wavfile:PATH" test devices on the stack's clock. Capture gives the file's samples, then
// silence (silence throughout when the file cannot be read); playback writes every sample it is
// given to the file, silence too, and keeps the header's sizes right when it is destroyed.
#pragma once

#include <string>
#include <vector>

#include "platform/sound/AudioDevice.h"
#include "platform/sound/FramePacer.h"
#include "platform/sound/WavWriter.h"

namespace sound {

class WavFileCapture : public AudioCapture {
public:
    explicit WavFileCapture(const std::string& path);
    void Read(int16_t* samples, size_t count) override;
    int64_t FirstSampleTime() const override { return m_pacer.Start(); }
    bool Ended() const override { return m_at >= m_samples.size(); }

private:
    std::vector<int16_t> m_samples;
    size_t m_at = 0;
    FramePacer m_pacer;
};

class WavFilePlayback : public AudioPlayback {
public:
    explicit WavFilePlayback(const std::string& path);
    void Write(const int16_t* samples, size_t count) override;
    int64_t FirstSampleTime() const override { return m_pacer.Start(); }

private:
    WavWriter m_writer;
    FramePacer m_pacer;
};

// Capture or playback that gives or takes silence on the clock: a device that failed.
class SilentCapture : public AudioCapture {
public:
    void Read(int16_t* samples, size_t count) override;
    int64_t FirstSampleTime() const override { return m_pacer.Start(); }

private:
    FramePacer m_pacer;
};

class SilentPlayback : public AudioPlayback {
public:
    void Write(const int16_t* samples, size_t count) override;
    int64_t FirstSampleTime() const override { return m_pacer.Start(); }

private:
    FramePacer m_pacer;
};

}  // namespace sound
