// The account roads with the real business library against the HTTP double: registration and
// activation, password reset, and number binding, each ending at the login window. The double's
// log holds the MD5 texts of the passwords, never a password.
#include <gtest/gtest.h>

#include <QTimer>
#include <functional>

#include "client/account/BindKeloDialog.h"
#include "client/account/ForgetDialog.h"
#include "client/account/RegistDialog.h"
#include "client/account/AccountOpeners.h"
#include "client/common/Md5Hex.h"
#include "client/frame/MainFrameWnd.h"
#include "client/login/LoginDialog.h"
#include "client/login/LoginHandOvers.h"
#include "client/user/BeanUserInfo.h"
#include "client/main/BizProduct.h"
#include "client/tests/ClientTestSupport.h"
#include "client/tests/RealBizTestSupport.h"
#include "platform/registry/KeyFile.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UiThread.h"
#include "platform/ui/WindowRegistry.h"
#include "testing/clienthome/ClientHome.h"
#include "testing/http/HttpServiceDouble.h"

namespace {

using lumavo::doubles::HttpServiceDouble;
using veltro::testing::PumpMessages;

// Gives each test its own client home, HTTP double and UI driver, with a business library started
// in the constructor and stopped in the destructor. The tests address windows by class and control
// name and wait in the message loop, since the service's answers are handled there.
class AccountRoadsTest : public ::testing::Test {
protected:
    // The five host keys and the exports are set before InitServices, so the library starts with
    // the double's address already in place. The members are constructed before this body runs, so
    // the double can already be asked for its address.
    AccountRoadsTest() {
        lumavo::registry::KeyFile keys;
        for (const char* host : {"PassportHost", "UserCenterHost", "MainHost", "TerminalHost", "UploadHost"}) {
            keys.WriteString("Software\\Lumavo\\TalvoBiz", host, service.BaseUrl());
        }
        bizlib::SetBizExports(veltro::ProductBizExports());
        bizlib::InitServices();
        veltro::SetKitFolders();
        veltro::InstallAccountHandOvers();
    }
    ~AccountRoadsTest() override {
        // The table is global and outlives the fixture. Emptying it first also means that closing
        // the windows below cannot open another one through a hand-over.
        veltro::LoginHandOverTable() = {};
        for (const char* cls : {"UIRegistFrame", "UIFindPwdBackFrame", "UIBindKeloDialog", "UILoginFrame", "UIMainFrame"}) {
            // A class without an open window gives null and is skipped, so the same list serves
            // tests that end at different windows.
            if (auto* window = lumavo::ui::WindowRegistry::FindByClass(cls)) window->DestroyWindow();
        }
        // Messages still waiting after the windows are gone are worked off while the library is
        // running; only then is it shut down.
        PumpMessages();
        bizlib::UnInitServices();
        bizlib::SetBizExports({});
    }
    // Runs the window loop until `done` holds (checked after every message), at most 10 s.
    bool RunUntil(const std::function<bool()>& done) { return veltro::testing::RunLoopUntil(done, 10000); }
    // Runs until a login window opened (its modal loop would hold the test): that window is
    // closed again and true returned.
    bool RunUntilLoginWindow() {
        // The login window's modal loop would keep RunUntil from testing its condition. The timer
        // still fires inside that loop, finds the window and destroys it; the modal loop ends and
        // RunUntil sees the flag.
        bool sawLogin = false;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* login = lumavo::ui::WindowRegistry::FindByClass("UILoginFrame")) {
                sawLogin = true;
                login->DestroyWindow();
            }
        });
        // The timer looks every 10 ms. It is a local object and stops when this function returns,
        // so the variables captured by reference outlive its callbacks.
        closer.start(10);
        return RunUntil([&] { return sawLogin; });
    }
    // Gives an empty string while the window or control does not exist, so a wait condition can
    // poll it before the window is ready.
    std::string Text(const char* cls, const char* name) const {
        auto state = driver.Read(cls, name);
        return state ? state->text : std::string();
    }
    // Looks for the plain text in the body of each request the double has logged and names the
    // path where it turns up.
    void ExpectNoPasswordSent(const std::string& password) {
        for (const auto& request : service.Requests()) {
            EXPECT_EQ(request.body.find(password), std::string::npos) << request.path;
        }
    }

    // The order of these members matters: the home is made first and removed last, after the
    // destructor body has closed the windows and stopped the library.
    lumavo::doubles::ClientHome home;
    HttpServiceDouble service;
    lumavo::ui::UiDriver driver;
};

