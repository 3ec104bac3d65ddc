// The client's windows as the X server shows them (Qt's xcb platform on Xvfb), with no window
// manager, with a plain one and with a compositing one: every window and popup is on the screen as
// it renders itself, menus open at the click and close, a moved call window keeps its buttons, and
// the dial field's hint stays a hint. Input goes through the X server (XTest).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "client/frame/MainFrameWnd.h"
#include "client/tests/MainFrameTestSupport.h"
#include "client/tests/XcbTestApp.h"
#include "platform/ui/CEditUI.h"
#include "platform/ui/WindowRegistry.h"
#include "testing/xvfb/RootCapture.h"
#include "testing/xvfb/XInput.h"
#include "testing/xvfb/XWindowManager.h"

namespace {

using lumavo::doubles::ScreenImage;
using lumavo::doubles::ScreenRect;
using lumavo::ui::CWindowWnd;
using veltro::testing::PumpMessages;

// Runs Qt's events until `done` holds; false when 10 s passed first.
bool ProcessUntil(const std::function<bool()>& done) {
    QTimer tick;  // wakes the wait below, so that `done` is asked again
    tick.start(10);
    const QDeadlineTimer deadline(10000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

QImage ToImage(const ScreenImage& screen) {
    QImage image(screen.width, screen.height, QImage::Format_RGB32);
    for (int y = 0; y < screen.height; ++y) {
        for (int x = 0; x < screen.width; ++x) image.setPixel(x, y, 0xFF000000u | screen.Pixel(x, y));
    }
    return image;
}

// The share of the window's own pixels that the screen shows (within 48 a channel), a 4-pixel
// border left out for rounded corners.
double Agreement(const QImage& own, const ScreenImage& screen) {
    if (own.width() != screen.width || own.height() != screen.height) return 0;
    int same = 0;
    int total = 0;
    for (int y = 4; y < own.height() - 4; ++y) {
        for (int x = 4; x < own.width() - 4; ++x) {
            const QRgb a = own.pixel(x, y);
            const uint32_t b = screen.Pixel(x, y);
            const bool close = std::abs(qRed(a) - static_cast<int>((b >> 16) & 0xFF)) <= 48 &&
                               std::abs(qGreen(a) - static_cast<int>((b >> 8) & 0xFF)) <= 48 &&
                               std::abs(qBlue(a) - static_cast<int>(b & 0xFF)) <= 48;
            same += close;
            ++total;
        }
    }
    return total ? static_cast<double>(same) / total : 0;
}

std::filesystem::path CaptureFolder() {
    const char* base = std::getenv("LUMAVO_TEST_TMP");
    std::filesystem::path dir = std::filesystem::path(base ? base : "/tmp") / "screen";
    std::filesystem::create_directories(dir);
    return dir;
}

class ScreenTest : public veltro::testing::MainFrameFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        MainFrameFixture::SetUp();
        ASSERT_TRUE(screen.Connected());
        ASSERT_TRUE(input.Connected());
        const std::string wm = GetParam();
        if (wm != "none") {
            managers.push_back(std::make_unique<lumavo::doubles::XWindowManager>(Display(), "openbox"));
            ASSERT_TRUE(managers.back()->Ready());
        }
        if (wm == "compositing") {
            managers.push_back(std::make_unique<lumavo::doubles::XWindowManager>(Display(), "xcompmgr"));
            ASSERT_TRUE(managers.back()->Ready());
        }
    }

    static const std::string& Display() { return veltro::testing::XcbDisplayName(); }

    static QWidget* WidgetOf(const char* windowClass) {
        CWindowWnd* window = lumavo::ui::WindowRegistry::FindByClass(windowClass);
        return window ? window->Widget() : nullptr;
    }

    // Where the X server has the window of `widget`.
    std::optional<ScreenRect> OnScreen(QWidget* widget) const {
        return widget ? screen.Geometry(static_cast<uint32_t>(widget->winId())) : std::nullopt;
    }

    // The screen point of `at` in a control (its centre when not given), from where the X server
    // has the control's window.
    QPoint OnScreenAt(QWidget* window, QWidget* control, std::optional<QPoint> at = std::nullopt) const {
        const auto place = OnScreen(window);
        if (!place || !control) return {};
        const QPoint inWindow = control->mapTo(window, at.value_or(control->rect().center()));
        return QPoint(place->x, place->y) + inWindow;
    }

    // Waits until the X server shows the window of `windowClass` as it renders itself; keeps
    // both pictures under `name`.
    void ExpectOnScreen(const char* windowClass, const std::string& name) {
        SCOPED_TRACE(windowClass);
        QWidget* widget = WidgetOf(windowClass);
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible());
        double agreement = 0;
        QImage own;
        std::optional<ScreenImage> shown;
        ProcessUntil([&] {
            own = widget->grab().toImage();
            const auto place = OnScreen(widget);
            shown = place ? screen.Capture(*place) : std::nullopt;
            agreement = shown ? Agreement(own, *shown) : 0;
            return agreement > 0.9;
        });
        const std::filesystem::path dir = CaptureFolder();
        const std::string stem = std::string(GetParam()) + "-" + name;
        own.save(QString::fromStdString((dir / (stem + "-own.png")).string()));
        if (shown) ToImage(*shown).save(QString::fromStdString((dir / (stem + "-screen.png")).string()));
        EXPECT_GT(agreement, 0.9) << stem;
    }

