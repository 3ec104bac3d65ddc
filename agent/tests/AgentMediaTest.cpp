// Media, device, conference, presence and settings exports.
#include <gtest/gtest.h>

#include <cstring>

#include "agent/CCallManager.h"
#include "agent/tests/ScriptedAgentTest.h"
#include "platform/sipstack/SipStack.h"
#include "platform/sound/NullMixerCard.h"

namespace morvik::test {
namespace {

using Lines = std::vector<std::string>;

// Calls the media, conference, presence, message and volume exports on a started agent and checks
// both the value returned and the arguments that reach the scripted stack or overlay. Many exports
// convert on the way: flags become 0 or 1, texts are cut to their field, and call ids are
// exchanged for stack handles. Conference and update exports also depend on the current call, so
// the order of calls within a test matters. The volume test replaces the mixer backend to reach
// its error paths.
class AgentMedia : public AgentTest {
protected:
    // googletest builds a new fixture for each test, so every test begins with a started agent.
    // The callbacks are cleared, but the stack calls made by Start stay on record.
    AgentMedia() {
        Start();
        CallbackRecorder::Instance().Clear();
    }
    // Returns an empty list when there were too few calls, so a missing call shows up as a failed
    // comparison and not as an access out of range.
    Lines Args(const std::string& function, size_t index = 0) {
        auto calls = Stack().Calls(function);
        return calls.size() > index ? calls[index].args : Lines{};
    }
};

TEST_F(AgentMedia, CodecMasks) {
    struct Row {
        CodecSetting codecs;
        int audio, video;
    };
    // Each codec that is switched on adds one bit. In the first row the first two fields give 2 +
    // 4 = 6 and the last gives 0x40000; in the third row the audio bits are 1 + 8 + 16 = 25. The
    // last row shows that values such as 2 or 9 count simply as on, giving 2 and 0x20000 + 0x40000
    // = 0x60000.
    const std::vector<Row> rows = {
        {{1, 1, 0, 0, 0, {0, 0, 0}, 0, 1}, 6, 0x40000},
        {{0, 0, 0, 0, 0, {0, 0, 0}, 0, 0}, 0, 0},
        {{0, 0, 1, 1, 1, {1, 1, 1}, 1, 0}, 25, 0x20000},
        {{2, 0, 0, 0, 0, {0, 0, 0}, 9, 9}, 2, 0x60000},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SIP_SetCodecSetting(&rows[i].codecs);
        EXPECT_EQ(Args("set_audio_codec", i), (Lines{std::to_string(rows[i].audio)}));
        EXPECT_EQ(Args("set_vedio_codec", i), (Lines{std::to_string(rows[i].video)}));
    }
    LogTail log;
    SIP_SetCodecSetting(nullptr);
    EXPECT_TRUE(log.Saw("CodecSetting NULL!"));
    // The null record was only logged; the count shows that it never reached the stack.
    EXPECT_EQ(Stack().Count("set_audio_codec"), rows.size());
}

TEST_F(AgentMedia, VideoAndAudioSettingsAreCopiedWithinTheirFields) {
    VideoSetting video{};
    video.bPreview = 1;
    std::memset(video.szCamera, 'c', sizeof(video.szCamera));  // no terminator
    video.hWindow1 = 11;
    video.nWidth = 352;
    SIP_SetVideoSetting(&video);
    // At most 255 characters are taken, so a field without a terminator is not read past its end.
    EXPECT_EQ(Args("set_video_settings"), (Lines{std::string(255, 'c')}));
    AudioSetting audio{};
    std::strcpy(audio.szPlayback, "hw:0");
    std::memset(audio.szCapture, 'm', sizeof(audio.szCapture));
    SIP_SetAudioSetting(&audio);
    EXPECT_EQ(Args("set_audio_settings"), (Lines{"hw:0", std::string(255, 'm')}));
    LogTail log;
    SIP_SetVideoSetting(nullptr);
    EXPECT_TRUE(log.Saw("VideoSetting NULL!"));
    SIP_SetAudioSetting(nullptr);
    EXPECT_TRUE(log.Saw("AudioSetting NULL!"));
    EXPECT_EQ(Stack().Count("set_video_settings"), 1u);
}

TEST_F(AgentMedia, SupportVideoSetsTheMediaMode) {
    SIP_SetSupportVideo(0);
    EXPECT_EQ(CCallManager::Current()->MediaMode(), 0);
    // Any value that is on must reach the stack as 1, so 257 is not passed through; the media mode
    // becomes 2, against 0 when video is off.
    SIP_SetSupportVideo(257);
    EXPECT_EQ(CCallManager::Current()->MediaMode(), 2);
    EXPECT_EQ(Args("set_support_video", 1), (Lines{"1"}));
}

TEST_F(AgentMedia, MediaInfoOfTheCurrentCall) {
    EXPECT_EQ(SIP_GetMediaInfo(nullptr), -2);
    int handle = Stack().IncomingCall("alice");
    Delivered();
    SipMediaInfo info{};
    // The caller names the call by its id, here 1, and another id gives -1. The stack is then
    // asked with the handle, as the last check shows.
    info.nCallId = 2;
    EXPECT_EQ(SIP_GetMediaInfo(&info), -1);
    info.nCallId = 1;
    info.nQuery = 4;
    EXPECT_EQ(SIP_GetMediaInfo(&info), 0);
    EXPECT_EQ(info.nValue, 5);
    EXPECT_STREQ(info.szCodec, "PCMU");
    EXPECT_EQ(info.nValue1, 8000);
    EXPECT_EQ(Args("get_media_info").at(0), std::to_string(handle));
}

TEST_F(AgentMedia, RtppSettingsKeepTheUnlistedBytes) {
    EXPECT_EQ(Set_RTPP_Cfg(nullptr), -1);
    EXPECT_EQ(Get_RTPP_Cfg(nullptr), -1);
    RtppCfg set{};
    set.bRtppMode = 1;
    set.bP2PPunchMode = 0;
    set.nFecRatio1 = 3;
    set.nFecRatio2 = 4;
    set.bFecIMode = 1;
    EXPECT_EQ(Set_RTPP_Cfg(&set), 0);
    Lines order;
    // The second prefix has a small f and so misses sdk_set_FEC_IMode, which is therefore named in
    // full.
    for (const auto& call : Stack().Calls())
        if (call.function.find("rtpp_sdk") == 0 || call.function.find("sdk_set_f") == 0 ||
            call.function == "sdk_set_FEC_IMode")
            order.push_back(call.function);
    EXPECT_EQ(order, (Lines{"rtpp_sdk_set_rtpp_mode", "rtpp_sdk_set_p2p_punch_mode",
                            "sdk_set_fec_ratio", "sdk_set_FEC_IMode"}));
    EXPECT_EQ(Args("sdk_set_fec_ratio"), (Lines{"3", "4"}));
    // A result of 7 has to come back as 1, because the field holds a flag.
    Stack().SetResult("rtpp_sdk_get_rtpp_mode", 7);
    RtppCfg got;
    // Fills the record with a pattern, so that bytes which Get_RTPP_Cfg leaves alone can be
    // recognised afterwards.
    std::memset(&got, 0xAB, sizeof(got));
    EXPECT_EQ(Get_RTPP_Cfg(&got), 0);
    EXPECT_EQ(got.bRtppMode, 1);
    EXPECT_EQ(got.bP2PPunchMode, 0);
    EXPECT_EQ(got.nFecRatio1, 0);
    EXPECT_EQ(got.bFecIMode, 0);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&got);
    for (int i : {2, 3, 13, 14, 15}) EXPECT_EQ(bytes[i], 0xAB) << i;
}

TEST_F(AgentMedia, Conferences) {
    // The result 1 is the id of the new call. The address and the called name both come from the
    // overlay's look-up.
    EXPECT_EQ(SIP_CreateConf(0, 0, 0, 0), 1);
    EXPECT_EQ(Args("create_conf"), (Lines{"conf7@127.0.0.1:5064", "2", "0", "0"}));
    EXPECT_EQ(CCallManager::Called(), "conf7");
    EXPECT_EQ(CCallManager::Calling(), "100");
    EXPECT_EQ(SIP_CreateConf(0, 0, 0, 0), -1);  // during a call: no look-up
    EXPECT_EQ(m_overlay.Count("GetSipConfer"), 1u);
    // A result other than 0 becomes -1; the second try with 0 succeeds and frees the current call.
    Stack().SetResult("close_conf", 5);
    EXPECT_EQ(SIP_CloseConf(), -1);
    Stack().SetResult("close_conf", 0);
    EXPECT_EQ(SIP_CloseConf(), 0);
    EXPECT_EQ(CCallManager::Current()->CurrentCallHandle(), 0);

    // An error of the look-up is returned as it is, -2, while a negative result from create_conf,
    // here -4, becomes -1. Neither leaves a current call behind.
    m_overlay.conferResult = -2;
    EXPECT_EQ(SIP_CreateConf(0, 0, 0, 0), -2);
    m_overlay.conferResult = 0;
    Stack().SetResult("create_conf", -4);
    EXPECT_EQ(SIP_CreateConf(0, 0, 0, 0), -1);
    EXPECT_EQ(CCallManager::Current()->CurrentCallHandle(), 0);

    // For join_conf 0 means failure and 1 success, the reverse of close_conf and reject_conf.
    Stack().SetResult("join_conf", 0);
    EXPECT_EQ(SIP_JoinConf(1, 2), -1);
    Stack().SetResult("join_conf", 1);
    EXPECT_EQ(SIP_JoinConf(1, 2), 0);
    int joined = CCallManager::Current()->CurrentCallHandle();
    EXPECT_GT(joined, 0);
    EXPECT_EQ(SIP_AddConfMember(3, 4), 0);
    EXPECT_EQ(Args("call_conf_member"), (Lines{std::to_string(joined), "3", "4"}));
    Stack().SetResult("reject_conf", 1);
    EXPECT_EQ(SIP_RejectConf(), -1);
    EXPECT_EQ(SIP_LeaveConf(), 0);
    EXPECT_EQ(CCallManager::Current()->CurrentCallHandle(), 0);
}

TEST_F(AgentMedia, PresencePublication) {
    EXPECT_EQ(VYN_PubPresence(2), -1);  // not logged in: stored, not sent
    EXPECT_EQ(VYN_SubPresence(0, 0), -1);
    CCallManager::Current()->SetUcsLoggedIn(true);
    EXPECT_EQ(VYN_PubPresence(2), 0);  // the stored value again
    // The overlay's result is returned as it is, but only when something is sent: status 1 gives
    // 26 the first time and 0 when repeated. Just two messages go out in the whole test.
    m_overlay.ucsResult = 26;
    EXPECT_EQ(VYN_PubPresence(1), 26);
    EXPECT_EQ(VYN_PubPresence(1), 0);
    EXPECT_EQ(VYN_SubPresence(0, 0), 26);
    EXPECT_EQ(m_overlay.Calls(),
              (Lines{"SendToUCS UCS1{\"id\":\"100\",\"pres\":1,\"extraInfo\":\"ext\"}",
                     "SendToUCS UCS2{\"id\":\"100\",\"msgId\":2718281828}"}));
}

// Without a current call there is nothing to update, so the result is 0 and the stack is not
// asked. With a call, the stack's own result, here 4, is returned.
TEST_F(AgentMedia, UpdatesWithoutACallAreZero) {
    EXPECT_EQ(UpdateMedia(3), 0);
    EXPECT_EQ(AcceptUpdate(), 0);
    EXPECT_EQ(RejectUpdate(), 0);
    EXPECT_EQ(Stack().Count("update_media"), 0u);
    int handle = Stack().IncomingCall("alice");
    Delivered();
    Stack().SetResult("update_media", 4);
    EXPECT_EQ(UpdateMedia(3), 4);
    EXPECT_EQ(Args("update_media"), (Lines{std::to_string(handle), "3"}));
}

TEST_F(AgentMedia, PassThroughExports) {
    int a = 0, b = 0;
    EXPECT_EQ(Get_Rtp_Cfg(&a, &b), 0);
    EXPECT_EQ(Set_Rtp_Cfg(5, 6), 0);
    EXPECT_EQ(Args("sdk_set_rtp_cfg"), (Lines{"5", "6"}));
    EXPECT_EQ(SIP_SetMediaStrategy(257), 0);
    // Index 1 is needed because SIP_Construct already made the first set_media_strategy call. The
    // 257 arrives as 1.
    EXPECT_EQ(Args("set_media_strategy", 1), (Lines{"1"}));
    EXPECT_EQ(SIP_RemortVideoOpen(1, 1), 0);
    EXPECT_EQ(SIP_LocalVideoOpen(0), 0);
    EXPECT_EQ(SIP_SubPresence(1, 2), 0);
    EXPECT_EQ(SIP_PubPresence(1, 2), 0);
    // The length decides and not the terminator: 5 of the 11 characters are sent.
    EXPECT_EQ(SendShortMsg("200", "hello there", 5), 0);
    EXPECT_EQ(m_overlay.Calls().back(), "SendShortMsg 200 hello");
    EXPECT_EQ(SendShortMsg(nullptr, "x", 1), -3);
}

TEST_F(AgentMedia, GuardVariants) {
    Stack().SetThrow("rtpp_sdk_get_rtpp_mode");
    Stack().SetThrow("get_web_cam_list");
    Stack().SetThrow("subscribe_conf");
    LogTail log;
    RtppCfg cfg{};
    // An exception does not give the same result everywhere: the settings and subscribe exports
    // return -2, but the camera list returns 0.
    EXPECT_EQ(Get_RTPP_Cfg(&cfg), -2);
    EXPECT_TRUE(log.Saw("Exception happened in Get_Rtpp_Cfg!"));
    char cams[64];
    EXPECT_EQ(SIP_GetWebCamList(cams, sizeof(cams)), 0);
    EXPECT_EQ(SIP_SubConf(1), -2);
    EXPECT_TRUE(log.Saw("Exception happened in SIP_SubConf!"));
}

// A mixer whose every call fails with `code`.
class FailingMixer : public sound::IMixerBackend {
public:
    explicit FailingMixer(int code) : m_code(code) {}
    int GetVolume(sound::MixerElement, int*) override { return m_code; }
    int SetVolume(sound::MixerElement, int) override { return m_code; }
    int GetCaptureSwitch(bool*) override { return m_code; }
    int SetCaptureSwitch(bool) override { return m_code; }

private:
    int m_code;
};

// An in-memory mixer without a PCM element.
class NoPcmMixer : public sound::IMixerBackend {
public:
    int GetVolume(sound::MixerElement element, int* value) override { return m_card->GetVolume(element, value); }
    int SetVolume(sound::MixerElement element, int value) override {
        // Only writing the PCM element fails; reads and the other elements go to the in-memory
        // card.
        if (element == sound::MixerElement::Pcm) return sound::kMixerErrorNoLine;
        return m_card->SetVolume(element, value);
    }
    int GetCaptureSwitch(bool* on) override { return m_card->GetCaptureSwitch(on); }
    int SetCaptureSwitch(bool on) override { return m_card->SetCaptureSwitch(on); }

private:
    std::unique_ptr<sound::IMixerBackend> m_card = sound::NullMixerCard().Open(0);
};

// Speaker values are clamped to 0 to 0xFFFF, so -5 reads back as 0 and 70000 as 65535.
TEST_F(AgentMedia, VolumesClampAndMixerResults) {
    CMixer& mixer = CCallManager::Current()->Mixer();
    mixer.SetBackend(sound::NullMixerCard().Open(0));
    EXPECT_EQ(SIP_SetSpeakerVolume(-5), 0);
    EXPECT_EQ(SIP_GetSpeakerVolume(), 0);
    EXPECT_EQ(SIP_SetSpeakerVolume(70000), 0);
    EXPECT_EQ(SIP_GetSpeakerVolume(), 0xFFFF);
    EXPECT_EQ(SIP_SetMicVolume(300), 0);
    EXPECT_EQ(SIP_GetMicVolume(), 300);
    EXPECT_EQ(SIP_SetMicVolume(0), 0);
    EXPECT_EQ(SIP_GetMicVolume(), 0);  // deselected

    mixer.SetBackend(std::make_unique<NoPcmMixer>());
    // The missing PCM element makes the result 1, yet the speaker volume itself has been set and
    // reads back as 10.
    EXPECT_EQ(SIP_SetSpeakerVolume(10), 1);
    EXPECT_EQ(SIP_GetSpeakerVolume(), 10);

    // The speaker exports hand on the mixer's code 11, whereas the microphone exports turn any
    // failure into 1.
    mixer.SetBackend(std::make_unique<FailingMixer>(11));
    EXPECT_EQ(SIP_GetSpeakerVolume(), 11);
    EXPECT_EQ(SIP_SetSpeakerVolume(10), 11);
    EXPECT_EQ(SIP_GetMicVolume(), 1);
    EXPECT_EQ(SIP_SetMicVolume(0), 1);
    EXPECT_EQ(SIP_SetMicVolume(10), 1);
}

}  // namespace
}  // namespace morvik::test
