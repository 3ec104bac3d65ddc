// The settings window, modal and owned by the main window, as a user meets it on a real X display
// (Qt's xcb platform on Xvfb, with no window manager and with openbox): opened by a click on the own
// avatar or by ≡ → 个人资料, it takes clicks on its tabs and typing, closes by × and by Escape, and the
// main window answers a click afterwards. Input goes through the X server (XTest).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "client/tests/MainFrameTestSupport.h"
#include "client/tests/XcbTestApp.h"
#include "platform/ui/CEditUI.h"
#include "platform/ui/WindowRegistry.h"
#include "testing/xvfb/RootCapture.h"
#include "testing/xvfb/XInput.h"
#include "testing/xvfb/XWindowManager.h"
#include "testing/xvfb/XcbApplication.h"

namespace {

using veltro::testing::ProcessUntil;
using lumavo::ui::CWindowWnd;
using lumavo::ui::WindowRegistry::FindByClass;

constexpr const char* kSettings = "UISettingFrame";

QWidget* WidgetOf(const char* windowClass) {
    CWindowWnd* window = FindByClass(windowClass);
    return window ? window->Widget() : nullptr;
}

class ModalWindowsTest : public veltro::testing::MainFrameFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        MainFrameFixture::SetUp();
        ASSERT_TRUE(screen.Connected());
        ASSERT_TRUE(input.Connected());
        if (GetParam() != std::string("none")) {
            manager = std::make_unique<lumavo::doubles::XWindowManager>(veltro::testing::XcbDisplayName(), "openbox");
            ASSERT_TRUE(manager->Ready());
        }
    }

    // Waits until the window of `windowClass` is shown and has the keyboard.
    static bool Active(const char* windowClass) {
        return ProcessUntil([windowClass] {
            QWidget* widget = WidgetOf(windowClass);
            return widget && widget->isActiveWindow();
        });
    }

    // Clicks the centre of a control where the X server has its window.
    void Click(const char* windowClass, const char* control) {
        QWidget* window = WidgetOf(windowClass);
        QWidget* target = driver.Control(windowClass, control);
        ASSERT_TRUE(window && target) << windowClass << " " << control;
        const auto place = screen.Geometry(static_cast<uint32_t>(window->winId()));
        ASSERT_TRUE(place);
        const QPoint at = QPoint(place->x, place->y) + target->mapTo(window, target->rect().center());
        input.Click(at.x(), at.y());
    }

    // Clicks until `effect` shows: under a window manager a click sent while the focus moves may get
    // lost, and a user would click again.
    bool ClickUntil(const char* windowClass, const char* control, const std::function<bool()>& effect) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            Click(windowClass, control);
            if (ProcessUntil(effect, 2000)) return true;
        }
        return false;
    }

    bool Shown(const char* control) {
        QWidget* widget = driver.Control(kSettings, control);
        return widget && widget->isVisible();
    }

    // Opens the settings window by `open` (a click whose handler runs its modal loop) and runs
    // `script` inside that loop once it is shown; the window is ended here if the script left it.
    void InSettings(const std::function<void()>& open, const std::function<void()>& script) {
        bool ran = false;
        QTimer probe;
        probe.callOnTimeout([&] {
            QWidget* widget = WidgetOf(kSettings);
            if (ran || !widget || !widget->isVisible()) return;
            ran = true;
            probe.stop();
            script();
            if (CWindowWnd* left = FindByClass(kSettings)) left->DestroyWindow();
        });
        probe.start(20);
        open();
        EXPECT_TRUE(ProcessUntil([&] { return ran && !WidgetOf(kSettings); }, 60000));
    }

    // The main window is active and its ≡ opens the menu; Escape closes it again.
    void ExpectMainTakesInput() {
        EXPECT_TRUE(Active("UIMainFrame"));
        EXPECT_TRUE(ClickUntil("UIMainFrame", "menubtn", [] { return WidgetOf("UIMenuWnd") && WidgetOf("UIMenuWnd")->isVisible(); }))
            << "≡ opens the menu";
        input.Key(lumavo::doubles::kKeyEscape);
        EXPECT_TRUE(ProcessUntil([] { return !WidgetOf("UIMenuWnd"); }));
    }

    lumavo::doubles::XScreen screen{veltro::testing::XcbDisplayName()};
    lumavo::doubles::XInput input{veltro::testing::XcbDisplayName()};
    std::unique_ptr<lumavo::doubles::XWindowManager> manager;
};

TEST_P(ModalWindowsTest, TheSettingsWindowTakesInputAndTheMainWindowDoesAgainAfterIt) {
    Open();
    ASSERT_TRUE(lumavo::doubles::MakeActive(WidgetOf("UIMainFrame")));
    struct Case {
        const char* how;
        std::function<void()> open;
        bool byEscape;
    };
    const Case cases[] = {
        {"the own avatar, closed by ×", [this] { Click("UIMainFrame", "logo"); }, false},
        {"≡ → 个人资料, closed by Escape",
         [this] {
             Click("UIMainFrame", "menubtn");
             ASSERT_TRUE(ProcessUntil([] { return WidgetOf("UIMenuWnd") && WidgetOf("UIMenuWnd")->isVisible(); }));
             Click("UIMenuWnd", "menuitem0");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        InSettings([&] { c.open(); }, [&] {
            ASSERT_TRUE(Active(kSettings));
            Click(kSettings, "pwdBtn");
            EXPECT_TRUE(ProcessUntil([&] { return Shown("ui_pwd_change") && !Shown("ui_personal_information"); }))
                << "修改密码";
            Click(kSettings, "automaticStartBtn");
            EXPECT_TRUE(ProcessUntil([&] { return Shown("ui_automaticStart") && !Shown("ui_pwd_change"); }))
                << "开机启动";
            Click(kSettings, "dataBtn");
            ASSERT_TRUE(ProcessUntil([&] { return Shown("ui_personal_information"); }));
            auto* nickname = dynamic_cast<lumavo::ui::CEditUI*>(driver.Control(kSettings, "usernickname_edit"));
            ASSERT_NE(nickname, nullptr);
            Click(kSettings, "usernickname_edit");
            ASSERT_TRUE(ProcessUntil([&] { return nickname->Input()->hasFocus(); }));
            const std::string before = nickname->GetText();
            input.Key('q');
            EXPECT_TRUE(ProcessUntil([&] { return nickname->GetText() == before + "q"; })) << nickname->GetText();
            if (c.byEscape) {
                input.Key(lumavo::doubles::kKeyEscape);
            } else {
                driver.QueueBoxAnswer(lumavo::ui::IDOK);  // leave the changed nickname unsaved
                Click(kSettings, "closebtn");
            }
            EXPECT_TRUE(ProcessUntil([] { return !WidgetOf(kSettings); })) << "closed";
        });
        ExpectMainTakesInput();
    }
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, ModalWindowsTest, ::testing::Values("none", "openbox"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
