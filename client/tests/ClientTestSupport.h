// What the client's window tests share: a per-test program folder (LUMAVO_HOME), the fake
// business library installed and initialised, the kit pointed at the skins, a UI driver, and
// PumpMessages to handle what is queued.
#pragma once

#include <gtest/gtest.h>

#include "client/biz/BizExports.h"
#include "client/common/ProgramFolder.h"
#include "platform/ui/CWindowWnd.h"
#include "platform/ui/UiDriver.h"
#include "platform/ui/UiThread.h"
#include "testing/clienthome/ClientHome.h"
#include "testing/fakebiz/FakeBiz.h"

namespace veltro::testing {

// Handles every message queued now (and what they queue before the loop sees WM_QUIT).
inline void PumpMessages() {
    lumavo::ui::PostQuitMessage(0);
    lumavo::ui::UiThread::Instance().MessageLoop();
    lumavo::ui::UiThread::Instance().ResetQuit();
}

class ClientWindowTest : public ::testing::Test {
protected:
    ClientWindowTest() {
        bizlib::SetBizExports(fake.Exports());
        fake.Init();
        SetKitFolders();
    }
    ~ClientWindowTest() override {
        PumpMessages();
        bizlib::SetBizExports({});
    }

    lumavo::doubles::ClientHome home;
    lumavo::fakebiz::FakeBiz fake;
    lumavo::ui::UiDriver driver;
};

}  // namespace veltro::testing
