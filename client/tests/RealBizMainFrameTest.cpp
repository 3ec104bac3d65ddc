// The main window on the real business library (libTalvoBiz.so) against the HTTP service double:
// after the login the double's contacts and the customer-service contact are listed and the own
// name follows the account information.
#include <gtest/gtest.h>

#include <QTimer>

#include "client/frame/MainFrameWnd.h"
#include "client/lists/FriendsListUI.h"
#include "client/lists/RowControls.h"
#include "client/login/LoginDialog.h"
#include "client/main/BizProduct.h"
#include "client/tests/ClientTestSupport.h"
#include "platform/registry/KeyFile.h"
#include "testing/http/HttpServiceDouble.h"

namespace {

using lumavo::doubles::HttpServiceDouble;
using lumavo::client::FindRowControl;

Json::Value ServiceContact(const char* id, const char* number, const char* name) {
    Json::Value contact;
    contact["contactId"] = id;
    contact["name"] = name;
    contact["nickName"] = "";
    contact["isDeleted"] = 0;
    Json::Value kelo;
    kelo["keloNumber"] = number;
    kelo["contactUserId"] = std::string("uid") + number;
    contact["keloInfos"].append(kelo);
    return contact;
}

class RealBizMainFrameTest : public ::testing::Test {
protected:
    RealBizMainFrameTest() : m_savedUser(g_pUserInfo) {
        lumavo::registry::KeyFile keys;
        for (const char* host : {"PassportHost", "UserCenterHost", "MainHost", "TerminalHost", "UploadHost"})
            keys.WriteString("Software\\Lumavo\\TalvoBiz", host, service.BaseUrl());
        service.AddAccount(HttpServiceDouble::MakeAccount("66000001", "13800138000", "pw1"));
        service.AddContact("66000001", ServiceContact("c2", "66000002", "李四"));
        g_pUserInfo = new veltro::CBeanUserInfo();
        bizlib::SetBizExports(veltro::ProductBizExports());
        bizlib::InitServices();
        veltro::SetKitFolders();
    }
    ~RealBizMainFrameTest() override {
        if (g_pMainFrame) g_pMainFrame->DestroyWindow();
        if (auto login = lumavo::ui::FindWindowInProcess("UILoginFrame")) lumavo::ui::PostMessage(login, lumavo::ui::WM_CLOSE);
        veltro::testing::PumpMessages();
        bizlib::UnInitServices();
        bizlib::SetBizExports({});
        delete g_pUserInfo;
        g_pUserInfo = m_savedUser;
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

    static bool Listed(const std::string& number) {
        auto* list = dynamic_cast<lumavo::client::FriendsListUI*>(g_pMainFrame->PaintManager().FindControl("friend_list"));
        for (int i = 0; list && i < list->GetCount(); ++i) {
            auto* text = FindRowControl(list->GetItemAt(i), "description_text");
            if (text && text->GetText() == number) return true;
        }
        return false;
    }

    lumavo::doubles::ClientHome home;
    HttpServiceDouble service;
    lumavo::ui::UiDriver driver;

private:
    veltro::CBeanUserInfo* m_savedUser;
};

TEST_F(RealBizMainFrameTest, ListsTheServicesContactsAndShowsTheOwnName) {
    ASSERT_TRUE(home.Write("UserConfig.ini",
                           "[LastestAutoLoginUser]\nUserName=13800138000\nUserPswd=pw1\nKeepPswd=1\nAutoLogin=1\n"));
    g_pUserInfo->Load();
    auto* login = new veltro::CLoginDialog(veltro::CLoginDialog::kModeNormal);
    ASSERT_TRUE(login->CreateAndShow());
    ASSERT_TRUE(RunUntil([] { return g_pMainFrame != nullptr; }));
    ASSERT_TRUE(RunUntil([] { return g_pMainFrame->PaintManager().FindControl("username")->GetText().find("66000001") !=
                                     std::string::npos; }));
    ASSERT_TRUE(RunUntil([] { return Listed("66000002"); }));
    EXPECT_EQ(g_pMainFrame->AllContacts().size(), 2u);  // the double's contact and customer service
    EXPECT_EQ(g_pMainFrame->PaintManager().FindControl("username")->GetText(), "66000001");
}

}  // namespace
