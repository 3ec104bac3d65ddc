// The main window's tests: a main window created and shown as the login window does, on the fake
// business library in a per-test program folder, withdrawn and destroyed at the end.
#pragma once

#include <QCoreApplication>
#include <QEvent>

#include "client/frame/MainFrameWnd.h"
#include "client/lists/RowControls.h"
#include "client/mainframe/SubWindows.h"
#include "client/tests/ClientTestSupport.h"
#include "platform/ui/WindowRegistry.h"

namespace veltro::testing {

// The main window's sub-windows but its call window (which goes with the main window).
inline constexpr const char* kSubWindowClasses[] = {
    "UIAboutDialog",  "CExitconfirmDlg", "UIRechargeDialog", "UIExpiredDialog",    "UIRecvActivityDialog",
    "UIRemarkDialog", "UIAddFriend",     "UISettingFrame",   "UIFindFriendsFrame", "UIShareAlbumsDialog",
    "UIMicControl"};

class MainFrameFixture : public ClientWindowTest {
protected:
    void SetUp() override {
        g_bSilentUpdateCheck = false;
        g_strPendingUpdateVersion.clear();
        g_nForceLoginQuestions = 0;
    }
    void TearDown() override {
        // Owned windows (expiry, remark) go before their owner.
        CloseSubWindows();
        if (g_pMainFrame) {
            g_pMainFrame->UnsubscribeNotices();
            g_pMainFrame->DestroyWindow();
        }
        PumpMessages();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Ends the sub-windows a test opened (a modal one stays open once the test's pump ended its
    // loop) and empties the registry.
    static void CloseSubWindows() {
        for (const char* cls : kSubWindowClasses) {
            while (lumavo::ui::CWindowWnd* window = lumavo::ui::WindowRegistry::FindByClass(cls)) window->DestroyWindow();
        }
        for (int kind = 0; kind < static_cast<int>(SubWindow::Count); ++kind) {
            if (static_cast<SubWindow>(kind) != SubWindow::Call) SubWindowSlot(static_cast<SubWindow>(kind)) = nullptr;
        }
        PumpMessages();
    }

    CMainFrameWnd* Open() {
        frame = new CMainFrameWnd();
        EXPECT_TRUE(frame->CreateAndShow());
        PumpMessages();
        return frame;
    }

    // Posts a filled notice record through the fake hub (which takes the poster's reference).
    void Deliver(int type, Notice* notice) {
        fake.Hub().PostNotice(type, notice);
        PumpMessages();
    }
    void Deliver(int type, int code, const std::string& text = "") { Deliver(type, new Notice(code, text)); }

    // The texts of the boxes shown so far.
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const lumavo::ui::BoxRequest& box : driver.BoxesShown()) texts.push_back(box.text);
        return texts;
    }

    CControlUI* Control(const char* name) { return frame->PaintManager().FindControl(name); }
    std::string Text(const char* name) {
        CControlUI* control = Control(name);
        return control ? control->GetText() : std::string("<none>");
    }

    static ContactInfo Contact(const std::string& kelo, int presence, const std::string& id = "") {
        ContactInfo contact;
        contact.id = id.empty() ? "id" + kelo : id;
        contact.keloNumber = kelo;
        contact.name = "n" + kelo;
        contact.presence = presence;
        return contact;
    }

    CMainFrameWnd* frame = nullptr;
};

}  // namespace veltro::testing
