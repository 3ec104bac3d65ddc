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
#include "testing/xvfb/RootCapture.h"
#include "testing/xvfb/XInput.h"
#include "testing/xvfb/XWindowManager.h"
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

constexpr uint32_t kKeyReturn = 0xff0d;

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
        ASSERT_TRUE(screen.Connected());
        ASSERT_TRUE(input.Connected());
        if (GetParam() != std::string("none")) {
            manager = std::make_unique<lumavo::doubles::XWindowManager>(kXcb->Display(), "openbox");
            ASSERT_TRUE(manager->Ready());
        }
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

    CountingWindow* OpenDialog() {
        CountingWindow* dialog = Open(ownerHwnd, kDialogSkin, 0, 0, 240, 160);
        dialog->CenterWindow();
        return dialog;
    }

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

    // Clicks the centre of a window's control where the X server has the window.
    void Click(CWindowWnd* window, const char* control) {
        auto* target = static_cast<CountingWindow*>(window)->pm.FindControl(control);
        ASSERT_NE(target, nullptr) << control;
        ClickWidget(window->Widget(), target);
    }
    // Clicks where the X server has the window once it stays there: a window manager places a
    // window it maps (again) after Qt already counts it active, and Qt's own idea of the place may
    // lag behind.
    void ClickWidget(QWidget* window, QWidget* target) {
        const auto id = static_cast<uint32_t>(window->winId());
        auto place = screen.Geometry(id);
        ASSERT_TRUE(place);
        EXPECT_TRUE(ProcessUntil([&] {
            const auto before = place;
            ProcessUntil([] { return false; }, 150);
            place = screen.Geometry(id);
            return place && before && place->x == before->x && place->y == before->y && screen.Viewable(id);
        })) << "window placed";
        ASSERT_TRUE(place);
        const QPoint at = QPoint(place->x, place->y) + target->mapTo(window, target->rect().center());
        input.Click(at.x(), at.y());
    }

    // Clicks a control until the window counts the click: under a window manager a click sent while
    // the focus moves may get lost, and a user would click again.
    bool ClickTaken(CountingWindow* window, const char* control) {
        const int before = window->clicks[control];
        for (int attempt = 0; attempt < 5; ++attempt) {
            Click(window, control);
            if (ProcessUntil([&] { return window->clicks[control] > before; }, 2000)) return true;
        }
        return false;
    }

    // Does `act` until `done` holds, five times at most: a click or key sent while a window manager
    // moves the focus may get lost, and a user would try again. `done` must not read a window that
    // the act may end.
    static bool Until(const std::function<void()>& act, const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            act();
            if (ProcessUntil(done, 2000)) return true;
        }
        return false;
    }

    // Waits until the clicks sent so far reached the windows: a window manager holds the pointer
    // while it handles a click on a window it frames and lets the click through afterwards, so a key
    // sent meanwhile could overtake it.
    void ClicksHandled() {
        EXPECT_TRUE(ProcessUntil([this] { return !input.PointerGrabbed(); })) << "pointer held";
        QCoreApplication::processEvents();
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
        if (!manager) {
            EXPECT_TRUE(Active(owner)) << "owner active";
        }
        EXPECT_TRUE(ClickTaken(owner, "ping")) << "owner click";
        EXPECT_TRUE(Active(owner)) << "owner active";
    }

    lumavo::doubles::XScreen screen{kXcb->Display()};
    lumavo::doubles::XInput input{kXcb->Display()};
    std::unique_ptr<lumavo::doubles::XWindowManager> manager;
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
        Click(owner, "ping");  // ignored
        ASSERT_TRUE(ClickTaken(dialog, "okbtn"));  // handled after the click on the owner
        EXPECT_EQ(owner->clicks["ping"], 0);
        Click(dialog, "edit");
        ASSERT_TRUE(ProcessUntil([&] { return edit->Input()->hasFocus(); }));
        input.Key('a');
        input.Key('b');
        EXPECT_TRUE(ProcessUntil([&] { return edit->GetText() == "ab"; })) << edit->GetText();
        Click(dialog, "closebtn");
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
        {"close button", [this](CountingWindow* d) { Click(d, "closebtn"); }, IDCANCEL},
        {"Escape", [this](CountingWindow*) { input.Key(lumavo::doubles::kKeyEscape); }, IDCANCEL},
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
        Click(owner, "ping");     // both ignored
        Click(dialog, "okbtn");
        ClicksHandled();
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_TRUE(box);
        ASSERT_TRUE(ProcessUntil([box] { return box->isActiveWindow(); }));  // still in front, with the keyboard
        EXPECT_TRUE(Until([&] { input.Key(kKeyReturn); }, [box] { return !box->isVisible(); }))
            << "the box's button";
    });
    RunModal(dialog, [&] {
        ASSERT_TRUE(Active(dialog));
        ASSERT_TRUE(Until([&] { Click(dialog, "okbtn"); }, [&] { return answer != 0; }));
        EXPECT_EQ(answer, IDOK);
        EXPECT_EQ(dialog->clicks["okbtn"], 1);
        EXPECT_EQ(owner->clicks["ping"], 0);
        EXPECT_TRUE(IsWindowEnabled(dialogHwnd));
        EXPECT_FALSE(IsWindowEnabled(ownerHwnd));
        ASSERT_TRUE(Active(dialog));  // the box's owner is in front again and takes input
        EXPECT_TRUE(ClickTaken(dialog, "okbtn"));
        EXPECT_TRUE(Until([&] { input.Key(lumavo::doubles::kKeyEscape); },
                          [&] { return !IsWindow(dialogHwnd); }));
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
        EXPECT_TRUE(Until([&] { Click(dialog, "okbtn"); }, [&] { return !IsWindow(dialogHwnd); }));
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