TEST_F(AccountRoadsTest, RegisterAndActivateThenBackToTheLoginWindow) {
    auto* window = new veltro::CRegistDialog();
    window->Create(nullptr, "Lumavo", lumavo::ui::UI_WNDSTYLE_DIALOG, 0);
    window->ShowWindow();
    // The number is filled in by an answer from the service, so the test waits for it. rfind with
    // position 0 is a prefix test and is false while the text is still empty.
    ASSERT_TRUE(RunUntil([&] { return Text("UIRegistFrame", "sysnumber_text").rfind("6600", 0) == 0; }));
    const std::string number = Text("UIRegistFrame", "sysnumber_text");

    driver.SetEdit("UIRegistFrame", "phonenumber_edit", "13912345678");
    driver.SetEdit("UIRegistFrame", "pwd_edit", "Secret-42");
    driver.Click("UIRegistFrame", "registBtn");
    // One button serves both steps. Its text changes to "激活" once the registration is answered,
    // and the next click on it activates instead of registering again.
    ASSERT_TRUE(RunUntil([&] { return Text("UIRegistFrame", "registBtn") == "激活"; }));
    const auto registered = service.RequestsTo(HttpServiceDouble::kPassportPath, "registerAccount");
    ASSERT_EQ(registered.size(), 1u);
    EXPECT_EQ(registered[0].Params()["password"].asString(), veltro::Md5Hex("Secret-42"));

    // The code the double sent for the new number, six digits as the window asks.
    driver.SetEdit("UIRegistFrame", "authid_edit", service.CodeSentTo(number));
    driver.Click("UIRegistFrame", "registBtn");
    // This helper is needed because a plain RunUntil would be held by the login window's modal
    // loop.
    ASSERT_TRUE(RunUntilLoginWindow());
    EXPECT_EQ(driver.Window("UIRegistFrame"), nullptr);
    // Success goes from step to step without a message box, so a box here would mean an error or
    // an unexpected question.
    EXPECT_TRUE(driver.BoxesShown().empty());
    ExpectNoPasswordSent("Secret-42");
}

TEST_F(AccountRoadsTest, ResetCodeAndResetThenBackToTheLoginWindow) {
    service.AddAccount(HttpServiceDouble::MakeAccount("66001234", "13912345678", "old-secret"));
    auto* window = new veltro::CForgetDialog();
    window->Create(nullptr, "Lumavo", lumavo::ui::UI_WNDSTYLE_DIALOG, 0);
    window->ShowWindow();
    driver.SetEdit("UIFindPwdBackFrame", "phonenumber_edit", "13912345678");
    driver.Click("UIFindPwdBackFrame", "get_sysnumber_bnt");
    // The answer must be queued before the loop runs, because the box opens while RunUntil is
    // handling the service's reply.
    driver.QueueBoxAnswer(lumavo::ui::IDOK);
    ASSERT_TRUE(RunUntil([&] { return window->CodeState() == 3; }));
    EXPECT_EQ(driver.BoxesShown().back().text, "短信验证码已经下发到您的手机号（13912345678），请注意查收。");

    driver.SetEdit("UIFindPwdBackFrame", "authid_edit", service.CodeSentTo("13912345678"));
    driver.SetEdit("UIFindPwdBackFrame", "pwd_edit", "New-secret");
    driver.Click("UIFindPwdBackFrame", "registBtn");
    ASSERT_TRUE(RunUntilLoginWindow());
    EXPECT_EQ(driver.Window("UIFindPwdBackFrame"), nullptr);
    // Exactly one reset request is expected, which also rules out that the click was sent twice.
    const auto reset = service.RequestsTo(HttpServiceDouble::kPassportPath, "resetPassword");
    ASSERT_EQ(reset.size(), 1u);
    EXPECT_EQ(reset[0].Params()["newPassword"].asString(), veltro::Md5Hex("New-secret"));
    ExpectNoPasswordSent("New-secret");
}

