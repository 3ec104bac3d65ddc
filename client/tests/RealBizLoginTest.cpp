// The login window on the real business library (libTalvoBiz.so) against the HTTP service
// double: an auto login from a saved user with a plain password of an earlier version opens the
// main window and leaves the protected form in UserConfig.ini; a refused password shows the
// service's text and code.
#include <gtest/gtest.h>

#include <QTimer>

#include "client/frame/MainFrameWnd.h"
#include "client/login/LoginDialog.h"
#include "client/main/BizProduct.h"
#include "client/tests/ClientTestSupport.h"
#include "platform/registry/KeyFile.h"
#include "testing/http/HttpServiceDouble.h"

namespace {

using lumavo::doubles::HttpServiceDouble;
using veltro::CLoginDialog;

class RealBizLoginTest : public ::testing::Test {
protected:
    RealBizLoginTest() : m_savedUser(g_pUserInfo) {
        lumavo::registry::KeyFile keys;
        for (const char* host : {"PassportHost", "UserCenterHost", "MainHost", "TerminalHost", "UploadHost"})
            keys.WriteString("Software\\Lumavo\\TalvoBiz", host, service.BaseUrl());
        service.AddAccount(HttpServiceDouble::MakeAccount("66000001", "13800138000", "pw1"));
        g_pUserInfo = new veltro::CBeanUserInfo();
        bizlib::SetBizExports(veltro::ProductBizExports());
        bizlib::InitServices();
        veltro::SetKitFolders();
    }
    ~RealBizLoginTest() override {
        if (g_pMainFrame) g_pMainFrame->Close();
        if (auto login = lumavo::ui::FindWindowInProcess("UILoginFrame")) lumavo::ui::PostMessage(login, lumavo::ui::WM_CLOSE);
        veltro::testing::PumpMessages();
        bizlib::UnInitServices();
        bizlib::SetBizExports({});
        delete g_pUserInfo;
        g_pUserInfo = m_savedUser;
    }

    void SaveUser(const std::string& password) {
        ASSERT_TRUE(home.Write("UserConfig.ini",
                               "[LastestAutoLoginUser]\nUserName=13800138000\nUserPswd=" + password +
                                   "\nKeepPswd=1\nAutoLogin=1\n"));
        g_pUserInfo->Load();
    }
    // Runs the loop until `done` holds or 20 s passed.
    static bool RunUntil(const std::function<bool()>& done) {
        bool timedOut = false;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            timedOut = true;
            lumavo::ui::UiThread::Instance().WakeLoops();
        });
        timer.start(20000);
        lumavo::ui::UiThread::Instance().RunNested([&] { return done() || timedOut; });
        return done();
    }

    lumavo::doubles::ClientHome home;
    HttpServiceDouble service;
    lumavo::ui::UiDriver driver;

private:
    veltro::CBeanUserInfo* m_savedUser;
};

TEST_F(RealBizLoginTest, AutoLoginWithAPlainPasswordOpensTheMainWindow) {
    SaveUser("pw1");
    auto* login = new CLoginDialog(CLoginDialog::kModeNormal);
    ASSERT_TRUE(login->CreateAndShow());
    ASSERT_TRUE(RunUntil([] { return g_pMainFrame != nullptr; }));
    EXPECT_TRUE(driver.BoxesShown().empty());
    const std::string file = home.Read("UserConfig.ini").value_or("");
    EXPECT_NE(file.find("UserPswd=DPv1:"), std::string::npos) << file;
    EXPECT_EQ(file.find("pw1"), std::string::npos);
    EXPECT_EQ(service.RequestsTo(HttpServiceDouble::kLoginPath).size(), 1u);
}

TEST_F(RealBizLoginTest, ARefusedPasswordShowsTheServicesTextAndCode) {
    SaveUser("wrong");
    auto* login = new CLoginDialog(CLoginDialog::kModeNormal);
    ASSERT_TRUE(login->CreateAndShow());
    ASSERT_TRUE(RunUntil([&] { return !driver.BoxesShown().empty(); }));
    EXPECT_EQ(driver.BoxesShown()[0].text, "登录失败,请重试,描述:wrong account or password,原因值:-100");
    EXPECT_EQ(driver.Read("UILoginFrame", "userpwd_edit")->text, "");
    EXPECT_TRUE(driver.Read("UILoginFrame", "loginBtn")->enabled);
    EXPECT_EQ(g_pMainFrame, nullptr);
}

}  // namespace
