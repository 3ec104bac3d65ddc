/*
 * Turns each volume request into one or more backend calls made under one mutex, keeps the latest
 * backend code in m_nLastResult, and folds codes and volumes into the single int the caller gets.
 */
#include "agent/CMixer.h"

namespace morvik {

using sound::MixerElement;

CMixer::CMixer() : m_backend(sound::OpenMixer("default")) {}

void CMixer::SetBackend(std::unique_ptr<sound::IMixerBackend> backend) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_backend = std::move(backend);
}

int CMixer::GetSpeakerVolume() {
    std::lock_guard<std::mutex> lock(m_mutex);
    int value = 0;
    m_nLastResult = m_backend->GetVolume(MixerElement::Master, &value);
    return m_nLastResult != 0 ? m_nLastResult : value;
}

int CMixer::SetSpeakerVolume(int value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Master goes first: if it fails, PCM is not touched. A missing PCM line gives 1, although
    // Master has by then been set.
    m_nLastResult = m_backend->SetVolume(MixerElement::Master, value);
    if (m_nLastResult != 0) return m_nLastResult;
    m_nLastResult = m_backend->SetVolume(MixerElement::Pcm, value);
    if (m_nLastResult == sound::kMixerErrorNoLine) return 1;
    return m_nLastResult;
}

int CMixer::GetMicVolume() {
    std::lock_guard<std::mutex> lock(m_mutex);
    bool selected = false;
    m_nLastResult = m_backend->GetCaptureSwitch(&selected);
    if (m_nLastResult != 0) return 1;
    if (!selected) return 0;
    int value = 0;
    m_nLastResult = m_backend->GetVolume(MixerElement::Capture, &value);
    return m_nLastResult != 0 ? 1 : value;
}

int CMixer::SetMicVolume(int value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Zero only turns the capture switch off and leaves the capture volume as it was; GetMicVolume
    // then returns 0 without reading a volume.
    if (value == 0) {
        m_nLastResult = m_backend->SetCaptureSwitch(false);
        return m_nLastResult == 0 ? 0 : 1;
    }
    m_nLastResult = m_backend->SetCaptureSwitch(true);
    if (m_nLastResult != 0) return 1;
    m_nLastResult = m_backend->SetVolume(MixerElement::Capture, value);
    return m_nLastResult;
}

}  // namespace morvik
