/*
 * Implements the fake services by passing each operation to the object's script with its name, its
 * arguments as text and the result for the ordinary case. Inputs the fakes refuse change that
 * result, as with an empty number in MakeCall. Public members such as webcams, callState, albums
 * and lastErrorText supply the data that the reading methods give out, so a test sets them before
 * the client asks.
 */
#include "testing/fakebiz/FakeCallServices.h"

#include <cstring>

namespace lumavo::fakebiz {

void FakeSipClientService::GetWebcamList(std::vector<std::string>& list) {
    // Appends to the caller's list and keeps what it already holds.
    list.insert(list.end(), webcams.begin(), webcams.end());
    script.Call("GetWebcamList", {}, 0);
}
int FakeSipClientService::Start(const std::string& account, const std::string& password, int first,
                                int second) {
    // The handles are kept apart because the script call carries only the account and password.
    // They are stored even when the account is empty and the result passed on is 0.
    startHandles.emplace_back(first, second);
    return script.Call("Start", {account, password}, account.empty() ? 0 : 1);
}
void FakeSipClientService::Stop() { script.Call("Stop", {}, 0); }
int FakeSipClientService::Register() { return script.Call("Register", {}, 0); }
int FakeSipClientService::MakeCall(const std::string& number) {
    return script.Call("MakeCall", {number}, number.empty() ? -1 : 0);
}
int FakeSipClientService::HangupCall() { return script.Call("HangupCall", {}, 0); }
int FakeSipClientService::AnswerCall() { return script.Call("AnswerCall", {}, 0); }
int FakeSipClientService::GetCallState() { return script.Call("GetCallState", {}, callState); }
// The volume goes to the script only and is not stored; GetSpeakerVolume passes 0 whatever was
// set.
int FakeSipClientService::SetSpeakerVolume(int volume) {
    return script.Call("SetSpeakerVolume", {std::to_string(volume)}, 0);
}
int FakeSipClientService::GetSpeakerVolume() { return script.Call("GetSpeakerVolume", {}, 0); }
int FakeSipClientService::LocalVideoOpen(int open) {
    return script.Call("LocalVideoOpen", {std::to_string(open)}, 0);
}
int FakeSipClientService::GetLocalVideoState() { return script.Call("GetLocalVideoState", {}, 0); }
int FakeSipClientService::Reserved12() { return script.Call("Reserved12", {}, 1); }
int FakeSipClientService::ForceJoinVYNStart() { return script.Call("ForceJoinVYNStart", {}, 0); }
int FakeSipClientService::SubPresence() { return script.Call("SubPresence", {}, 0); }
int FakeSipClientService::PubPresence() { return script.Call("PubPresence", {}, 0); }
int FakeSipClientService::SendShortMsg(std::string number, std::string text) {
    return script.Call("SendShortMsg", {number, text}, 0);
}

int FakeHelperService::GetLastErrorText(char* buffer, int length) {
    // The script is called before the checks, so refused calls reach it too, and the refusals 1
    // and 2 take precedence over its result.
    const int code = script.Call("GetLastErrorText", {}, 0);
    if (!buffer) return 1;
    // The terminating zero needs room as well: a text of 4 characters fits a length of 5, while 4
    // gives 2. The negative test comes first because the cast would turn -1 into a huge size.
    if (length < 0 || static_cast<size_t>(length) < lastErrorText.size() + 1) return 2;
    std::memcpy(buffer, lastErrorText.c_str(), lastErrorText.size() + 1);
    return code;
}
int FakeHelperService::CheckUpdate(const char* version) {
    // A std::string must not be built from a null pointer, so null is passed on as an empty text.
    return script.Call("CheckUpdate", {version ? version : ""}, 0);
}

int FakeMessageService::SendMessage(std::string origin, std::string name, ContactInfo target) {
    // Only origin and the target's keloNumber can cause the -2; an empty name is accepted. Of the
    // target, the script gets keloNumber alone.
    const bool refused = origin.empty() || target.keloNumber.empty();
    return script.Call("SendMessage", {origin, name, target.keloNumber}, refused ? -2 : 0);
}
int FakeMessageService::DeleteMessages(std::string number) {
    return script.Call("DeleteMessages", {number}, 0);
}
int FakeMessageService::GetMessages() { return script.Call("GetMessages", {}, 0); }
int FakeMessageService::GetUnreadCount() { return script.Call("GetUnreadCount", {}, 0); }
int FakeMessageService::GetRelation(std::string number) {
    return script.Call("GetRelation", {number}, 2);
}
int FakeMessageService::ShareAlbum(std::string receiver, std::vector<std::string> paths) {
    // The receiver and paths form one flat list, so a receiver with two paths gives three
    // arguments, receiver first.
    std::vector<std::string> args = {receiver};
    args.insert(args.end(), paths.begin(), paths.end());
    return script.Call("ShareAlbum", args, 0);
}
void FakeMessageService::Reserved6(int value) { script.Call("Reserved6", {std::to_string(value)}, 0); }
void FakeMessageService::Reserved7() { script.Call("Reserved7", {}, 0); }
int FakeMessageService::ReadAlbumTasks(std::vector<AlbumTask>& list) {
    list.insert(list.end(), albums.begin(), albums.end());
    return script.Call("ReadAlbumTasks", {}, 0);
}

void FakeDeviceInfoService::GetWebcamList(std::vector<std::string>& list) {
    list.insert(list.end(), webcams.begin(), webcams.end());
    script.Call("GetWebcamList", {}, 0);
}
int FakeDeviceInfoService::ChangeWebcam(const std::string& name) {
    // The limit lies between 255 characters, which pass 0, and 256, which pass -1.
    return script.Call("ChangeWebcam", {name}, name.size() >= 256 ? -1 : 0);
}
// level refers to the speaker or microphone member, so a later read sees the new value. It is
// stored before the script is called, whatever that returns, and without a range check.
bool FakeDeviceInfoService::SetVolume(const char* operation, unsigned& level, unsigned value) {
    if (hasMixer) level = value;
    // hasMixer turns into 1 or 0 as the result passed on, and the script's answer is turned back
    // into a bool.
    return script.Call(operation, {std::to_string(value)}, hasMixer) != 0;
}
bool FakeDeviceInfoService::GetVolume(const char* operation, unsigned level, unsigned& value,
                                      unsigned& maximum) {
    // Without a mixer both outputs keep the caller's values. With one, maximum is 0xFFFF, so the
    // initial level 0x8000 reads as 32768 of 65535.
    if (hasMixer) {
        value = level;
        maximum = 0xFFFF;
    }
    return script.Call(operation, {}, hasMixer) != 0;
}
bool FakeDeviceInfoService::SetMicrophoneVolume(unsigned value) {
    return SetVolume("SetMicrophoneVolume", microphone, value);
}
bool FakeDeviceInfoService::GetMicrophoneVolume(unsigned& value, unsigned& maximum) {
    return GetVolume("GetMicrophoneVolume", microphone, value, maximum);
}
bool FakeDeviceInfoService::SetSpeakerVolume(unsigned value) {
    return SetVolume("SetSpeakerVolume", speaker, value);
}
bool FakeDeviceInfoService::GetSpeakerVolume(unsigned& value, unsigned& maximum) {
    return GetVolume("GetSpeakerVolume", speaker, value, maximum);
}
int FakeDeviceInfoService::IsReady() { return script.Call("IsReady", {}, 0); }

}  // namespace lumavo::fakebiz