TEST_F(AccountRoadsTest, BindingHandsOverToTheLoginWindow) {
    // The double offers 66000001 first (no account yet) and binds it to the waiting account.
    auto waiting = HttpServiceDouble::MakeAccount("77000001", "13912345678", "bind-secret");
    waiting.activated = false;
    service.AddAccount(waiting);
    // Phone number and password are handed to the constructor, so this test types nothing into the
    // window.
    auto* window = new veltro::CBindKeloDialog("13912345678", "bind-secret");
    window->Create(nullptr, "激活", 0x81, 0);
    window->ShowWindow();
    ASSERT_TRUE(RunUntil([&] { return Text("UIBindKeloDialog", "sysnumber_text") == "66000001"; }));
    // The success box appears during the wait below, so its answer is queued beforehand.
    driver.QueueBoxAnswer(lumavo::ui::IDOK);
    driver.Click("UIBindKeloDialog", "bindbtn");
    ASSERT_TRUE(RunUntilLoginWindow());
    ASSERT_FALSE(driver.BoxesShown().empty());
    EXPECT_EQ(driver.BoxesShown()[0].text, "帐号激活成功");
    EXPECT_EQ(driver.Window("UIBindKeloDialog"), nullptr);
    const auto bound = service.RequestsTo(HttpServiceDouble::kPassportPath, "bindKeloNumber");
    ASSERT_EQ(bound.size(), 1u);
    // The plain password given to the constructor must leave the window only as its MD5 text.
    EXPECT_EQ(bound[0].Params()["password"].asString(), veltro::Md5Hex("bind-secret"));
    ExpectNoPasswordSent("bind-secret");
}

TEST_F(AccountRoadsTest, NotActivatedLoginBindsAndLogsInToTheMainWindow) {
    auto waiting = HttpServiceDouble::MakeAccount("77000001", "13912345678", "bind-secret");
    waiting.activated = false;
    service.AddAccount(waiting);  // the double offers 66000001 first and binds it to this account
    // The order is filed under 66000001, the number the account has after binding, not under the
    // 77000001 it starts with.
    service.AddOrder("66000001", veltro::testing::VideoOrderUntil2100("66000001"));
    // With both flags off, the login after the binding has to work without a remembered password.
    g_pUserInfo->keepPswd = false;
    g_pUserInfo->autoLogin = false;

    auto* login = new veltro::CLoginDialog(veltro::CLoginDialog::kModeNormal);
    ASSERT_TRUE(login->CreateAndShow());
    driver.SetEdit("UILoginFrame", "username_edit", "13912345678");
    driver.SetEdit("UILoginFrame", "userpwd_edit", "bind-secret");
    driver.QueueBoxAnswer(lumavo::ui::IDOK);  // "账号未激活，是否现在激活？"
    driver.Click("UILoginFrame", "loginBtn");
    // Reaching the binding window takes a refused login and an accepted question box, so this one
    // wait covers both steps.
    ASSERT_TRUE(RunUntil([&] { return Text("UIBindKeloDialog", "sysnumber_text") == "66000001"; }));
    EXPECT_EQ(driver.BoxesShown().back().text, "账号未激活，是否现在激活？");
    EXPECT_EQ(driver.Window("UILoginFrame"), nullptr);

    // Binding: the new login window (mode 2) logs in at once with the password kept in memory,
    // and the main window it opens outlives the binding window.
    driver.QueueBoxAnswer(lumavo::ui::IDOK);  // "帐号激活成功"
    driver.Click("UIBindKeloDialog", "bindbtn");
    // RunUntil is used here because RunUntilLoginWindow would destroy the login window before it
    // could log in. Both conditions are needed: the main window may open while the binding window
    // still exists.
    ASSERT_TRUE(RunUntil([&] { return driver.Window("UIMainFrame") != nullptr && !driver.Window("UIBindKeloDialog"); }));
    EXPECT_EQ(driver.BoxesShown().back().text, "帐号激活成功");
    // One request is the login refused before the binding, the other the login that follows it.
    EXPECT_EQ(service.RequestsTo(HttpServiceDouble::kLoginPath).size(), 2u);
    // A token under the new number shows that the double accepted the second login.
    EXPECT_EQ(service.TokenOf("66000001").empty(), false);
    EXPECT_EQ(driver.Window("UILoginFrame"), nullptr);
    ExpectNoPasswordSent("bind-secret");
}

}  // namespace
