// The fake SIP-client, helper, message and device-info services (see FakeServices.h for the
// rules: recorded calls, scripted results, the real service's refusals of empty arguments).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "biz/include/IDeviceInfoService.h"
#include "biz/include/IHelperService.h"
#include "biz/include/IMessageService.h"
#include "biz/include/ISIPClientService.h"
#include "testing/fakebiz/FakeScript.h"

namespace lumavo::fakebiz {

// Fakes the SIP client without any call logic: MakeCall, AnswerCall and HangupCall leave callState
// alone, so a test that needs another state sets it itself.
class FakeSipClientService final : public ISIPClientService {
public:
    FakeScript script;
    // Appended to the caller's list by GetWebcamList; empty until a test fills it.
    std::vector<std::string> webcams;
    int callState = 0;  // what GetCallState answers
    // Grows by one pair for each Start, in call order, and is not cleared by Stop.
    std::vector<std::pair<int, int>> startHandles;  // the two window handles of each Start

    void GetWebcamList(std::vector<std::string>& list) override;
    int Start(const std::string& account, const std::string& password, int first, int second) override;
    void Stop() override;
    int Register() override;
    int MakeCall(const std::string& number) override;
    int HangupCall() override;
    int AnswerCall() override;
    int GetCallState() override;
    int SetSpeakerVolume(int volume) override;
    int GetSpeakerVolume() override;
    int LocalVideoOpen(int open) override;
    int GetLocalVideoState() override;
    int Reserved12() override;
    int ForceJoinVYNStart() override;
    int SubPresence() override;
    int PubPresence() override;
    int SendShortMsg(std::string number, std::string text) override;
};

// Fakes the helper service; the error text comes from the member below and is not changed by
// CheckUpdate.
class FakeHelperService final : public IHelperService {
public:
    FakeScript script;
    // Must fit the caller's buffer together with its terminating zero, or GetLastErrorText answers
    // 2 and copies nothing.
    std::string lastErrorText;  // what GetLastErrorText copies

    int GetLastErrorText(char* buffer, int length) override;
    int CheckUpdate(const char* version) override;
};

// Fakes the message service. Nothing sent is kept as a message here: SendMessage and ShareAlbum
// only reach the script, and ShareAlbum adds no entry to albums.
class FakeMessageService final : public IMessageService {
public:
    FakeScript script;
    std::vector<AlbumTask> albums;  // what ReadAlbumTasks appends

    int SendMessage(std::string origin, std::string name, ContactInfo target) override;
    int DeleteMessages(std::string number) override;
    int GetMessages() override;
    int GetUnreadCount() override;
    int GetRelation(std::string number) override;
    int ShareAlbum(std::string receiver, std::vector<std::string> paths) override;
    void Reserved6(int) override;
    void Reserved7() override;
    int ReadAlbumTasks(std::vector<AlbumTask>& list) override;
};

// Fakes the device service with two stored volume levels. A successful set is visible to the next
// get of the same device, and the two levels are independent.
class FakeDeviceInfoService final : public IDeviceInfoService {
public:
    FakeScript script;
    // Separate from the list in FakeSipClientService, so a test that uses both services fills
    // both. ChangeWebcam does not check its name against it.
    std::vector<std::string> webcams;
    bool hasMixer = true;  // false: the volume reads answer false and leave their outputs
    // Both levels start near the middle of the range, whose maximum GetVolume reports as 0xFFFF.
    unsigned speaker = 0x8000;
    unsigned microphone = 0x8000;

    void GetWebcamList(std::vector<std::string>& list) override;
    int ChangeWebcam(const std::string& name) override;
    bool SetMicrophoneVolume(unsigned value) override;
    bool GetMicrophoneVolume(unsigned& value, unsigned& maximum) override;
    bool SetSpeakerVolume(unsigned value) override;
    bool GetSpeakerVolume(unsigned& value, unsigned& maximum) override;
    int IsReady() override;

private:
    // Shared bodies of the four public volume methods; operation is the public method's name,
    // under which the script sees the call.
    bool SetVolume(const char* operation, unsigned& level, unsigned value);
    bool GetVolume(const char* operation, unsigned level, unsigned& value, unsigned& maximum);
};

}  // namespace lumavo::fakebiz
