// Menus and the volume popup near the screen's edges (Qt's xcb platform on Xvfb), with no window
// manager and with openbox, reached by real pointer and key input (XTest): a menu opened
// near an edge lies wholly on the screen and at the click where it fits; the volume popup shows the
// current volume, stays while the pointer crosses from its button into it, and goes when the
// pointer leaves both, on Escape, and when its call window moves.
#include <gtest/gtest.h>

#include <QApplication>
#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/call/VoiceControl.h"
#include "client/tests/MainFrameTestSupport.h"
#include "client/tests/XcbTestApp.h"
#include "platform/ui/CListUI.h"
#include "platform/ui/CValueUI.h"
#include "platform/ui/WindowRegistry.h"
#include "testing/xvfb/RootCapture.h"
#include "testing/xvfb/XInput.h"
#include "testing/xvfb/XWindowManager.h"
#include "testing/xuser/XUser.h"

namespace {

using lumavo::ui::CWindowWnd;
using veltro::VoiceControl;
using veltro::testing::kXcbScreenHeight;
using veltro::testing::kXcbScreenWidth;
using lumavo::doubles::WidgetOf;
using veltro::testing::ProcessUntil;

bool PopupShown() { return VoiceControl::Current() && VoiceControl::Current()->Widget()->isVisible(); }

class PopupScreenTest : public veltro::testing::MainFrameFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        MainFrameFixture::SetUp();
        ASSERT_TRUE(user.Connected());
        ASSERT_TRUE(managers.Ready());
    }
    void TearDown() override {
        user.MoveTo(QPoint(0, 0));
        while (CWindowWnd* menu = lumavo::ui::WindowRegistry::FindByClass("UIMenuWnd")) menu->DestroyWindow();
        MainFrameFixture::TearDown();
    }

    // Where the X server has the window of `widget`.
    QRect OnScreen(QWidget* widget) const {
        const auto place = user.OnScreen(widget);
        return place ? QRect(place->x, place->y, place->width, place->height) : QRect();
    }
    // The screen point of `at` in a control (its centre when not given), from where the X server has
    // the control's window.
    QPoint OnScreenAt(QWidget* control, std::optional<QPoint> at = std::nullopt) const {
        return user.OnScreenAt(control, at);
    }
    // Moves a window as any X client may ask and waits until the server and Qt have it there. A window
    // manager still taking the window on may miss the request: it is asked again.
    bool MoveWindow(QWidget* window, QPoint to) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            user.Input().MoveWindow(static_cast<uint32_t>(window->winId()), to.x(), to.y());
            if (ProcessUntil([&] { return OnScreen(window).topLeft() == to && window->pos() == to; }, 2000)) return true;
        }
        return false;
    }
    // The menu the last click opened, as the X server shows it; empty when none opened.
    QRect MenuOnScreen() {
        if (!ProcessUntil([] { return WidgetOf("UIMenuWnd") && WidgetOf("UIMenuWnd")->isVisible(); })) return {};
        QRect place;
        ProcessUntil([&] {
            place = OnScreen(WidgetOf("UIMenuWnd"));
            return place.topLeft() == WidgetOf("UIMenuWnd")->pos();
        });
        return place;
    }
    void CloseMenu() {
        while (CWindowWnd* menu = lumavo::ui::WindowRegistry::FindByClass("UIMenuWnd")) menu->DestroyWindow();
        ProcessUntil([] { return !WidgetOf("UIMenuWnd"); });
    }
    // The pointer moved there, and the move handled.
    void Pointer(QPoint at) { EXPECT_TRUE(user.MoveTo(at)); }

    lumavo::doubles::WindowManagers managers{veltro::testing::XcbDisplayName(), GetParam()};
    lumavo::doubles::XUser user{veltro::testing::XcbDisplayName()};
};

const QRect kScreen(0, 0, kXcbScreenWidth, kXcbScreenHeight);

