// The client's windows as the X server shows them (Qt's xcb platform on Xvfb), with no window
// manager, with a plain one and with a compositing one: every window and popup is on the screen as
// it renders itself, menus open at the click and close, a moved call window keeps its buttons, and
// the dial field's hint stays a hint. Input goes through the X server (XTest).
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "client/frame/MainFrameWnd.h"
#include "client/tests/MainFrameTestSupport.h"
#include "client/tests/XcbTestApp.h"
#include "platform/ui/CContainerUI.h"
#include "platform/ui/CEditUI.h"
#include "platform/ui/WindowRegistry.h"
#include "testing/xvfb/RootCapture.h"
#include "testing/xvfb/XInput.h"
#include "testing/xuser/XUser.h"

namespace {

using lumavo::doubles::ScreenImage;
using lumavo::doubles::ScreenRect;
using lumavo::ui::CWindowWnd;
using veltro::testing::ProcessUntil;
using veltro::testing::PumpMessages;
using lumavo::doubles::WidgetOf;

QImage ToImage(const ScreenImage& screen) {
    QImage image(screen.width, screen.height, QImage::Format_RGB32);
    for (int y = 0; y < screen.height; ++y) {
        for (int x = 0; x < screen.width; ++x) image.setPixel(x, y, 0xFF000000u | screen.Pixel(x, y));
    }
    return image;
}

// The share of the window's own pixels that the screen shows (within 48 a channel), a 4-pixel
// border left out for rounded corners. Windows are large plain areas: only a share near 1 says the
// screen shows what the window drew last.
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
        ASSERT_TRUE(user.Connected());
        ASSERT_TRUE(managers.Ready());
    }

    static const std::string& Display() { return veltro::testing::XcbDisplayName(); }

    std::optional<ScreenRect> OnScreen(QWidget* widget) const { return user.OnScreen(widget); }
    QPoint OnScreenAt(QWidget* control, std::optional<QPoint> at = std::nullopt) const {
        return user.OnScreenAt(control, at);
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
            return agreement > 0.995;
        });
        const std::filesystem::path dir = CaptureFolder();
        const std::string stem = std::string(GetParam()) + "-" + name;
        own.save(QString::fromStdString((dir / (stem + "-own.png")).string()));
        if (shown) ToImage(*shown).save(QString::fromStdString((dir / (stem + "-screen.png")).string()));
        EXPECT_GT(agreement, 0.995) << stem;
    }

    // Opens a window the way `open` does and, once it shows (inside its loop for a modal one),
    // checks it on the screen and closes it.
    void ExpectOnScreenWhileOpen(const char* windowClass, const std::string& name, bool modal,
                                 const std::function<void()>& open) {
        SCOPED_TRACE(windowClass);
        bool seen = false;
        QTimer probe;
        probe.callOnTimeout([&] {
            QWidget* widget = WidgetOf(windowClass);
            if (seen || !widget || !widget->isVisible()) return;
            seen = true;
            probe.stop();
            if (modal) {
                EXPECT_GT(QThread::currentThread()->loopLevel(), 0) << "the window's modal loop";
            }
            ExpectOnScreen(windowClass, name);
            CWindowWnd* window = lumavo::ui::WindowRegistry::FindByClass(windowClass);
            modal ? window->Close() : window->DestroyWindow();
        });
        probe.start(20);
        open();
        EXPECT_TRUE(ProcessUntil([&] { return seen && !WidgetOf(windowClass); }));
        if (CWindowWnd* left = lumavo::ui::WindowRegistry::FindByClass(windowClass)) left->DestroyWindow();
    }

    void ClickAt(const QPoint& point) { EXPECT_TRUE(user.ClickAt(point)); }

    lumavo::doubles::WindowManagers managers{Display(), GetParam()};
    lumavo::doubles::XUser user{Display()};
    lumavo::doubles::XScreen& screen = user.Screen();
    lumavo::doubles::XInput& input = user.Input();
};

TEST_P(ScreenTest, EveryWindowAndPopupIsOnTheScreenAsItRendersItself) {
    fake.Contacts().contacts = {Contact("10002002", 0), Contact("10003003", 1)};
    Open();
    ExpectOnScreen("UIMainFrame", "main");

    struct Case {
        const char* windowClass;
        bool modal;
        std::function<void()> open;
    };
    const auto post = [this](lumavo::ui::UINT message) { return [this, message] { frame->PostMessage(message); }; };
    const Case cases[] = {
        {"UIAboutDialog", true, post(veltro::WM_MAIN_ABOUT)},
        {"CExitconfirmDlg", true, post(veltro::WM_MAIN_EXIT_CONFIRM)},
        {"UIRechargeDialog", false, post(veltro::WM_MAIN_RECHARGE)},
        {"UISettingFrame", true, post(veltro::WM_MAIN_OPEN_SETTINGS)},
        {"UIFindFriendsFrame", true, [this] { driver.Click("UIMainFrame", "newmessage"); }},
        {"UIMenuWnd", false, [this] { driver.Click("UIMainFrame", "menubtn"); }},
    };
    for (const Case& c : cases) {
        ExpectOnScreenWhileOpen(c.windowClass, c.windowClass, c.modal, c.open);
        CloseSubWindows();
        PumpMessages();
    }

    Deliver(29, 0, "10007007");  // an incoming call shows the call window
    ExpectOnScreen("UIVideoFrame", "call-incoming");
}

