// The main window and the windows it opens under window managers, as a user meets them on a real X
// display (Qt's xcb platform on Xvfb, input through XTest): the settings window opened from the menu is
// mapped once and stays mapped until it closes while the main window ignores clicks; 开机启动 shows
// the installed autostart entry after a logout; and under openbox with a tray host (trayer) the main
// window hidden by — or by the exit confirmation comes back from the tray viewable and in front.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <memory>
#include <string>

#include "client/common/SystemHelpers.h"
#include "client/tests/MainFrameTestSupport.h"
#include "client/tests/XcbTestApp.h"
#include "platform/ui/TrayIcon.h"
#include "testing/clienthome/ProgramRecorder.h"
#include "testing/xuser/XUser.h"
#include "testing/xvfb/XWindowManager.h"
#include "testing/xvfb/XWindowWatch.h"

namespace {

using lumavo::doubles::kKeyEscape;
using lumavo::doubles::StepsWhen;
using lumavo::doubles::WaitForWindow;
using lumavo::doubles::WaitForWindowGone;
using lumavo::doubles::WidgetOf;
using lumavo::doubles::XUser;
using veltro::testing::ProcessUntil;
using veltro::testing::XcbDisplayName;

constexpr const char* kMain = "UIMainFrame";
constexpr const char* kSettings = "UISettingFrame";
constexpr const char* kExitConfirm = "CExitconfirmDlg";

uint32_t XId(QWidget* window) { return static_cast<uint32_t>(window->winId()); }

class MainWindowTest : public veltro::testing::MainFrameFixture {
protected:
    void OpenMain() {
        Open();
        ASSERT_TRUE(lumavo::doubles::MakeActive(WidgetOf(kMain)));
        ASSERT_TRUE(user.Settled(WidgetOf(kMain)));
    }
    // ≡ → the menu's item `index`.
    void MenuItem(int index) {
        ASSERT_TRUE(user.Click(kMain, "menubtn"));
        ASSERT_TRUE(WaitForWindow("UIMenuWnd"));
        ASSERT_TRUE(user.Click("UIMenuWnd", "menuitem" + std::to_string(index)));
    }
    bool Shown(const char* windowClass, const char* control) {
        const auto state = driver.Read(windowClass, control);
        return state && state->visible;
    }

    XUser user{XcbDisplayName()};
};

class ModalUnderManagersTest : public MainWindowTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(user.Connected());
        ASSERT_TRUE(managers.Ready());
    }

    lumavo::doubles::WindowManagers managers{XcbDisplayName(), GetParam()};
};

// The opener shows the window before its modal loop starts: it is mapped once and stays mapped until
// it closes, so nothing the user clicks as it shows is lost to a second mapping.
TEST_P(ModalUnderManagersTest, TheSettingsWindowFromTheMenuIsMappedOnceWhileTheMainWindowIgnoresClicks) {
    OpenMain();
    lumavo::doubles::XWindowWatch watch(XcbDisplayName());
    ASSERT_TRUE(watch.Connected());
    StepsWhen steps(kSettings, [&] {
        const uint32_t id = XId(WidgetOf(kSettings));
        ASSERT_TRUE(user.Settled(WidgetOf(kSettings)));
        EXPECT_TRUE(user.IgnoresClick(XUser::Control(kMain, "minbtn"), XUser::Control(kSettings, "pwdBtn")));
        EXPECT_TRUE(Shown(kSettings, "ui_pwd_change")) << "修改密码";
        EXPECT_EQ(watch.Maps(id), 1);
        EXPECT_EQ(watch.Unmaps(id), 0);
        EXPECT_TRUE(user.KeyIn(kSettings, kKeyEscape));
        ASSERT_TRUE(WaitForWindowGone(kSettings)) << "closed";
        EXPECT_GT(watch.Unmaps(id), 0) << "the watch sees the closing";
    });
    MenuItem(0);  // 个人资料
    EXPECT_TRUE(steps.Wait());
    EXPECT_TRUE(user.AnswersClick(kMain, "calllog_btn"));
}

