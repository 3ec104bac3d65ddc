// What the client's window tests share: a per-test program folder (LUMAVO_HOME), a fresh
// g_pUserInfo of that folder, the fake business library installed and initialised, the kit
// pointed at the skins, a UI driver, and PumpMessages to handle what is queued.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "client/biz/BizExports.h"
#include "client/common/ClientLog.h"
#include "client/common/ProgramFolder.h"
#include "client/user/BeanUserInfo.h"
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

// The client's log lines while the object lives.
class LogCapture {
public:
    LogCapture() { lumavo::log::SetLineHook(&Collect, reinterpret_cast<uintptr_t>(this)); }
    ~LogCapture() { lumavo::log::SetLineHook(nullptr, 0); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Lines holding `text`.
    int Count(const std::string& text) {
        std::lock_guard<std::mutex> guard(m_lock);
        int count = 0;
        for (const std::string& line : m_lines) count += line.find(text) != std::string::npos;
        return count;
    }
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_lines;
    }

private:
    static void Collect(uintptr_t context, int32_t, const char* line) {
        auto* self = reinterpret_cast<LogCapture*>(context);
        std::lock_guard<std::mutex> guard(self->m_lock);
        self->m_lines.emplace_back(line);
    }
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

class ClientWindowTest : public ::testing::Test {
protected:
    ClientWindowTest() : m_savedUser(g_pUserInfo) {
        g_pUserInfo = new CBeanUserInfo();
        bizlib::SetBizExports(fake.Exports());
        fake.Init();
        SetKitFolders();
    }
    ~ClientWindowTest() override {
        PumpMessages();
        bizlib::SetBizExports({});
        delete g_pUserInfo;
        g_pUserInfo = m_savedUser;
    }

    // Reads g_pUserInfo again from the folder's UserConfig.ini (a test writes it first).
    void ReloadUser() { g_pUserInfo->Load(); }

    lumavo::doubles::ClientHome home;
    lumavo::fakebiz::FakeBiz fake;
    lumavo::ui::UiDriver driver;

private:
    CBeanUserInfo* m_savedUser;
};

}  // namespace veltro::testing
