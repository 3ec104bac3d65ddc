// Cameras and the microphone and speaker volumes (mixer scale 0 to 65535). Every operation runs
// on the caller's thread.
#pragma once

#include <string>
#include <vector>

class IDeviceInfoService {
public:
    // Appends the agent's camera names.
    virtual void GetWebcamList(std::vector<std::string>& list) = 0;
    // Switches the camera of the calls and stores it as the camera of the next start; 0, or -1
    // for a name of 256 bytes or more or with control characters, or before InitServices.
    virtual int ChangeWebcam(const std::string& name) = 0;
    virtual bool SetMicrophoneVolume(unsigned value) = 0;
    // The microphone's volume and 65535.
    virtual bool GetMicrophoneVolume(unsigned& value, unsigned& maximum) = 0;
    virtual bool SetSpeakerVolume(unsigned value) = 0;
    // The speakers' volume and 65535.
    virtual bool GetSpeakerVolume(unsigned& value, unsigned& maximum) = 0;
    // 0 when the services are initialised, -1 before InitServices.
    virtual int IsReady() = 0;
    virtual ~IDeviceInfoService() = default;
};
