/*
 * Passes camera and volume requests on to the agent and the mixer. A camera change reaches both
 * the running agent and the settings file. Each volume operation fetches its own mixer controller
 * and runs its steps in order, stopping at the first that fails.
 */
#include "biz/Services/DeviceInfoService.h"

#include <cstring>

#include "biz/Agent/AgentCalls.h"
#include "biz/Services/HelperService.h"
#include "biz/Services/SIPClientService.h"
#include "biz/Services/SipClientSettings.h"
#include "biz/Services/ServiceManager.h"

void DeviceInfoService::GetWebcamList(std::vector<std::string>& list) {
    char buffer[1024] = {};
    Agent().SIP_GetWebCamList(buffer, sizeof buffer);
    SplitWebcamList(buffer, sizeof buffer, list);
}

int DeviceInfoService::ChangeWebcam(const std::string& name) {
    VideoSetting video{};
    // The name needs room for its closing zero, so the longest accepted one is a byte shorter than
    // szCamera.
    if (name.size() >= sizeof(video.szCamera)) return -1;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) return -1;  // the name goes into the settings file
    }
    ServiceManager* manager = ServiceManager::Instance();
    SIPClientService* sip = manager ? manager->GetSIPClientService() : nullptr;
    HelperService* helper = manager ? manager->GetHelperService() : nullptr;
    // Checked before anything changes, so the agent is not switched when the choice cannot be
    // written down.
    if (!sip || !helper) return -1;
    // Starts from the current settings so that only the camera differs. Clearing the field first
    // removes the rest of a longer old name and leaves the closing zero.
    video = sip->VideoSettings();
    std::memset(video.szCamera, 0, sizeof video.szCamera);
    std::memcpy(video.szCamera, name.data(), name.size());
    Agent().SIP_SetVideoSetting(&video);
    helper->WriteSetting("VIDEO", "DriverName", name);
    return 0;
}

MixerVolume& DeviceInfoService::Controller(std::unique_ptr<MixerVolume>& slot) {
    // The lock covers only the creation; a filled slot is not replaced, so the reference stays
    // valid for the service's life.
    std::lock_guard<std::mutex> guard(m_lock);
    if (!slot) slot = std::make_unique<MixerVolume>(SystemMixerCards());
    return *slot;
}

bool DeviceInfoService::SetMicrophoneVolume(unsigned value) {
    MixerVolume& mixer = Controller(m_setMicrophone);
    return mixer.Open() && mixer.FindMicrophone() && mixer.SetMicrophoneVolume(value);
}

bool DeviceInfoService::GetMicrophoneVolume(unsigned& value, unsigned& maximum) {
    MixerVolume& mixer = Controller(m_getMicrophone);
    // MixerVolume takes the maximum first, the reverse of this method's parameters.
    return mixer.Open() && mixer.FindMicrophone() && mixer.GetMicrophoneVolume(maximum, value);
}

bool DeviceInfoService::SetSpeakerVolume(unsigned value) {
    // The speakers need no microphone line.
    MixerVolume& mixer = Controller(m_setSpeaker);
    return mixer.Open() && mixer.SetSpeakerVolume(value);
}

bool DeviceInfoService::GetSpeakerVolume(unsigned& value, unsigned& maximum) {
    MixerVolume& mixer = Controller(m_getSpeaker);
    return mixer.Open() && mixer.GetSpeakerVolume(maximum, value);
}

int DeviceInfoService::IsReady() {
    ServiceManager* manager = ServiceManager::Instance();
    return manager && manager->GetSIPClientService() ? 0 : -1;
}
