// Call audio on an ALSA PCM (48 kHz mono S16, 60 ms latency). When the device cannot be opened
// or fails beyond recovery, it goes on as silence on the clock.
#pragma once

#include <string>

#include "platform/sound/AudioDevice.h"
#include "platform/sound/WavFileDevice.h"

typedef struct _snd_pcm snd_pcm_t;

namespace sound {

class AlsaCapture : public AudioCapture {
public:
    explicit AlsaCapture(const std::string& name);
    ~AlsaCapture() override;
    void Read(int16_t* samples, size_t count) override;
    int64_t FirstSampleTime() const override;

private:
    snd_pcm_t* m_pcm = nullptr;
    int64_t m_first = 0;
    SilentCapture m_silence;
};

class AlsaPlayback : public AudioPlayback {
public:
    explicit AlsaPlayback(const std::string& name);
    ~AlsaPlayback() override;
    void Write(const int16_t* samples, size_t count) override;
    int64_t FirstSampleTime() const override;

private:
    snd_pcm_t* m_pcm = nullptr;
    int64_t m_first = 0;
    SilentPlayback m_silence;
};

}  // namespace sound
