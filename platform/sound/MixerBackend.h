// A sound card's simple mixer as the agent's volume controls use it. Volumes are 0..0xFFFF,
// scaled to the element's own range. Results: 0, or a positive error code.
#pragma once

#include <memory>
#include <string>

namespace sound {

enum class MixerElement { Master, Pcm, Capture };

// Error codes of the mixer (positive, as the caller reports them).
constexpr int kMixerErrorDevice = 2;     // no mixer device
constexpr int kMixerErrorNoLine = 1024;  // the element does not exist
constexpr int kMixerErrorFailed = 1025;  // the element refused the operation

class IMixerBackend {
public:
    virtual ~IMixerBackend() = default;
    virtual int GetVolume(MixerElement element, int* value) = 0;
    virtual int SetVolume(MixerElement element, int value) = 0;
    // The capture switch: whether the microphone is selected for recording.
    virtual int GetCaptureSwitch(bool* on) = 0;
    virtual int SetCaptureSwitch(bool on) = 0;
};

// The simple mixer of ALSA card `device` ("default"); a mixer of a fresh in-memory card
// (NullMixerCard.h) when the card has no mixer.
std::unique_ptr<IMixerBackend> OpenMixer(const std::string& device);
// The same, but null when the card has no mixer.
std::unique_ptr<IMixerBackend> OpenAlsaMixer(const std::string& device);

}  // namespace sound
