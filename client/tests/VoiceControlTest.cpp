/*
 * Checks the volume popup of the call window against fake devices: the conversion between slider
 * and volume, where the popup appears, what it writes and how it goes away. The fixture keeps a
 * hidden-created call window alive for each test. Hover() sends a button the enter event that
 * opens the popup, Slide() then plays a slider change, and VolumeWrites() reads back what reached
 * the fake mixer. The popup is shared state behind VoiceControl::Current(), so Hover() has to come
 * before Slider() or Slide().
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "client/call/VideoDialog.h"
#include "client/call/VoiceControl.h"
#include "client/tests/ClientTestSupport.h"
#include "biz/include/IDeviceInfoService.h"
#include "platform/ui/CValueUI.h"
#include "platform/ui/FrameWidget.h"

namespace veltro {
namespace {

using testing::PumpMessages;

constexpr const char* kPopupClass = "UIMicControl";

// A mixer that reports the maximum 0.
class ZeroMaximumDevices final : public IDeviceInfoService {
public:
    // Counts microphone and speaker writes together, so 0 means neither was set.
    int writes = 0;
    void GetWebcamList(std::vector<std::string>&) override {}
    int ChangeWebcam(const std::string&) override { return 0; }
    bool SetMicrophoneVolume(unsigned) override { return ++writes, true; }
    // The read succeeds, unlike one without a mixer, yet the value 5 has no range to be scaled
    // against.
    bool GetMicrophoneVolume(unsigned& value, unsigned& maximum) override { return value = 5, maximum = 0, true; }
    bool SetSpeakerVolume(unsigned) override { return ++writes, true; }
    bool GetSpeakerVolume(unsigned& value, unsigned& maximum) override { return value = 5, maximum = 0, true; }
    int IsReady() override { return 0; }
};
// The lambda put into the export table captures nothing, so it reaches the test's local object
// through this pointer.
ZeroMaximumDevices* g_zeroMaximum = nullptr;

// The popup opened the way the user opens it: the mouse entering a button of the call window.
class VoiceControlTest : public testing::ClientWindowTest {
protected:
    VoiceControlTest() {
        window = new CVideoDialog({"13800000001", "pw", {}});
        window->CreateHidden();
        window->ShowForCall();
    }
    ~VoiceControlTest() override {
        // Pumping afterwards runs what the destruction queued before the base fixture is torn
        // down.
        window->DestroyWindow();
        PumpMessages();
    }
    VoiceControl* Hover(CControlUI* button) {
        TEventUI enter;
        enter.Type = UIEVENT_MOUSEENTER;
        enter.pSender = button;
        button->Event(enter);
        return VoiceControl::Current();
    }
    CSliderUI* Slider() const { return dynamic_cast<CSliderUI*>(driver.Control(kPopupClass, "videoSlider")); }
    // Moves the slider and sends the notification by hand, without mouse input, so it also reaches
    // the popup when the slider is disabled.
    void Slide(int value) {
        Slider()->SetValue(value);
        VoiceControl::Current()->PaintManager().SendNotify(Slider(), "valuechanged", static_cast<WPARAM>(value));
    }

    std::vector<std::string> VolumeWrites() {
        std::vector<std::string> writes;
        for (const std::string& call : fake.Devices().script.Calls()) {
            // A prefix test: reads are dropped and writes keep their order.
            if (call.rfind("Set", 0) == 0) writes.push_back(call);
        }
        return writes;
    }

    CVideoDialog* window = nullptr;
};

TEST(VolumeScale, SliderAndVolumeConvertTruncating) {
    EXPECT_EQ(VolumeFromSlider(255, 0xFFFF), 0xFFFFu);
    EXPECT_EQ(VolumeFromSlider(128, 0xFFFF), 32896u);
    EXPECT_EQ(VolumeFromSlider(0, 0xFFFF), 0u);
    EXPECT_EQ(SliderFromVolume(0xFFFF, 0xFFFF), 255u);
    EXPECT_EQ(SliderFromVolume(0x8000, 0xFFFF), 127u);
    EXPECT_EQ(SliderFromVolume(100, 0), 0u);
}

TEST_F(VoiceControlTest, OpensBesideItsButtonWithTheCurrentVolume) {
    fake.Devices().microphone = 0x8000;
    fake.Devices().speaker = 0xFFFF;
    VoiceControl* popup = Hover(window->VoiceButton());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->Kind(), VolumeKind::Microphone);
    EXPECT_EQ(Slider()->GetValue(), 127);
    const QPoint button = window->VoiceButton()->mapTo(window->Widget(), QPoint(0, 0));
    // The popup's corner lies 2 pixels left of and 86 above the button's corner.
    EXPECT_EQ(popup->Widget()->pos(), window->Widget()->pos() + button + QPoint(-2, -86));

    // Hovering the speaker replaces it: one popup at a time.
    popup = Hover(window->SpeakerButton());
    PumpMessages();
    EXPECT_EQ(popup->Kind(), VolumeKind::Speaker);
    EXPECT_EQ(Slider()->GetValue(), 255);
    EXPECT_EQ(popup->Widget()->pos(), window->Widget()->pos() +
                                          window->SpeakerButton()->mapTo(window->Widget(), QPoint(0, 0)) +
                                          QPoint(2, -83));
}

TEST_F(VoiceControlTest, TheSliderSetsTheVolume) {
    Hover(window->VoiceButton());
    Slide(0);
    Slide(128);
    Slide(255);
    // Comparing the whole list also shows that opening the popup writes nothing and that each
    // slide writes once.
    EXPECT_EQ(VolumeWrites(), (std::vector<std::string>{"SetMicrophoneVolume 0", "SetMicrophoneVolume 32896",
                                                        "SetMicrophoneVolume 65535"}));
}

TEST_F(VoiceControlTest, AnUnreadableVolumeOrMaximumZeroDisablesTheSlider) {
    fake.Devices().hasMixer = false;
    Hover(window->SpeakerButton());
    EXPECT_FALSE(Slider()->IsEnabled());
    Slide(200);
    EXPECT_TRUE(VolumeWrites().empty());

    ZeroMaximumDevices zero;
    g_zeroMaximum = &zero;
    bizlib::BizExports table = fake.Exports();
    table.GetDeviceInfoSvc = []() -> IDeviceInfoService* { return g_zeroMaximum; };
    bizlib::SetBizExports(table);
    Hover(window->VoiceButton());
    EXPECT_FALSE(Slider()->IsEnabled());
    Slide(200);
    EXPECT_EQ(zero.writes, 0);
    // The popup goes first and the fake's table returns before `zero` leaves scope. The checks
    // above are EXPECTs because a failed ASSERT would return without this restore.
    VoiceControl::DestroyCurrent();
    bizlib::SetBizExports(fake.Exports());
}

TEST_F(VoiceControlTest, LeavingHidesItAndEscapeOrTheCloseCommandEndIt) {
    VoiceControl* popup = Hover(window->VoiceButton());
    TEventUI leave;
    leave.Type = UIEVENT_MOUSELEAVE;
    popup->PaintManager().GetRoot()->Event(leave);
    EXPECT_FALSE(popup->Widget()->isVisible());
    EXPECT_EQ(VoiceControl::Current(), popup);  // hidden, not destroyed

    // The first pass starts from the hidden popup, the second from none.
    for (const bool escape : {true, false}) {
        popup = Hover(window->VoiceButton());
        ASSERT_TRUE(popup->Widget()->isVisible());
        if (escape) {
            SendMessage(popup->GetHWND(), WM_KEYDOWN, VK_ESCAPE, 0);
        } else {
            SendMessage(popup->GetHWND(), WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        PumpMessages();
        EXPECT_EQ(VoiceControl::Current(), nullptr);
    }
}

TEST_F(VoiceControlTest, TheCallWindowEndsItsPopup) {
    Hover(window->VoiceButton());
    ASSERT_TRUE(driver.Click("UIVideoFrame", "endtalk_btn"));
    PumpMessages();
    EXPECT_EQ(VoiceControl::Current(), nullptr);
}

}  // namespace
}  // namespace veltro