// 登出账号 deletes UserConfig.ini, so the record of the next login starts without the autostart
// flag; the option still shows the entry that is installed.
TEST_P(ModalUnderManagersTest, AutostartIsTickedAfterLoggingOutAndInAgainWhileTheEntryExists) {
    ASSERT_EQ(veltro::SetAutoStart(true), 0);
    ASSERT_TRUE(home.Write("UserConfig.ini", "[LastestAutoLoginUser]\nUserName=10086001\nUserKeloNum=10086001\n"
                                             "AutoStart=1\nSaveExitNotice=1\n"));
    ReloadUser();
    lumavo::doubles::ProgramRecorder recorder(home.Path());
    ASSERT_TRUE(lumavo::doubles::ProgramRecorder::PlaceCopy(home.File("Veltro")));
    OpenMain();
    MenuItem(5);  // 登出账号
    ASSERT_TRUE(WaitForWindowGone(kMain)) << "logged out";
    ASSERT_TRUE(recorder.Next()) << "a new instance";
    EXPECT_FALSE(home.Exists("UserConfig.ini"));
    lumavo::ui::UiThread::Instance().ResetQuit();

    // The new instance loads no record; the login saves the user without the flag.
    ReloadUser();
    g_pUserInfo->userName = g_pUserInfo->keloNum = "10086001";
    g_pUserInfo->Save();
    ASSERT_FALSE(g_pUserInfo->autoStart);
    OpenMain();
    StepsWhen steps(kSettings, [&] {
        ASSERT_TRUE(user.Click(kSettings, "automaticStartBtn"));
        ASSERT_TRUE(Shown(kSettings, "ui_automaticStart"));
        EXPECT_TRUE(driver.Read(kSettings, "automatic_btn")->selected) << "开机启动";
        EXPECT_TRUE(user.KeyIn(kSettings, kKeyEscape));
    });
    ASSERT_TRUE(user.Click(kMain, "logo"));
    EXPECT_TRUE(steps.Wait());
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, ModalUnderManagersTest, ::testing::Values("none", "openbox"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// Under openbox with a tray host: the main window hidden to the tray comes back viewable and in front
// of what covered its place meanwhile.
class TrayTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(user.Connected());
        ASSERT_TRUE(openbox.Ready());
        ASSERT_TRUE(tray.Ready());
        ASSERT_TRUE(watch.Connected());
        ASSERT_TRUE(ProcessUntil([] { return lumavo::ui::TrayIcon::TrayAvailable(); }));
    }
    void TearDown() override {
        cover.reset();
        MainWindowTest::TearDown();
    }

    // Where the tray host shows the icon (Qt's own window for it, embedded in the tray).
    QPoint Icon() {
        QPoint centre;
        EXPECT_TRUE(ProcessUntil([&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (std::string(widget->metaObject()->className()) != "QSystemTrayIconSys") continue;
                const auto place = user.Screen().Geometry(XId(widget));
                if (!place || !user.Screen().Viewable(XId(widget))) continue;
                centre = QPoint(place->x + place->width / 2, place->y + place->height / 2);
                return true;
            }
            return false;
        })) << "the icon in the tray";
        return centre;
    }
    // The tray menu's item `text`, by a right click on the icon.
    void TrayMenuItem(const QString& text) {
        ASSERT_TRUE(user.ClickAt(Icon(), 3));
        QMenu* menu = nullptr;
        ASSERT_TRUE(ProcessUntil([&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu && menu->windowHandle() && menu->windowHandle()->isExposed();
        })) << "the tray menu";
        for (QAction* action : menu->actions()) {
            if (action->text() == text) {
                EXPECT_TRUE(user.ClickAt(menu->mapToGlobal(menu->actionGeometry(action).center())));
                return;
            }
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

    lumavo::doubles::WindowManagers openbox{XcbDisplayName(), "openbox"};
    lumavo::doubles::XWindowManager tray{XcbDisplayName(), "trayer"};
    lumavo::doubles::XWindowWatch watch{XcbDisplayName()};
    std::unique_ptr<QWidget> cover;
};

TEST_F(TrayTest, TheMainWindowHiddenToTheTrayComesBackViewableAndInFront) {
    OpenMain();
    QWidget* main = WidgetOf(kMain);
    const uint32_t id = XId(main);
    struct Way {
        const char* how;
        std::function<void()> act;
    };
    const Way hides[] = {
        {"—", [this] { ASSERT_TRUE(user.Click(kMain, "minbtn")); }},
        {"the exit confirmation's 最小化到系统托盘",
         [this] {
             // No remembered choice: × asks; the tray is chosen already when it was the last choice.
             StepsWhen steps(kExitConfirm, [this] {
                 if (!driver.Read(kExitConfirm, "hide_btn")->selected) {
                     ASSERT_TRUE(user.Click(kExitConfirm, "hide_btn"));
                 }
                 ASSERT_TRUE(driver.Read(kExitConfirm, "hide_btn")->selected);
                 ASSERT_TRUE(user.Click(kExitConfirm, "confirmBtn"));
                 EXPECT_TRUE(WaitForWindowGone(kExitConfirm));
             });
             ASSERT_TRUE(user.Click(kMain, "closebtn"));
             EXPECT_TRUE(steps.Wait());
         }},
    };
    const Way backs[] = {
        {"a left click", [this] { EXPECT_TRUE(user.ClickAt(Icon())); }},
        {"a double click",
         [this] {
             const QPoint icon = Icon();
             EXPECT_TRUE(user.ClickAt(icon));
             EXPECT_TRUE(user.ClickAt(icon));
         }},
        {"显示主界面", [this] { TrayMenuItem("显示主界面"); }},
    };
    for (const Way& hide : hides) {
        for (const Way& back : backs) {
            SCOPED_TRACE(std::string(hide.how) + ", then " + back.how);
            const QRect place = main->frameGeometry();
            hide.act();
            ASSERT_TRUE(ProcessUntil([&] { return !main->isVisible() && !user.Screen().Viewable(id); })) << "in the tray";
            Cover(place);
            back.act();
            const QPoint centre = place.center();
            EXPECT_TRUE(ProcessUntil([&] {
                return user.Screen().Viewable(id) && watch.WmState(id) == lumavo::doubles::kWmStateNormal &&
                       watch.InFrontAt(id, centre.x(), centre.y());
            })) << "viewable and in front; WM_STATE " << watch.WmState(id).value_or(0);
            EXPECT_TRUE(ProcessUntil([main] { return main->isActiveWindow(); })) << "with the keyboard";
            cover.reset();
        }
    }
}

}  // namespace
