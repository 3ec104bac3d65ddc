// The settings window, modal and owned by the main window, as a user meets it on a real X display
// (Qt's xcb platform on Xvfb, with no window manager and with openbox): opened by a click on the own
// avatar or by ≡ → 个人资料, it takes clicks on its tabs and typing while the main window ignores a
// click, closes by × and by Escape, and the main window answers a click afterwards. Input goes through the X server (XTest).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPoint>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "client/tests/MainFrameTestSupport.h"
#include "client/tests/XcbTestApp.h"
#include "platform/ui/CEditUI.h"
#include "platform/ui/WindowRegistry.h"
#include "testing/xuser/XUser.h"
#include "testing/xvfb/XInput.h"

namespace {

using veltro::testing::ProcessUntil;
using lumavo::ui::CWindowWnd;
using lumavo::doubles::WidgetOf;
using lumavo::ui::WindowRegistry::FindByClass;

constexpr const char* kSettings = "UISettingFrame";

class ModalWindowsTest : public veltro::testing::MainFrameFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        MainFrameFixture::SetUp();
        ASSERT_TRUE(user.Connected());
        ASSERT_TRUE(managers.Ready());
    }

    // Waits until the window of `windowClass` is shown and has the keyboard.
    static bool Active(const char* windowClass) {
        return ProcessUntil([windowClass] {
            QWidget* widget = WidgetOf(windowClass);
            return widget && widget->isActiveWindow();
        });
    }

    void Click(const char* windowClass, const char* control) {
        ASSERT_TRUE(user.Click(windowClass, control)) << windowClass << " " << control;
    }

    // A button of the main window that the settings window leaves uncovered on the screen.
    QWidget* UncoveredMainControl() {
        EXPECT_TRUE(user.Settled(WidgetOf(kSettings)));
        const auto settings = user.OnScreen(WidgetOf(kSettings));
        if (!settings) return nullptr;
        const QRect covered(settings->x, settings->y, settings->width, settings->height);
        for (const char* name : {"calllog_btn", "contact_btn", "rechargebtn", "menubtn", "logo"}) {
            QWidget* control = driver.Control("UIMainFrame", name);
            if (control && control->isVisible() && !covered.contains(user.OnScreenAt(control))) return control;
        }
        ADD_FAILURE() << "the settings window covers every button of the main window";
        return nullptr;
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
        EXPECT_TRUE(user.Click("UIMainFrame", "menubtn"));
        EXPECT_TRUE(ProcessUntil([] { return WidgetOf("UIMenuWnd") && WidgetOf("UIMenuWnd")->isVisible(); }))
            << "≡ opens the menu";
        EXPECT_TRUE(user.Key(lumavo::doubles::kKeyEscape));
        EXPECT_TRUE(ProcessUntil([] { return !WidgetOf("UIMenuWnd"); }));
    }

    lumavo::doubles::WindowManagers managers{veltro::testing::XcbDisplayName(), GetParam()};
    lumavo::doubles::XUser user{veltro::testing::XcbDisplayName()};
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
            // The main window ignores a click that reaches it; the settings window takes the next.
            const int tab = frame->CurrentTab();
            EXPECT_TRUE(user.IgnoresClick(UncoveredMainControl(), driver.Control(kSettings, "pwdBtn")));
            EXPECT_EQ(frame->CurrentTab(), tab);
            EXPECT_TRUE(ProcessUntil([&] { return Shown("ui_pwd_change") && !Shown("ui_personal_information"); }))
                << "修改密码";
            Click(kSettings, "automaticStartBtn");
            EXPECT_TRUE(ProcessUntil([&] { return Shown("ui_automaticStart") && !Shown("ui_pwd_change"); }))
                << "开机启动";
            Click(kSettings, "dataBtn");
            ASSERT_TRUE(ProcessUntil([&] { return Shown("ui_personal_information"); }));
            auto* nickname = dynamic_cast<lumavo::ui::CEditUI*>(driver.Control(kSettings, "usernickname_edit"));
            ASSERT_NE(nickname, nullptr);
            const std::string before = nickname->GetText();
            EXPECT_TRUE(user.TypeInto(nickname, "q", before + "q")) << nickname->GetText();
            if (c.byEscape) {
                EXPECT_TRUE(user.Key(lumavo::doubles::kKeyEscape));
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
