// DeviceInfoService: cameras through the agent and the SIP-client service's video settings, the
// microphone and speaker volumes through MixerVolume (one controller per volume operation, made on
// its first call, opening the cards once and kept with the service).
//
// Threads: the caller's (the client's UI thread); the controllers are not shared between threads.
#pragma once

#include <memory>
#include <mutex>

#include "biz/Tools/MixerVolume.h"
#include "biz/include/IDeviceInfoService.h"

class DeviceInfoService final : public IDeviceInfoService {
public:
    void GetWebcamList(std::vector<std::string>& list) override;
    int ChangeWebcam(const std::string& name) override;
    bool SetMicrophoneVolume(unsigned value) override;
    bool GetMicrophoneVolume(unsigned& value, unsigned& maximum) override;
    bool SetSpeakerVolume(unsigned value) override;
    bool GetSpeakerVolume(unsigned& value, unsigned& maximum) override;
    int IsReady() override;

private:
    // The operation's controller, made on first use with the system's cards.
    MixerVolume& Controller(std::unique_ptr<MixerVolume>& slot);

    std::mutex m_lock;  // guards making the controllers
    std::unique_ptr<MixerVolume> m_setMicrophone, m_getMicrophone, m_setSpeaker, m_getSpeaker;
};
