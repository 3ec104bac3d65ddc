// The client's windows on the real business library (libTalvoBiz.so) against the HTTP service
// double: the service's hosts in the key file, one account (66000001, 13800138000, "pw1") with a
// video-service order, a fresh user record, the product's export table and the services started;
// RunUntil runs the loop until a condition holds or 20 s passed.
#pragma once

#include <gtest/gtest.h>

#include <QTimer>

#include "client/frame/MainFrameWnd.h"
#include "client/main/BizProduct.h"
#include "client/tests/ClientTestSupport.h"
#include "client/user/BeanUserInfo.h"
#include "platform/registry/KeyFile.h"
#include "testing/http/HttpServiceDouble.h"

namespace veltro::testing {

// A video-service order of the account until 2100, so that the main window shows no expiry reminder.
inline Json::Value VideoOrderUntil2100(const std::string& number) {
    Json::Value order;
    order["orderId"] = "order-" + number;
    order["serviceId"] = "Service002";
    order["orderExpireTime"] = 4102444800000.0;
    return order;
}

// Runs the window loop until `done` holds (checked after every message) or `limitMs` passed.
inline bool RunLoopUntil(const std::function<bool()>& done, int limitMs) {
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        timedOut = true;
        lumavo::ui::UiThread::Instance().WakeLoops();
    });
    timer.start(limitMs);
    lumavo::ui::UiThread::Instance().RunNested([&] { return done() || timedOut; });
    return done();
}

class RealBizWindowTest : public ::testing::Test {
protected:
    RealBizWindowTest() : m_savedUser(g_pUserInfo) {
        lumavo::registry::KeyFile keys;
        for (const char* host : {"PassportHost", "UserCenterHost", "MainHost", "TerminalHost", "UploadHost"})
            keys.WriteString("Software\\Lumavo\\TalvoBiz", host, service.BaseUrl());
        service.AddAccount(lumavo::doubles::HttpServiceDouble::MakeAccount("66000001", "13800138000", "pw1"));
        service.AddOrder("66000001", VideoOrderUntil2100("66000001"));
        g_pUserInfo = new veltro::CBeanUserInfo();
        bizlib::SetBizExports(veltro::ProductBizExports());
        bizlib::InitServices();
        veltro::SetKitFolders();
    }
    ~RealBizWindowTest() override {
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
    static bool RunUntil(const std::function<bool()>& done) { return RunLoopUntil(done, 20000); }

    lumavo::doubles::ClientHome home;
    lumavo::doubles::HttpServiceDouble service;
    lumavo::ui::UiDriver driver;

private:
    veltro::CBeanUserInfo* m_savedUser;
};

}  // namespace veltro::testing
