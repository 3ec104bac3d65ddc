// The login window on the real business library (libTalvoBiz.so) against the HTTP service
// double: an auto login from a saved user with a plain password of an earlier version opens the
// main window and leaves the protected form in UserConfig.ini; a refused password shows the
// service's text and code.
#include <gtest/gtest.h>

#include <QTimer>

#include "client/frame/MainFrameWnd.h"
#include "client/login/LoginDialog.h"
#include "client/main/BizProduct.h"
#include "client/tests/RealBizTestSupport.h"
#include "platform/registry/KeyFile.h"
#include "testing/http/HttpServiceDouble.h"

namespace {

using lumavo::doubles::HttpServiceDouble;
using veltro::CLoginDialog;

class RealBizLoginTest : public veltro::testing::RealBizWindowTest {};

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
    EXPECT_EQ(driver.BoxesShown()[0].text, "登录失败,请重试,描述:帐号或密码错误,原因值:-100");
    EXPECT_EQ(driver.Read("UILoginFrame", "userpwd_edit")->text, "");
    EXPECT_TRUE(driver.Read("UILoginFrame", "loginBtn")->enabled);
    EXPECT_EQ(g_pMainFrame, nullptr);
}

}  // namespace