// Windows opened as a user opens them: clicks through the X server, the click's handler running the
// window's modal loop. The screen is read while that loop runs.
TEST_P(ScreenTest, WindowsOpenedByAClickAreOnTheScreenWhileTheirModalLoopRuns) {
    Open();
    struct Case {
        const char* menuItem;  // null: the main window's "newmessage" button
        const char* windowClass;
    };
    const Case cases[] = {
        {"menuitem4", "UIAboutDialog"},   // "关于Lumavo"
        {"menuitem0", "UISettingFrame"},  // "个人资料"
        {nullptr, "UIFindFriendsFrame"},  // "新的好友消息"
    };
    for (const Case& c : cases) {
        ExpectOnScreenWhileOpen(c.windowClass, std::string("clicked-") + c.windowClass, true, [&] {
            if (c.menuItem) {
                ASSERT_TRUE(user.Click(Control("menubtn")));
                ASSERT_TRUE(ProcessUntil([] { return WidgetOf("UIMenuWnd") && WidgetOf("UIMenuWnd")->isVisible(); }));
                EXPECT_TRUE(user.Click(driver.Control("UIMenuWnd", c.menuItem)));
            } else {
                EXPECT_TRUE(user.Click(Control("newmessage")));
            }
        });
    }
}

TEST_P(ScreenTest, TheMenuOpensAtTheClickGrabsNothingAndClosesEveryWay) {
    Open();
    QWidget* main = WidgetOf("UIMainFrame");
    ASSERT_TRUE(user.Settled(main));
    const QPoint button = OnScreenAt(Control("menubtn"));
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
    ASSERT_TRUE(user.Key(lumavo::doubles::kKeyEscape));
    EXPECT_TRUE(menuGone()) << "Escape";

    ASSERT_TRUE(openMenu());
    const auto mainPlace = OnScreen(main);
    ClickAt(QPoint(mainPlace->x + mainPlace->width - 40, mainPlace->y + mainPlace->height - 40));
    EXPECT_TRUE(menuGone()) << "a click outside";

    ASSERT_TRUE(openMenu());
    ClickAt(OnScreenAt(Control("menubtn"), QPoint(2, 2)));  // the part the menu leaves free
    EXPECT_TRUE(menuGone()) << "its button again";
    EXPECT_EQ(WidgetOf("UIMenuWnd"), nullptr);  // and the click did not open it again
}

// Counts the presses Qt has handed to widgets.
class PressCounter : public QObject {
public:
    PressCounter() { qApp->installEventFilter(this); }
    ~PressCounter() override { qApp->removeEventFilter(this); }
    int presses = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) ++presses;
        return false;
    }
};