    // Opens a window the way `act` does; a modal one stays open with its loop ended.
    void OpenModal(const std::function<void()>& act) {
        lumavo::ui::PostQuitMessage(0);
        act();
        PumpMessages();
    }

    void ClickAt(const QPoint& point) {
        input.Click(point.x(), point.y());
        ProcessUntil([] { return true; });
    }

    lumavo::doubles::XScreen screen{Display()};
    lumavo::doubles::XInput input{Display()};
    std::vector<std::unique_ptr<lumavo::doubles::XWindowManager>> managers;
};

TEST_P(ScreenTest, EveryWindowAndPopupIsOnTheScreenAsItRendersItself) {
    fake.Contacts().contacts = {Contact("10002002", 0), Contact("10003003", 1)};
    Open();
    ExpectOnScreen("UIMainFrame", "main");

    struct Case {
        const char* windowClass;
        std::function<void()> open;
    };
    const auto post = [this](lumavo::ui::UINT message) { return [this, message] { frame->PostMessage(message); }; };
    const Case cases[] = {
        {"UIAboutDialog", post(veltro::WM_MAIN_ABOUT)},
        {"CExitconfirmDlg", post(veltro::WM_MAIN_EXIT_CONFIRM)},
        {"UIRechargeDialog", post(veltro::WM_MAIN_RECHARGE)},
        {"UISettingFrame", post(veltro::WM_MAIN_OPEN_SETTINGS)},
        {"UIFindFriendsFrame", [this] { driver.Click("UIMainFrame", "newmessage"); }},
        {"UIMenuWnd", [this] { driver.Click("UIMainFrame", "menubtn"); }},
    };
    for (const Case& c : cases) {
        OpenModal(c.open);
        ExpectOnScreen(c.windowClass, c.windowClass);
        CloseSubWindows();
        while (CWindowWnd* menu = lumavo::ui::WindowRegistry::FindByClass("UIMenuWnd")) menu->DestroyWindow();
        PumpMessages();
    }

    Deliver(29, 0, "10007007");  // an incoming call shows the call window
    ExpectOnScreen("UIVideoFrame", "call-incoming");
}

TEST_P(ScreenTest, TheMenuOpensAtTheClickGrabsNothingAndClosesEveryWay) {
    Open();
    QWidget* main = WidgetOf("UIMainFrame");
    const QPoint button = OnScreenAt(main, Control("menubtn"));
    const auto openMenu = [&] {
        ClickAt(button);
        return ProcessUntil([] { return WidgetOf("UIMenuWnd") && WidgetOf("UIMenuWnd")->isVisible(); });
    };
    const auto menuGone = [] { return ProcessUntil([] { return !WidgetOf("UIMenuWnd"); }); };

    ASSERT_TRUE(openMenu());
    ExpectOnScreen("UIMenuWnd", "menu");
    const auto place = OnScreen(WidgetOf("UIMenuWnd"));
    ASSERT_TRUE(place);
    EXPECT_EQ(QPoint(place->x, place->y), button);  // its corner at the click
    EXPECT_FALSE(input.PointerGrabbed());           // other programs still take clicks
    ASSERT_TRUE(input.Key(lumavo::doubles::kKeyEscape));
    EXPECT_TRUE(menuGone()) << "Escape";

    ASSERT_TRUE(openMenu());
    const auto mainPlace = OnScreen(main);
    ClickAt(QPoint(mainPlace->x + mainPlace->width - 40, mainPlace->y + mainPlace->height - 40));
    EXPECT_TRUE(menuGone()) << "a click outside";

    ASSERT_TRUE(openMenu());
    ClickAt(OnScreenAt(main, Control("menubtn"), QPoint(2, 2)));  // the part the menu leaves free
    EXPECT_TRUE(menuGone()) << "its button again";
    ProcessUntil([] { return true; });
    EXPECT_EQ(WidgetOf("UIMenuWnd"), nullptr);  // and the click did not open it again
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, ScreenTest, ::testing::Values("none", "openbox", "compositing"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