TEST_P(PopupScreenTest, TheMainMenuNearTheRightEdgeLiesWhollyOnTheScreen) {
    Open();
    QWidget* main = WidgetOf("UIMainFrame");
    // Placed as when centred on an 840-pixel screen: 20 px from the right edge.
    ASSERT_TRUE(MoveWindow(main, QPoint(kXcbScreenWidth - main->width() - 20, 14)));
    const QPoint click = OnScreenAt(Control("menubtn"));
    ASSERT_TRUE(user.ClickAt(click));
    const QRect menu = MenuOnScreen();
    ASSERT_TRUE(menu.isValid());
    ASSERT_GT(click.x() + menu.width(), kXcbScreenWidth);  // at the click it would be cut
    EXPECT_TRUE(kScreen.contains(menu)) << menu.x() << "," << menu.y() << " " << menu.width() << "x" << menu.height();
    // Flipped to the left of the click, its top at the click.
    EXPECT_EQ(menu.x() + menu.width(), click.x());
    EXPECT_EQ(menu.y(), click.y());
}

// A row's menu opens at the right-click in the contact list; the main window is moved so that the
// click falls near each corner of the screen.
TEST_P(PopupScreenTest, ARowMenuNearEachCornerLiesWhollyOnTheScreenAndAtTheClickWhereItFits) {
    fake.Contacts().contacts = {Contact("10002002", 0), Contact("10003003", 1)};
    Open();
    auto* presence = new Notice(0, "");  // row menus open once presence has come
    presence->presences = {{"10002002", "", 0, 1}};
    Deliver(57, presence);
    QWidget* main = WidgetOf("UIMainFrame");
    auto* list = dynamic_cast<lumavo::ui::CContainerUI*>(Control("friend_list"));
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->GetCount(), 1);
    QWidget* row = list->GetItemAt(1);  // the first contact, under its group's title
    struct Case {
        const char* corner;
        QPoint inRow;  // the click inside the row, from its left and top
        QPoint click;  // where the click falls on the screen
        bool fits;     // the menu fits below and right of the click
    };
    const int rowRight = row->width() - 6;
    const int rowMiddle = row->height() / 2;
    const Case cases[] = {
        {"top left", {6, rowMiddle}, {8, 8}, true},
        {"top right", {rowRight, rowMiddle}, {kXcbScreenWidth - 4, 8}, false},
        {"bottom left", {6, rowMiddle}, {8, kXcbScreenHeight - 4}, false},
        {"bottom right", {rowRight, rowMiddle}, {kXcbScreenWidth - 4, kXcbScreenHeight - 4}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.corner);
        const QPoint inWindow = row->mapTo(main, c.inRow);
        ASSERT_TRUE(MoveWindow(main, c.click - inWindow));
        ASSERT_TRUE(user.ClickAt(c.click, 3));
        const QRect menu = MenuOnScreen();
        ASSERT_TRUE(menu.isValid());
        EXPECT_TRUE(kScreen.contains(menu)) << menu.x() << "," << menu.y() << " " << menu.width() << "x" << menu.height();
        if (c.fits) {
            EXPECT_EQ(menu.topLeft(), c.click);
        }
        CloseMenu();
    }
}

class VolumePopupScreenTest : public PopupScreenTest {
protected:
    void SetUp() override {
        PopupScreenTest::SetUp();
        fake.Devices().speaker = 0x4000;  // the slider shows 0x4000 * 255 / 0xFFFF = 63
        Open();
        Deliver(29, 0, "10007007");  // an incoming call shows the call window
        Deliver(30, 0, "10007007");  // connected: the talking view with the volume buttons
        call = WidgetOf("UIVideoFrame");
        ASSERT_NE(call, nullptr);
        // Where the window shows it, and where Qt has it, agree (a window manager may place it late).
        const QPoint centred((kXcbScreenWidth - call->width()) / 2, (kXcbScreenHeight - call->height()) / 2);
        ASSERT_TRUE(MoveWindow(call, centred)) << "the server has it at " << OnScreen(call).x() << ","
                                               << OnScreen(call).y() << ", Qt at " << call->x() << "," << call->y();
        speaker = driver.Control("UIVideoFrame", "speaker_btn");
        ASSERT_NE(speaker, nullptr);
    }

    // The pointer moved onto the speaker button, as a user does, until the popup shows where Qt has
    // it (a window manager takes a new window in a frame at 0,0 and places it only after).
    bool HoverSpeaker() {
        Pointer(OnScreenAt(speaker) + QPoint(0, 3));
        Pointer(OnScreenAt(speaker));
        return ProcessUntil([&] {
            return PopupShown() && OnScreen(VoiceControl::Current()->Widget()).topLeft() == VoiceControl::Current()->Widget()->pos();
        });
    }
    QPoint InVideoArea() const { return OnScreen(call).topLeft() + QPoint(320, 200); }