TEST_P(ScreenTest, AMovedOrFullScreenCallWindowKeepsItsBarAndButtons) {
    Open();
    Deliver(29, 0, "10007007");  // an incoming call shows the call window
    QWidget* call = WidgetOf("UIVideoFrame");
    ASSERT_NE(call, nullptr);
    ExpectOnScreen("UIVideoFrame", "call-shown");
    const auto at = [&] {
        const auto place = OnScreen(call);
        return place ? QPoint(place->x, place->y) : QPoint(-1, -1);
    };

    // The kit's drag: a press in the caption's free part, the pointer moved, released.
    const QPoint start = at();
    const QPoint grip = start + QPoint(320, 12);
    PressCounter counter;
    ASSERT_TRUE(user.MoveTo(grip));
    ASSERT_TRUE(user.Press());
    ASSERT_GT(counter.presses, 0);
    // A window manager takes over the move once it has the request: the pointer moves on until the
    // window follows.
    bool followed = true;
    for (int step = 1; step <= 4 && followed; ++step) {
        const QPoint delta(-30 * step, -25 * step);
        followed = false;
        for (int attempt = 0; attempt < 50 && !followed; ++attempt) {
            EXPECT_TRUE(user.MoveTo(grip + delta));
            followed = ProcessUntil([&] { return at() == start + delta; }, 100);
        }
    }
    EXPECT_TRUE(user.Release());
    EXPECT_TRUE(followed) << "dragged to " << at().x() << "," << at().y();
    ExpectOnScreen("UIVideoFrame", "call-dragged");

    // A plain move by the X server (or the window manager, asked as any client may ask it).
    input.MoveWindow(static_cast<uint32_t>(call->winId()), 40, 30);
    EXPECT_TRUE(ProcessUntil([&] { return at() == QPoint(40, 30) && call->geometry().topLeft() == QPoint(40, 30); }))
        << "moved to " << at().x() << "," << at().y();
    ExpectOnScreen("UIVideoFrame", "call-moved");

    ClickAt(OnScreenAt(driver.Control("UIVideoFrame", "accept_btn")));
    EXPECT_TRUE(ProcessUntil([&] { return fake.Sip().script.Count("AnswerCall") == 1; }));

    // Connected, full screen (the video covers all below the caption) and back by Escape: the bar is
    // at the window's bottom again and takes the click.
    Deliver(30, 0, "10007007");
    ClickAt(OnScreenAt(driver.Control("UIVideoFrame", "full_screen_btn")));
    EXPECT_TRUE(ProcessUntil([&] { return at() == QPoint(0, 0) && call->width() == veltro::testing::kXcbScreenWidth; }));
    ExpectOnScreen("UIVideoFrame", "call-full-screen");
    ASSERT_TRUE(user.Key(lumavo::doubles::kKeyEscape));
    EXPECT_TRUE(ProcessUntil([&] { return call->width() == 640 && at() != QPoint(0, 0); }));
    ExpectOnScreen("UIVideoFrame", "call-after-full-screen");
    QWidget* end = driver.Control("UIVideoFrame", "endtalk_btn");
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->mapTo(call, QPoint(0, end->height())).y(), 550 - 6);
    ClickAt(OnScreenAt(end));
    EXPECT_TRUE(ProcessUntil([&] { return fake.Sip().script.Count("HangupCall") == 1; }));
}

TEST_P(ScreenTest, DiallingAnEmptyBoxKeepsTheHintAHint) {
    // The hint does not depend on a window manager; under one, who holds the focus after the click
    // depends on its timing, which this case is not about.
    if (GetParam() != std::string("none")) GTEST_SKIP() << "focus timing of the window manager";
    Open();
    auto* box = dynamic_cast<lumavo::ui::CEditUI*>(Control("input_edit"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->ShowsHint());
    ClickAt(OnScreenAt(box));  // the box takes the focus: empty, no hint
    ASSERT_TRUE(ProcessUntil([&] { return box->Input()->hasFocus(); }));
    EXPECT_FALSE(box->ShowsHint());
    // The key below must come after the click's dialling, or the dialling would read it.
    QWidget* dial = Control("send_dialer_btn");
    ASSERT_NE(dial, nullptr);
    const lumavo::doubles::ClickSpy dialClicked(dial);
    ClickAt(OnScreenAt(dial));
    ASSERT_TRUE(ProcessUntil([&] { return dialClicked.Released(); }));
    PumpMessages();
    EXPECT_EQ(box->GetText(), "");  // nothing dialled before: nothing to recall
    ASSERT_TRUE(user.Key('6'));
    ASSERT_TRUE(ProcessUntil([&] { return !box->GetText().empty(); }));
    EXPECT_EQ(box->GetText(), "6");
    EXPECT_EQ(fake.Sip().script.Count("MakeCall"), 0);
}

TEST_P(ScreenTest, CallLogRowsSitAtTheTopWithEveryLineShown) {
    CallLogInfo row;
    row.number = "66000002";
    row.startTime = 1797500000;
    fake.CallLogs().AddCallLog(row);
    Open();
    ClickAt(OnScreenAt(Control("calllog_btn")));
    ASSERT_TRUE(ProcessUntil([&] { return frame->CurrentTab() == 1 && Control("calllog_list")->isVisible(); }));
    auto* list = dynamic_cast<lumavo::ui::CContainerUI*>(Control("calllog_list"));
    ASSERT_EQ(list->GetCount(), 1);
    QWidget* element = list->GetItemAt(0);
    EXPECT_EQ(element->y(), 0);
    for (const char* name : {"nickname", "description_text", "time_lb", "callstatus_btn"}) {
        SCOPED_TRACE(name);
        QWidget* part = lumavo::client::FindRowControl(list->GetItemAt(0), name);
        ASSERT_NE(part, nullptr);
        const QRect inRow(part->mapTo(element, QPoint(0, 0)), part->size());
        EXPECT_TRUE(element->rect().contains(inRow));
        EXPECT_GE(part->height(), part->fontMetrics().height() - 2);
    }
    auto* time = lumavo::client::FindRowControl(list->GetItemAt(0), "time_lb");
    const QFontMetrics metrics(Control("calllog_list")->GetManager()->GetFont(time->GetFont()));
    EXPECT_LE(metrics.horizontalAdvance(QString::fromStdString(time->GetText())), time->width()) << time->GetText();
    ExpectOnScreen("UIMainFrame", "calllog");
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, ScreenTest, ::testing::Values("none", "openbox", "compositing"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
