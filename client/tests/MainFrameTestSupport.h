// The main window's tests: a main window created and shown as the login window does, on the fake
// business library in a per-test program folder, withdrawn and destroyed at the end.
#pragma once

#include <QCoreApplication>
#include <QEvent>

#include "client/frame/MainFrameWnd.h"
#include "client/lists/RowControls.h"
#include "client/tests/ClientTestSupport.h"

namespace veltro::testing {

class MainFrameFixture : public ClientWindowTest {
protected:
    void SetUp() override {
        g_bSilentUpdateCheck = false;
        g_strPendingUpdateVersion.clear();
        g_nForceLoginQuestions = 0;
    }
    void TearDown() override {
        if (g_pMainFrame) {
            g_pMainFrame->UnsubscribeNotices();
            g_pMainFrame->DestroyWindow();
        }
        PumpMessages();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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
