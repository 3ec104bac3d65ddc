// Call-window tests: the SIP-client and device-info services as scripted fakes, installed into
// the export table beside the fake business library's own services.
#pragma once

#include <string>
#include <vector>

#include "biz/include/IDeviceInfoService.h"
#include "biz/include/ISIPClientService.h"
#include "client/biz/BizExports.h"

namespace veltro::testing {

// Fake call and device services log chosen requests as text and answer from public fields that a
// test sets beforehand. InstallCallServices puts them into a copy of the export table and
// registers that copy, so a lookup through the table reaches the test's own objects. Just their
// addresses are kept, in two globals, so the fakes have to outlive their use through the table.
class FakeSipClient final : public ISIPClientService {
public:
    std::vector<std::string> calls;  // "Start name password", "HangupCall", "AnswerCall"
    int callState = 0;
    int firstHandle = 0;
    int secondHandle = 0;

    void GetWebcamList(std::vector<std::string>&) override {}
    int Start(const std::string& account, const std::string& password, int first, int second) override {
        // The parts are joined by single blanks, so an empty password leaves a trailing one:
        // Start("1001", "", 5, 6) logs "Start 1001 " and keeps 5 and 6 as the handles.
        calls.push_back("Start " + account + " " + password);
        firstHandle = first;
        secondHandle = second;
        // An empty account gets 0 and other names get 1; either way the attempt is already logged.
        return account.empty() ? 0 : 1;
    }
    void Stop() override {}
    int Register() override { return 0; }
    int MakeCall(const std::string&) override { return 0; }
    int HangupCall() override {
        calls.push_back("HangupCall");
        return 0;
    }
    int AnswerCall() override {
        calls.push_back("AnswerCall");
        return 0;
    }
    int GetCallState() override { return callState; }
    int SetSpeakerVolume(int) override { return 0; }
    int GetSpeakerVolume() override { return 0; }
    int LocalVideoOpen(int) override { return 0; }
    int GetLocalVideoState() override { return 0; }
    int Reserved12() override { return 1; }
    int ForceJoinVYNStart() override { return 0; }
    int SubPresence() override { return 0; }
    int PubPresence() override { return 0; }
    int SendShortMsg(std::string, std::string) override { return 0; }
};

class FakeDeviceInfo final : public IDeviceInfoService {
public:
    unsigned microphone = 0xFFFF;
    unsigned speaker = 0xFFFF;
    unsigned maximum = 0xFFFF;
    bool readable = true;
    std::vector<std::string> writes;  // "mic N", "speaker N"

    void GetWebcamList(std::vector<std::string>&) override {}
    int ChangeWebcam(const std::string&) override { return 0; }
    bool SetMicrophoneVolume(unsigned value) override {
        // The new level is also what GetMicrophoneVolume reports from now on. It is not held
        // against maximum.
        writes.push_back("mic " + std::to_string(value));
        microphone = value;
        return true;
    }
    bool GetMicrophoneVolume(unsigned& value, unsigned& max) override { return Read(microphone, value, max); }
    bool SetSpeakerVolume(unsigned value) override {
        writes.push_back("speaker " + std::to_string(value));
        speaker = value;
        return true;
    }
    bool GetSpeakerVolume(unsigned& value, unsigned& max) override { return Read(speaker, value, max); }
    int IsReady() override { return 0; }

private:
    bool Read(unsigned current, unsigned& value, unsigned& max) const {
        // Leaves both outputs untouched on failure, so the caller's earlier values stay in place.
        if (!readable) return false;
        value = current;
        max = maximum;
        return true;
    }
};

// The current fakes, reached by the export table's plain function pointers.
inline FakeSipClient* g_fakeSip = nullptr;
inline FakeDeviceInfo* g_fakeDevices = nullptr;

inline void InstallCallServices(bizlib::BizExports table, FakeSipClient& sip, FakeDeviceInfo& devices) {
    g_fakeSip = &sip;
    g_fakeDevices = &devices;
    // A lambda converts to a plain function pointer only without captures, which is why it reads
    // the global and not sip. A second install therefore redirects entries installed earlier as
    // well.
    table.GetSIPClientSvc = []() -> ISIPClientService* { return g_fakeSip; };
    table.GetDeviceInfoSvc = []() -> IDeviceInfoService* { return g_fakeDevices; };
    bizlib::SetBizExports(table);
}

}  // namespace veltro::testing
