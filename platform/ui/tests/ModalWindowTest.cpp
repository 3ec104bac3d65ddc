// Modal windows with an owner on a real X display (Qt's xcb platform on Xvfb, with no window manager
// and with openbox), driven by XTest input: the dialog takes clicks and keys while its owner ignores
// them, and however the dialog ends the owner takes input again and is the active window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/ui/CDialogBuilder.h"
#include "platform/ui/CEditUI.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/CWindowWnd.h"
#include "platform/ui/FrameWidget.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UiThread.h"
#include "testing/xuser/XUser.h"
#include "testing/xvfb/XcbApplication.h"

using namespace lumavo::ui;
using lumavo::doubles::ProcessUntil;
using lumavo::doubles::XcbApplication;

namespace {

using lumavo::ui::HWND;

auto* const kXcb =
    static_cast<XcbApplication*>(::testing::AddGlobalTestEnvironment(new XcbApplication(1024, 768)));

constexpr const char* kOwnerSkin = R"(<Window size="400,300">
  <VerticalLayout bkcolor="0xFF3060A0">
    <HorizontalLayout height="40"><Button name="ping" text="ping" width="100" bkcolor="0xFFA0C0E0"/></HorizontalLayout>
  </VerticalLayout>
</Window>)";

constexpr const char* kDialogSkin = R"(<Window size="240,160">
  <VerticalLayout bkcolor="0xFFE0E0E0">
    <HorizontalLayout height="30"><Control/><Button name="closebtn" text="X" width="30"/></HorizontalLayout>
    <Edit name="edit" height="30"/>
    <Button name="okbtn" text="OK" height="40"/>
  </VerticalLayout>
</Window>)";

// A skinned window that counts the clicks on its buttons; "closebtn" and Escape close it.
class CountingWindow : public CWindowWnd, public INotifyUI {
public:
    explicit CountingWindow(const char* skin) : m_skin(skin) {}
    CPaintManagerUI pm;
    std::map<std::string, int> clicks;
    std::function<void(const std::string&)> onClick;

    void Notify(TNotifyUI& msg) override {
        if (msg.sType != "click" || !msg.pSender) return;
        const std::string name = msg.pSender->GetName();
        ++clicks[name];
        if (name == "closebtn") Close(IDCANCEL);
        if (onClick) onClick(name);
    }

protected:
    const char* GetWindowClassName() const override { return "UIModalTest"; }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        if (uMsg == WM_CREATE) {
            pm.Init(GetHWND());
            CDialogBuilder builder;
            pm.AttachDialog(builder.Create(m_skin, nullptr, nullptr, &pm));
            pm.AddNotifier(this);
            return 0;
        }
        if (uMsg == WM_KEYDOWN && wParam == VK_ESCAPE) {
            Close(IDCANCEL);
            return 0;
        }
        LRESULT result = 0;
        if (pm.MessageHandler(uMsg, wParam, lParam, result)) return result;
        return DefWindowProc(uMsg, wParam, lParam);
    }
    void OnFinalMessage(HWND) override { delete this; }

private:
    const char* m_skin;
};

class ModalWindowTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ASSERT_TRUE(user.Connected());
        ASSERT_TRUE(managers.Ready());
        SetBoxResponder(nullptr);  // Qt's own boxes
        owner = Open(nullptr, kOwnerSkin, 100, 100, 400, 300);
        ownerHwnd = owner->GetHWND();
        ASSERT_TRUE(lumavo::doubles::MakeActive(owner->Widget()));
    }
    void TearDown() override {
        if (IsWindow(ownerHwnd)) owner->DestroyWindow();
        UiThread::Instance().ResetQuit();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static CountingWindow* Open(HWND parent, const char* skin, int x, int y, int cx, int cy) {
        auto* window = new CountingWindow(skin);
        window->Create(parent, "modal test", 0, 0, x, y, cx, cy);
        window->ShowWindow();
        return window;
    }

    // Beside its owner, so that a click on the owner lands on the owner.
    CountingWindow* OpenDialog() { return Open(ownerHwnd, kDialogSkin, 520, 100, 240, 160); }

    // Runs the dialog's modal loop with `script` (the user's part) running inside it; a script that
    // gave up leaves the dialog to be ended after a while.
    static UINT RunModal(CountingWindow* dialog, const std::function<void()>& script) {
        const HWND handle = dialog->GetHWND();
        QTimer::singleShot(0, script);
        QTimer rescue;
        rescue.setSingleShot(true);
        rescue.callOnTimeout([handle, dialog] {
            if (IsWindow(handle)) dialog->DestroyWindow();
        });
        rescue.start(30000);
        return dialog->ShowModal();
    }

    // Waits until `window` is the active window: mapped, and with the keyboard.
    static bool Active(CWindowWnd* window) {
        return ProcessUntil([window] { return window->Widget()->isActiveWindow(); });
    }

    static QWidget* ControlOf(CountingWindow* window, const char* name) {
        QWidget* control = window->pm.FindControl(name);
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    // Clicks a control until the window counts the click.
    bool ClickTaken(CountingWindow* window, const char* control) {
        const int before = window->clicks[control];
        return user.Click(ControlOf(window, control)) && ProcessUntil([&] { return window->clicks[control] > before; });
    }
    // Gives `window` the keyboard and presses the key; true once `done` holds.
    bool KeyIn(QWidget* window, uint32_t keysym, const std::function<bool()>& done) {
        return user.Focus(window) && user.Key(keysym) && ProcessUntil(done);
    }

    // Opens a Qt box owned by `dialog` when its "okbtn" is clicked the first time; `inBox` runs
    // inside the box's loop once the box is the active window.
    void BoxOnFirstOk(CountingWindow* dialog, int& answer, const std::function<void()>& inBox) {
        dialog->onClick = [this, dialog, &answer, inBox](const std::string& name) {
            if (name != "okbtn" || dialog->clicks["okbtn"] != 1) return;
            QTimer::singleShot(0, [inBox] {
                ASSERT_TRUE(ProcessUntil([] {
                    QWidget* box = QApplication::activeModalWidget();
                    return box && box->isActiveWindow();
                }));
                inBox();
            });
            answer = MessageBox(dialog->GetHWND(), "box", "提示", MB_OK);
        };
    }

    // The owner answers a click again and is the active window (without a window manager only the
    // kit activates it; openbox may leave that to the click).
    void ExpectOwnerTakesInput() {
        EXPECT_TRUE(IsWindowEnabled(ownerHwnd));
        EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
        if (GetParam() == std::string("none")) {
            EXPECT_TRUE(Active(owner)) << "owner active";
        }
        EXPECT_TRUE(ClickTaken(owner, "ping")) << "owner click";
        EXPECT_TRUE(Active(owner)) << "owner active";
    }

    lumavo::doubles::WindowManagers managers{kXcb->Display(), GetParam()};
    lumavo::doubles::XUser user{kXcb->Display()};
    CountingWindow* owner = nullptr;
    HWND ownerHwnd = nullptr;
};

TEST_P(ModalWindowTest, TheDialogTakesClicksAndKeysWhileItsOwnerIgnoresThem) {
    CountingWindow* dialog = OpenDialog();
    const HWND dialogHwnd = dialog->GetHWND();
    auto* edit = static_cast<CEditUI*>(dialog->pm.FindControl("edit"));
    const UINT result = RunModal(dialog, [&] {
        ASSERT_TRUE(Active(dialog));
        EXPECT_FALSE(IsWindowEnabled(ownerHwnd));
        EXPECT_TRUE(IsWindowEnabled(dialogHwnd));
        EXPECT_TRUE(user.IgnoresClick(ControlOf(owner, "ping"), ControlOf(dialog, "okbtn")));
        EXPECT_EQ(dialog->clicks["okbtn"], 1);
        EXPECT_EQ(owner->clicks["ping"], 0);
        EXPECT_TRUE(user.TypeInto(edit, "ab")) << edit->GetText();
        EXPECT_TRUE(user.Click(ControlOf(dialog, "closebtn")));
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_FALSE(IsWindow(dialogHwnd));
    ExpectOwnerTakesInput();
}

TEST_P(ModalWindowTest, HoweverTheDialogEndsItsOwnerTakesInputAgainAndIsActive) {
    struct Case {
        const char* how;
        std::function<void(CountingWindow*)> end;
        UINT result;
    };
    const Case cases[] = {
        {"close button", [this](CountingWindow* d) { EXPECT_TRUE(user.Click(ControlOf(d, "closebtn"))); }, IDCANCEL},
        {"Escape", [this](CountingWindow*) { EXPECT_TRUE(user.Key(lumavo::doubles::kKeyEscape)); }, IDCANCEL},
        {"Close", [](CountingWindow* d) { d->Close(IDOK); }, IDOK},
        {"DestroyWindow from outside", [](CountingWindow* d) { d->DestroyWindow(); }, IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        CountingWindow* dialog = OpenDialog();
        const HWND dialogHwnd = dialog->GetHWND();
        const UINT result = RunModal(dialog, [&] {
            ASSERT_TRUE(Active(dialog));
            c.end(dialog);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_FALSE(IsWindow(dialogHwnd));
        ExpectOwnerTakesInput();
    }
}

TEST_P(ModalWindowTest, ABoxOverTheDialogBlocksBothAndTheyTakeInputAgainInnermostFirst) {
    CountingWindow* dialog = OpenDialog();
    const HWND dialogHwnd = dialog->GetHWND();
    int answer = 0;
    BoxOnFirstOk(dialog, answer, [&] {
        EXPECT_FALSE(IsWindowEnabled(dialogHwnd));
        EXPECT_FALSE(IsWindowEnabled(ownerHwnd));
        EXPECT_TRUE(user.ClickReaches(ControlOf(owner, "ping")));  // both ignored
        EXPECT_TRUE(user.ClickReaches(ControlOf(dialog, "okbtn")));
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_TRUE(box);
        ASSERT_TRUE(ProcessUntil([box] { return box->isActiveWindow(); }));  // still in front, with the keyboard
        EXPECT_TRUE(KeyIn(box, lumavo::doubles::kKeyReturn, [box] { return !box->isVisible(); })) << "the box's button";
    });
    RunModal(dialog, [&] {
        ASSERT_TRUE(Active(dialog));
        ASSERT_TRUE(user.Click(ControlOf(dialog, "okbtn")));
        ASSERT_TRUE(ProcessUntil([&] { return answer != 0; }));
        EXPECT_EQ(answer, IDOK);
        EXPECT_EQ(dialog->clicks["okbtn"], 1);
        EXPECT_EQ(owner->clicks["ping"], 0);
        EXPECT_TRUE(IsWindowEnabled(dialogHwnd));
        EXPECT_FALSE(IsWindowEnabled(ownerHwnd));
        ASSERT_TRUE(Active(dialog));  // the box's owner is in front again and takes input
        EXPECT_TRUE(ClickTaken(dialog, "okbtn"));
        EXPECT_TRUE(KeyIn(dialog->Widget(), lumavo::doubles::kKeyEscape, [&] { return !IsWindow(dialogHwnd); }));
    });
    EXPECT_FALSE(IsWindow(dialogHwnd));
    ExpectOwnerTakesInput();
}

TEST_P(ModalWindowTest, AnOwnerEndedUnderItsDialogAndBoxTakesThemAlongAndBlocksNothing) {
    CountingWindow* other = Open(nullptr, kOwnerSkin, 560, 420, 400, 300);
    CountingWindow* dialog = OpenDialog();
    const HWND dialogHwnd = dialog->GetHWND();
    int answer = 0;
    BoxOnFirstOk(dialog, answer, [&] { owner->DestroyWindow(); });
    RunModal(dialog, [&] {
        ASSERT_TRUE(Active(dialog));
        EXPECT_TRUE(user.Click(ControlOf(dialog, "okbtn")));
        EXPECT_TRUE(ProcessUntil([&] { return !IsWindow(dialogHwnd); }));
    });
    EXPECT_EQ(answer, IDCANCEL);
    EXPECT_FALSE(IsWindow(dialogHwnd));
    EXPECT_FALSE(IsWindow(ownerHwnd));
    EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
    EXPECT_TRUE(ClickTaken(other, "ping"));
    other->DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, ModalWindowTest, ::testing::Values("none", "openbox"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace

// Qt, fontconfig and the D-Bus connection Qt opens under X keep process-wide caches that they never free.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libQt6Gui\nleak:libQt6Core\nleak:libQt6Widgets\nleak:libQt6DBus\n"
           "leak:libQt6XcbQpa\nleak:libdbus-1\nleak:libxcb\n";
}
