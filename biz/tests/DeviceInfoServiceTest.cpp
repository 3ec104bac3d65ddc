// The device-info service: cameras through the fake agent, volumes on fake cards.
#include <gtest/gtest.h>

#include "biz/Services/HelperService.h"
#include "biz/Services/ServiceManager.h"
#include "biz/include/TalvoBiz.h"
#include "biz/tests/BizTestEnv.h"
#include "biz/tests/FakeMixerCards.h"
#include "biz/Tools/MixerVolume.h"
#include "platform/sound/NullMixerCard.h"
#include "testing/agent/FakeAgent.h"

namespace {

using lumavo::doubles::FakeAgent;

class DeviceInfoTest : public ::testing::Test {
protected:
    // The fake cards are set before the services start, so no test reaches the machine's real
    // mixer. Before InitServices the accessor gives null.
    void SetUp() override {
        biztest::UseFreshHome(::testing::UnitTest::GetInstance()->current_test_info()->name());
        SetSystemMixerCards(&m_cards);
        EXPECT_EQ(GetDeviceInfoSvc(), nullptr);
        ASSERT_EQ(InitServices(), 0);
        m_devices = GetDeviceInfoSvc();
        ASSERT_NE(m_devices, nullptr);
    }
    // The reverse of SetUp: the services let go of the cards before the cards are taken away.
    void TearDown() override {
        UnInitServices();
        SetSystemMixerCards(nullptr);
    }

    FakeAgent m_agent;
    biztest::FakeMixerCards m_cards;
    IDeviceInfoService* m_devices = nullptr;
};

// A semicolon ends a name rather than separating two, so "cam A;cam B" gives only "cam A", and ";"
// alone gives one empty name. The entry "kept" shows that names are added to the caller's list
// without clearing it.
TEST_F(DeviceInfoTest, CameraList) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"cam A;cam B;", {"cam A", "cam B"}},
        {"cam A;cam B", {"cam A"}},
        {"cam A", {}},
        {";", {""}},
        {"", {}},
    };
    for (const auto& [buffer, names] : cases) {
        m_agent.SetWebcams(buffer);
        std::vector<std::string> list{"kept"};
        m_devices->GetWebcamList(list);
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), names.begin(), names.end());
        EXPECT_EQ(list, expected) << buffer;
        std::vector<std::string> viaSip;
        GetSIPClientSvc()->GetWebcamList(viaSip);
        EXPECT_EQ(viaSip, names) << buffer;
    }
    // The agent double records arguments as text; this one is the 1024 passed with the call.
    EXPECT_EQ(m_agent.CallsTo("SIP_GetWebCamList").at(0).args[0], "1024");
}

TEST_F(DeviceInfoTest, ChangeWebcamCopiesTheSettingsAndStoresTheName) {
    EXPECT_EQ(m_devices->IsReady(), 0);
    // 255 characters is the longest name accepted; 256 is refused below.
    const std::string longest(255, 'c');
    EXPECT_EQ(m_devices->ChangeWebcam(longest), 0);
    EXPECT_EQ(std::string(m_agent.LastVideo().szCamera), longest);
    HelperService* helper = ServiceManager::Instance()->GetHelperService();
    EXPECT_EQ(helper->ReadSetting("DriverName", "VIDEO", ""), longest);
    EXPECT_EQ(m_devices->ChangeWebcam("USB cam"), 0);
    EXPECT_STREQ(m_agent.LastVideo().szCamera, "USB cam");
    EXPECT_EQ(helper->ReadSetting("DriverName", "VIDEO", ""), "USB cam");

    // Overlong names and names with a carriage return, line feed or tab are refused before
    // anything changes: the agent still has only the two accepted calls, and the stored name stays
    // "USB cam".
    for (const std::string& bad : {std::string(256, 'c'), std::string("cam\r[X]"),
                                   std::string("cam\n"), std::string("a\tb")}) {
        EXPECT_EQ(m_devices->ChangeWebcam(bad), -1);
    }
    EXPECT_EQ(m_agent.CountOf("SIP_SetVideoSetting"), 2u);
    EXPECT_EQ(helper->ReadSetting("DriverName", "VIDEO", ""), "USB cam");
}

// The only card has a Master element and nothing for a microphone, so speaker calls must work
// while microphone calls fail. A thousand rounds still give 4 opens: get and set, for speaker and
// microphone.
TEST_F(DeviceInfoTest, VolumesOpenTheCardsOnceAndSpeakersNeedNoMicrophone) {
    m_cards.AddCard({sound::MixerElement::Master});
    unsigned value = 0, maximum = 0;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(m_devices->SetSpeakerVolume(static_cast<unsigned>(i)));
        ASSERT_TRUE(m_devices->GetSpeakerVolume(value, maximum));
        ASSERT_EQ(value, static_cast<unsigned>(i));
        ASSERT_FALSE(m_devices->SetMicrophoneVolume(5));
        ASSERT_FALSE(m_devices->GetMicrophoneVolume(value, maximum));
    }
    EXPECT_EQ(maximum, 0xFFFFu);
    EXPECT_EQ(m_cards.Opens(), 4);  // one controller per operation, each opened once
}

// Without a sound card: the four controllers share the null card, which starts at full scale.
TEST_F(DeviceInfoTest, WithoutASoundCardVolumesStartFullAndReadBackAsSet) {
    sound::NullMixerCard none;
    // Replaces the cards from SetUp after the services have started, which works because the
    // controllers open their card on first use.
    SetSystemMixerCards(&none);
    unsigned value = 0, maximum = 0;
    ASSERT_TRUE(m_devices->GetSpeakerVolume(value, maximum));
    EXPECT_EQ(value, 0xFFFFu);
    EXPECT_EQ(maximum, 0xFFFFu);
    ASSERT_TRUE(m_devices->SetSpeakerVolume(0x1234));
    // Set and get use separate controllers, so the value comes back only through the card they
    // share.
    ASSERT_TRUE(m_devices->GetSpeakerVolume(value, maximum));
    EXPECT_EQ(value, 0x1234u);
    ASSERT_TRUE(m_devices->SetMicrophoneVolume(0));
    ASSERT_TRUE(m_devices->GetMicrophoneVolume(value, maximum));
    EXPECT_EQ(value, 0u);
    UnInitServices();  // the controllers go before the card
}

// Uses no fixture, so nothing starts the services here; it also needs earlier tests in the process
// to have stopped theirs.
TEST(DeviceInfo, NotReadyWithoutServices) {
    EXPECT_EQ(GetDeviceInfoSvc(), nullptr);
    EXPECT_EQ(GetSIPClientSvc(), nullptr);
    EXPECT_EQ(GetHelperSvc(), nullptr);
}

}  // namespace