    QWidget* call = nullptr;
    QWidget* speaker = nullptr;
};

TEST_P(VolumePopupScreenTest, ShowsTheCurrentVolumeStaysOnTheWayInAndHidesWhenThePointerLeavesBoth) {
    ASSERT_TRUE(HoverSpeaker());
    auto* slider = dynamic_cast<lumavo::ui::CSliderUI*>(driver.Control("UIMicControl", "videoSlider"));
    ASSERT_NE(slider, nullptr);
    EXPECT_TRUE(slider->IsEnabled());
    EXPECT_EQ(slider->GetValue(), 63);
    EXPECT_TRUE(kScreen.contains(OnScreen(VoiceControl::Current()->Widget())));

    // From the button straight up into the popup, across the gap between them.
    const QRect popup = OnScreen(VoiceControl::Current()->Widget());
    const QPoint from = OnScreenAt(speaker);
    for (int y = from.y(); y > popup.center().y(); y -= 3) {
        Pointer(QPoint(from.x(), y));
        ASSERT_TRUE(PopupShown()) << "the pointer at " << from.x() << "," << y;
    }
    Pointer(popup.center());
    EXPECT_TRUE(PopupShown());

    // Out of the popup into the call window's picture: hidden.
    Pointer(InVideoArea());
    EXPECT_TRUE(ProcessUntil([] { return !PopupShown(); }));

    // Off the button sideways, without entering the popup: hidden too.
    ASSERT_TRUE(HoverSpeaker());
    Pointer(OnScreenAt(speaker) + QPoint(speaker->width() + 40, 0));
    EXPECT_TRUE(ProcessUntil([] { return !PopupShown(); }));
}

TEST_P(VolumePopupScreenTest, EscapeOrAClickOnItsButtonEndsIt) {
    ASSERT_TRUE(HoverSpeaker());
    Pointer(OnScreen(VoiceControl::Current()->Widget()).center());
    ASSERT_TRUE(user.Key(lumavo::doubles::kKeyEscape));
    EXPECT_TRUE(ProcessUntil([] { return VoiceControl::Current() == nullptr; }));
    EXPECT_TRUE(call->isVisible());  // Escape ended the popup only

    // A click outside the popup ends it and still acts where it lands: the button mutes.
    ASSERT_TRUE(HoverSpeaker());
    ASSERT_TRUE(user.ClickAt(OnScreenAt(speaker)));
    EXPECT_TRUE(ProcessUntil([&] { return VoiceControl::Current() == nullptr && fake.Devices().script.Count("SetSpeakerVolume") == 1; }));
    EXPECT_EQ(fake.Devices().speaker, 0u);
}

TEST_P(VolumePopupScreenTest, MovingOrDraggingTheCallWindowEndsIt) {
    // Moved by a configure request (another client, a window manager) with the pointer in the popup.
    ASSERT_TRUE(HoverSpeaker());
    Pointer(OnScreen(VoiceControl::Current()->Widget()).center());
    ASSERT_TRUE(PopupShown());
    ASSERT_TRUE(MoveWindow(call, OnScreen(call).topLeft() + QPoint(-30, -10)));
    EXPECT_TRUE(ProcessUntil([] { return VoiceControl::Current() == nullptr; }));

    // Dragged by its caption: nothing of the popup stays on the screen.
    ASSERT_TRUE(HoverSpeaker());
    const QPoint start = OnScreen(call).topLeft();
    const QPoint grip = start + QPoint(320, 12);
    Pointer(grip);
    ASSERT_TRUE(user.Press());
    bool followed = false;
    for (int attempt = 0; attempt < 50 && !followed; ++attempt) {
        Pointer(grip + QPoint(25, 15));
        followed = ProcessUntil([&] { return OnScreen(call).topLeft() == start + QPoint(25, 15); }, 100);
    }
    EXPECT_TRUE(user.Release());
    EXPECT_TRUE(followed);
    EXPECT_TRUE(ProcessUntil([] { return !PopupShown(); }));
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, PopupScreenTest, ::testing::Values("none", "openbox"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
INSTANTIATE_TEST_SUITE_P(WindowManagers, VolumePopupScreenTest, ::testing::Values("none", "openbox"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
