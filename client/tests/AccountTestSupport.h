// What the tests of the account and small windows share: a fixture on ClientWindowTest that opens
// a window directly (not modally), notices with filled records, and control reads.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "biz/include/Notice.h"
#include "client/tests/ClientTestSupport.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/WindowRegistry.h"

namespace veltro::testing {

// A stand-in window of a class ("UIMainFrame", "UIFindFriendsFrame") that records the wParam of
// every message `message` it gets.
class EventRecorder : public lumavo::ui::CWindowWnd {
public:
    EventRecorder(std::string className, lumavo::ui::UINT message)
        : m_class(std::move(className)), m_message(message) {
        Create(nullptr, m_class.c_str(), 0, 0);
    }
    ~EventRecorder() override {
        if (IsAlive()) DestroyWindow();
    }
    std::vector<lumavo::ui::WPARAM> codes;

protected:
    const char* GetWindowClassName() const override { return m_class.c_str(); }
    lumavo::ui::LRESULT HandleMessage(lumavo::ui::UINT uMsg, lumavo::ui::WPARAM wParam,
                                      lumavo::ui::LPARAM lParam) override {
        if (uMsg == m_message) {
            codes.push_back(wParam);
            return 1;
        }
        return DefWindowProc(uMsg, wParam, lParam);
    }

private:
    std::string m_class;
    lumavo::ui::UINT m_message;
};

class SmallWindowTest : public ClientWindowTest {
protected:
    // Creates and shows `window` (the test does not own it: it deletes itself when it ends).
    template <class W>
    W* Open(W* window, uint32_t style = 0x81) {
        EXPECT_NE(window->Create(nullptr, "Lumavo", style, 0), nullptr);
        window->ShowWindow();
        return window;
    }
    // Posts a notice whose record `fill` completes.
    void Post(int type, const std::function<void(Notice&)>& fill, int code = 0, const std::string& text = "") {
        auto* notice = new Notice(code, text);
        fill(*notice);
        fake.Hub().PostNotice(type, notice);
        PumpMessages();
    }
    void Post(int type, int code = 0, const std::string& text = "") {
        fake.Hub().Post(type, code, text);
        PumpMessages();
    }
    std::string Text(const std::string& cls, const std::string& name) const {
        auto state = driver.Read(cls, name);
        return state ? state->text : "<missing>";
    }
    bool Visible(const std::string& cls, const std::string& name) const {
        auto state = driver.Read(cls, name);
        return state && state->visible;
    }
    bool Enabled(const std::string& cls, const std::string& name) const {
        auto state = driver.Read(cls, name);
        return state && state->enabled;
    }
    void Click(const std::string& cls, const std::string& name) {
        EXPECT_TRUE(driver.Click(cls, name)) << cls << " " << name;
        PumpMessages();
    }
    void Key(const std::string& cls, lumavo::ui::WPARAM key) {
        lumavo::ui::SendMessage(driver.Window(cls), lumavo::ui::WM_KEYDOWN, key, 0);
        PumpMessages();
    }
    // The window of `cls` is gone, its subscriptions withdrawn and every notice released (a login
    // window it opened is closed first).
    void ExpectEndedClean(const std::string& cls) {
        EXPECT_EQ(driver.Window(cls), nullptr);
        CloseAll({"UILoginFrame"});
        EXPECT_EQ(fake.Hub().Registrations(), 0);
        EXPECT_EQ(fake.Hub().UnreleasedNotices(), 0);
    }
    // Ends every window still open (a test's leftovers).
    void CloseAll(std::initializer_list<const char*> classes) {
        for (const char* cls : classes) {
            if (auto* window = lumavo::ui::WindowRegistry::FindByClass(cls)) window->DestroyWindow();
        }
        PumpMessages();
    }
};

}  // namespace veltro::testing
