// The speaker and microphone volumes of the first sound card (speaker: master and PCM elements;
// microphone: capture volume, selection: capture switch). Results as the volume exports give
// them: a volume, 0, 1 for a missing element or selection, or a positive mixer error code.
// One mutex guards the backend: the exports call it from any thread.
#pragma once

#include <memory>
#include <mutex>

#include "platform/sound/MixerBackend.h"

namespace morvik {

class CMixer {
public:
    CMixer();
    virtual ~CMixer() = default;
    CMixer(const CMixer&) = delete;
    CMixer& operator=(const CMixer&) = delete;

    int GetSpeakerVolume();
    int SetSpeakerVolume(int value);
    int GetMicVolume();
    int SetMicVolume(int value);
    // Replaces the backend (tests).
    void SetBackend(std::unique_ptr<sound::IMixerBackend> backend);

private:
    std::mutex m_mutex;
    std::unique_ptr<sound::IMixerBackend> m_backend;
    int m_nLastResult = 0;
};

}  // namespace morvik
