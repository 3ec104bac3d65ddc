// The main window's modal windows as a user meets them on a real X display (Qt's xcb platform on
// Xvfb, with no window manager and with openbox): the settings window, opened by a click on the own
// avatar or by ≡ → 个人资料, takes clicks on its tabs and typing while the main window ignores its
// own, is mapped once until it closes, closes by × and by Escape, shows the autostart entry after a
// logout, and the main window answers a click afterwards; under openbox with a tray host, the main
// window hidden by — or by the exit confirmation comes back from the tray. Input goes through the X
// server (XTest).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <memory>
#include <string>

#include "client/common/SystemHelpers.h"
#include "client/tests/MainFrameTestSupport.h"
#include "client/tests/XcbTestApp.h"
#include "platform/ui/CEditUI.h"
#include "platform/ui/TrayIcon.h"
#include "platform/ui/WindowRegistry.h"
#include "testing/clienthome/ProgramRecorder.h"
#include "testing/xvfb/RootCapture.h"
#include "testing/xvfb/XInput.h"
#include "testing/xvfb/XWindowManager.h"
#include "testing/xvfb/XWindowWatch.h"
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

    // The centre of a control where the X server has its window; null when there is none.
    QPoint OnScreen(const char* windowClass, const char* control) {
        QWidget* window = WidgetOf(windowClass);
        QWidget* target = driver.Control(windowClass, control);
        EXPECT_TRUE(window && target) << windowClass << " " << control;
        const auto place = window ? screen.Geometry(static_cast<uint32_t>(window->winId())) : std::nullopt;
        if (!place || !target) return {};
        return QPoint(place->x, place->y) + target->mapTo(window, target->rect().center());
    }
    // Clicks the centre of a control where the X server has its window.
    void Click(const char* windowClass, const char* control) {
        const QPoint at = OnScreen(windowClass, control);
        ASSERT_FALSE(at.isNull());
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

    // Opens the modal window of `windowClass` by `open` (a click whose handler runs its loop, or one
    // that posts the opening) and runs `script` inside that loop once it is shown; the window is
    // ended here if the script left it.
    void InModal(const char* windowClass, const std::function<void()>& open, const std::function<void()>& script) {
        bool ran = false;
        QTimer probe;
        probe.callOnTimeout([&] {
            QWidget* widget = WidgetOf(windowClass);
            if (ran || !widget || !widget->isVisible()) return;
            ran = true;
            probe.stop();
            script();
            if (CWindowWnd* left = FindByClass(windowClass)) left->DestroyWindow();
        });
        probe.start(20);
        open();
        EXPECT_TRUE(ProcessUntil([&] { return ran && !WidgetOf(windowClass); }, 60000));
    }
    void InSettings(const std::function<void()>& open, const std::function<void()>& script) {
        InModal(kSettings, open, script);
    }

    // ≡ → the menu's item `index`.
    void MenuItem(int index) {
        Click("UIMainFrame", "menubtn");
        ASSERT_TRUE(ProcessUntil([] { return WidgetOf("UIMenuWnd") && WidgetOf("UIMenuWnd")->isVisible(); }));
        Click("UIMenuWnd", ("menuitem" + std::to_string(index)).c_str());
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
    lumavo::doubles::XWindowWatch watch(veltro::testing::XcbDisplayName());
    Open();
    ASSERT_TRUE(lumavo::doubles::MakeActive(WidgetOf("UIMainFrame")));
    struct Case {
        const char* how;
        std::function<void()> open;
        bool byEscape;
    };
    const Case cases[] = {
        {"the own avatar, closed by ×", [this] { Click("UIMainFrame", "logo"); }, false},
        {"≡ → 个人资料, closed by Escape", [this] { MenuItem(0); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        InSettings([&] { c.open(); }, [&] {
            ASSERT_TRUE(Active(kSettings));
            // A click on the main window beside the settings window is ignored; the settings
            // window's next click is handled after it.
            const QPoint minimise = OnScreen("UIMainFrame", "minbtn");
            ASSERT_TRUE(watch.InFrontAt(static_cast<uint32_t>(WidgetOf("UIMainFrame")->winId()), minimise.x(), minimise.y()));
            input.Click(minimise.x(), minimise.y());
            ASSERT_TRUE(ClickUntil(kSettings, "pwdBtn", [&] { return Shown("ui_pwd_change"); }));
            EXPECT_FALSE(WidgetOf("UIMainFrame")->isMinimized()) << "the main window ignored —";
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

// The opener shows the window before its modal loop starts: the window manager maps it once, and it
// stays mapped until it closes, so nothing the user clicks as it shows is lost to a second mapping.
TEST_P(ModalWindowsTest, TheSettingsWindowFromTheMenuIsMappedOnceAndNeverUnmappedUntilItCloses) {
    Open();
    ASSERT_TRUE(lumavo::doubles::MakeActive(WidgetOf("UIMainFrame")));
    lumavo::doubles::XWindowWatch watch(veltro::testing::XcbDisplayName());
    ASSERT_TRUE(watch.Connected());
    InSettings([this] { MenuItem(0); }, [&] {
        const auto id = static_cast<uint32_t>(WidgetOf(kSettings)->winId());
        ASSERT_TRUE(Active(kSettings));
        Click(kSettings, "pwdBtn");
        EXPECT_TRUE(ProcessUntil([&] { return Shown("ui_pwd_change"); })) << "the first click counts";
        EXPECT_EQ(watch.Maps(id), 1);
        EXPECT_EQ(watch.Unmaps(id), 0);
        input.Key(lumavo::doubles::kKeyEscape);
        ASSERT_TRUE(ProcessUntil([] { return !WidgetOf(kSettings); })) << "closed";
        EXPECT_TRUE(ProcessUntil([&] { return watch.Unmaps(id) > 0; })) << "the watch sees the closing";
    });
}

// 登出账号 deletes UserConfig.ini, so the record of the next login starts without the autostart
// flag; the option still shows the entry that is installed.
TEST_P(ModalWindowsTest, AutostartIsTickedAfterLoggingOutAndInAgainWhileTheEntryExists) {
    ASSERT_EQ(veltro::SetAutoStart(true), 0);
    ASSERT_TRUE(home.Write("UserConfig.ini", "[LastestAutoLoginUser]\nUserName=10086001\nUserKeloNum=10086001\n"
                                             "AutoStart=1\nSaveExitNotice=1\n"));
    ReloadUser();
    lumavo::doubles::ProgramRecorder recorder(home.Path());
    ASSERT_TRUE(lumavo::doubles::ProgramRecorder::PlaceCopy(home.File("Veltro")));
    Open();
    ASSERT_TRUE(lumavo::doubles::MakeActive(WidgetOf("UIMainFrame")));
    MenuItem(5);  // 登出账号
    ASSERT_TRUE(ProcessUntil([] { return !WidgetOf("UIMainFrame"); })) << "logged out";
    ASSERT_TRUE(recorder.Next()) << "a new instance";
    EXPECT_FALSE(home.Exists("UserConfig.ini"));
    lumavo::ui::UiThread::Instance().ResetQuit();

    // The new instance loads no record; the login saves the user without the flag.
    ReloadUser();
    g_pUserInfo->userName = g_pUserInfo->keloNum = "10086001";
    g_pUserInfo->Save();
    ASSERT_FALSE(g_pUserInfo->autoStart);
    Open();
    ASSERT_TRUE(lumavo::doubles::MakeActive(WidgetOf("UIMainFrame")));
    InSettings([this] { Click("UIMainFrame", "logo"); }, [&] {
        ASSERT_TRUE(ClickUntil(kSettings, "automaticStartBtn", [&] { return Shown("ui_automaticStart"); }));
        EXPECT_TRUE(driver.Read(kSettings, "automatic_btn")->selected) << "开机启动";
        input.Key(lumavo::doubles::kKeyEscape);
    });
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, ModalWindowsTest, ::testing::Values("none", "openbox"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// Under openbox with a tray host (trayer): the main window hidden to the tray comes back viewable
// and in front of what covered its place meanwhile.
class TrayTest : public ModalWindowsTest {
protected:
    void SetUp() override {
        ModalWindowsTest::SetUp();
        tray = std::make_unique<lumavo::doubles::XWindowManager>(veltro::testing::XcbDisplayName(), "trayer");
        ASSERT_TRUE(tray->Ready());
        ASSERT_TRUE(ProcessUntil([] { return lumavo::ui::TrayIcon::TrayAvailable(); }));
    }
    void TearDown() override {
        cover.reset();
        ModalWindowsTest::TearDown();
    }

    // The tray icon's own window, once the tray host holds it.
    QWidget* TrayIconWindow() {
        QWidget* icon = nullptr;
        ProcessUntil([&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (std::string(widget->metaObject()->className()) != "QSystemTrayIconSys") continue;
                if (screen.Viewable(static_cast<uint32_t>(widget->winId()))) icon = widget;
            }
            return icon != nullptr;
        });
        return icon;
    }
    void ClickIcon(int button = 1) {
        QWidget* icon = TrayIconWindow();
        ASSERT_TRUE(icon) << "the icon in the tray";
        const auto place = screen.Geometry(static_cast<uint32_t>(icon->winId()));
        ASSERT_TRUE(place);
        input.Click(place->x + place->width / 2, place->y + place->height / 2, button);
    }
    // The tray menu's item `text`, by a right click on the icon.
    void TrayMenuItem(const QString& text) {
        ClickIcon(3);
        QMenu* menu = nullptr;
        ASSERT_TRUE(ProcessUntil([&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu && menu->windowHandle() && menu->windowHandle()->isExposed();
        })) << "the tray menu";
        for (QAction* action : menu->actions()) {
            if (action->text() != text) continue;
            const QPoint at = menu->mapToGlobal(menu->actionGeometry(action).center());
            return input.Click(at.x(), at.y());
        }
        FAIL() << text.toStdString();
    }

    // Another window over the main window's place, as a user's other program.
    void Cover(const QRect& place) {
        cover = std::make_unique<QWidget>();
        cover->setGeometry(place);
        cover->show();
        ASSERT_TRUE(lumavo::doubles::MakeActive(cover.get()));
    }

    std::unique_ptr<lumavo::doubles::XWindowManager> tray;
    lumavo::doubles::XWindowWatch watch{veltro::testing::XcbDisplayName()};
    std::unique_ptr<QWidget> cover;
};

TEST_P(TrayTest, TheMainWindowHiddenToTheTrayComesBackViewableAndInFront) {
    Open();
    QWidget* main = WidgetOf("UIMainFrame");
    ASSERT_TRUE(lumavo::doubles::MakeActive(main));
    const auto id = static_cast<uint32_t>(main->winId());
    struct Way {
        const char* how;
        std::function<void()> act;
    };
    const Way hides[] = {
        {"—", [this] { Click("UIMainFrame", "minbtn"); }},
        {"the exit confirmation's 最小化到系统托盘",
         [this] {
             // No remembered choice yet: × asks.
             InModal("CExitconfirmDlg", [this] { Click("UIMainFrame", "closebtn"); }, [this] {
                 ASSERT_TRUE(Active("CExitconfirmDlg"));
                 // Chosen already when the tray was the last choice.
                 auto hideChosen = [this] { return driver.Read("CExitconfirmDlg", "hide_btn")->selected; };
                 if (!hideChosen()) ASSERT_TRUE(ClickUntil("CExitconfirmDlg", "hide_btn", hideChosen));
                 Click("CExitconfirmDlg", "confirmBtn");
                 EXPECT_TRUE(ProcessUntil([] { return !WidgetOf("CExitconfirmDlg"); }));
             });
         }},
    };
    const Way backs[] = {
        {"a left click", [this] { ClickIcon(); }},
        {"a double click",
         [this] {
             ClickIcon();
             ClickIcon();
         }},
        {"显示主界面", [this] { TrayMenuItem("显示主界面"); }},
    };
    for (const Way& hide : hides) {
        for (const Way& back : backs) {
            SCOPED_TRACE(std::string(hide.how) + ", then " + back.how);
            const QRect place = main->frameGeometry();
            hide.act();
            ASSERT_TRUE(ProcessUntil([&] { return !main->isVisible() && !screen.Viewable(id); })) << "in the tray";
            Cover(place);
            back.act();
            const QPoint centre = place.center();
            EXPECT_TRUE(ProcessUntil([&] {
                return screen.Viewable(id) && watch.WmState(id) == lumavo::doubles::kWmStateNormal &&
                       watch.InFrontAt(id, centre.x(), centre.y());
            })) << "viewable and in front; WM_STATE " << watch.WmState(id).value_or(0);
            EXPECT_TRUE(Active("UIMainFrame"));
            cover.reset();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, TrayTest, ::testing::Values("openbox"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
