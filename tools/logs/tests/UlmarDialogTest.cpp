#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTimer>
#include <functional>

#include <sys/stat.h>

#include "platform/ui/CEditUI.h"
#include "platform/ui/DriverServer.h"
#include "testing/fswatch/FolderWatch.h"
#include "testing/process/ChildProcess.h"
#include "platform/ui/UiDriver.h"
#include "testing/upload/UploadServer.h"
#include "tools/dialog/DialogSkin.h"
#include "tools/dialog/tests/DialogKeys.h"
#include "tools/logs/UlmarDlg.h"
#include "tools/logs/tests/UlmarTestSupport.h"

namespace lumavo::ulmar {
namespace {

using tools::testing::PressKey;
using tools::testing::ReadFile;

class NoPause : public IUploadPause {
public:
    bool Pause(std::chrono::milliseconds) override { return true; }
};

// Dialog 102 run modally; `act` plays the user once the loop runs.
class UlmarDialogTest : public ::testing::Test {
public:
    ui::UINT Run(const std::function<void()>& act) {
        QTimer::singleShot(0, act);
        return m_dialog.DoModal();
    }
    QWidget* DescriptionBox() const {
        return dynamic_cast<ui::CEditUI*>(m_driver.Control("UlmarDlg", "1000"))->Input();
    }

    testing::UlmarHome m_home;
    doubles::UploadServer m_server;
    ui::UiDriver m_driver;
    CUlmarCore m_core;
    NoPause m_pause;
    CUlmarDlg m_dialog{m_core, &m_pause};
};

TEST_F(UlmarDialogTest, TypedTextAndEnterUploadTheLogs) {
    m_home.SetUploadAddress(m_server.Url("/upload/upload"));
    tools::testing::WriteFile(m_home / "sdklog/VYN.log", "[INFO] join\n");
    const ui::UINT code = Run([this] {
        ASSERT_TRUE(m_driver.SetEdit("UlmarDlg", "1000", "没有声音 since 10:00"));
        PressKey(DescriptionBox(), Qt::Key_Return);
        EXPECT_FALSE(m_dialog.Widget()->isVisible());  // hidden while it works
    });
    EXPECT_EQ(code, ui::IDOK);
    EXPECT_EQ(m_dialog.Result(), UploadLogsResult::Sent);
    EXPECT_EQ(ReadFile(m_home / "sdklog/user_describe_log.txt"), "没有声音 since 10:00");
    ASSERT_EQ(m_server.Requests().size(), 1u);
    EXPECT_EQ(m_server.Requests()[0].parts[0].content, ReadFile(m_home / "sdklog/SIP_SDK_log.zip"));
}

TEST_F(UlmarDialogTest, EscapeCloseBoxAndNoSendWriteNothing) {
    m_home.SetUploadAddress(m_server.Url("/upload/upload"));
    using Cancel = std::function<void(UlmarDialogTest&, CUlmarDlg&)>;
    const std::vector<Cancel> cancels = {
        [](UlmarDialogTest& t, CUlmarDlg&) { PressKey(t.DescriptionBox(), Qt::Key_Escape); },
        [](UlmarDialogTest& t, CUlmarDlg&) { t.m_driver.Click("UlmarDlg", tools::kDialogCloseBox); },
        [](UlmarDialogTest& t, CUlmarDlg&) { t.m_driver.Click("UlmarDlg", "2"); },
        [](UlmarDialogTest&, CUlmarDlg& d) {
            ui::SendMessage(d.GetHWND(), ui::WM_SYSCOMMAND, ui::SC_CLOSE, 0);
        },
    };
    for (size_t i = 0; i < cancels.size(); ++i) {
        CUlmarDlg dialog(m_core, &m_pause);
        QTimer::singleShot(0, [&] {
            m_driver.SetEdit("UlmarDlg", "1000", "x");
            cancels[i](*this, dialog);
        });
        EXPECT_EQ(dialog.DoModal(), ui::IDCANCEL) << i;
        EXPECT_FALSE(dialog.Result()) << i;
    }
    EXPECT_TRUE(std::filesystem::is_empty(m_home.Path() / "sdklog"));
    EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(UlmarDialogTest, TheSkinPlacesTheTableInDialogUnits) {
    Run([this] {
        const tools::DialogTemplate table = UlmarDialogTemplate();
        const auto units = tools::BaseUnitsOf(tools::DialogFont(table));
        ASSERT_GT(units.x, 0);
        const ui::SkinRect send = tools::DialogRectToPixels(91, 99, 50, 16, units);
        const QRect placed = m_driver.Control("UlmarDlg", "1")->geometry();
        EXPECT_EQ(placed, QRect(send.left, send.top, send.right - send.left, send.bottom - send.top));
        EXPECT_EQ(m_driver.Read("UlmarDlg", "1")->text, "发送");
        EXPECT_EQ(m_driver.Read("UlmarDlg", "2")->text, "不发送");
        EXPECT_EQ(m_driver.Read("UlmarDlg", "caption")->text, "日志上传 - SIP SDK");
        PressKey(DescriptionBox(), Qt::Key_Escape);
    });
}

}  // namespace
}  // namespace lumavo::ulmar

namespace lumavo::ulmar {
namespace {

// The program started without options shows its dialog; driven from here over the driver socket.
TEST(UlmarProgramDialog, TheDriverTypesAndSendsThroughTheProgramsDialog) {
    testing::UlmarHome home;
    doubles::UploadServer server;
    home.SetUploadAddress(server.Url("/upload/upload"));
    tools::testing::TempFolder runtime;
    const std::string folder = (runtime.Path() / "lumavo").string();
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    ::setenv("LUMAVO_UI_DRIVER", "1", 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    doubles::ChildProcess ulmar({ULMAR_PROGRAM}, true);
    ::unsetenv("LUMAVO_UI_DRIVER");
    const std::string socket = ui::DriverServer::SocketPath(ulmar.Pid());
    ASSERT_TRUE(doubles::WaitInFolder(folder, std::chrono::seconds(20),
                                      [&] { return std::filesystem::exists(socket); }));
    EXPECT_EQ(ui::DriverServer::Send(ulmar.Pid(), "read UlmarDlg 2"), "ok ButtonUI\t1\t1\t0\t不发送");
    EXPECT_EQ(ui::DriverServer::Send(ulmar.Pid(), "edit UlmarDlg 1000 请看日志"), "ok");
    EXPECT_EQ(ui::DriverServer::Send(ulmar.Pid(), "click UlmarDlg 1"), "ok");
    ulmar.WaitForLine([](const std::string&) { return false; }, std::chrono::seconds(30));
    EXPECT_EQ(ulmar.Wait(), 0);
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(tools::testing::ReadFile(home / "sdklog/user_describe_log.txt"), "请看日志");
    EXPECT_EQ(server.Requests().size(), 1u);
}

}  // namespace
}  // namespace lumavo::ulmar
