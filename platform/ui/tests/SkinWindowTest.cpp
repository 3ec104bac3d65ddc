/*
 * Builds one skinned window per test from an in-memory skin and checks what reaches its owner:
 * control lookup, notifications, hit-test results, timer ticks and edit text. The window loads the
 * skin while handling its creation message and registers itself as notifier, so each notification
 * ends up as a "type:sender" string in a list that the tests read back. Input is sent straight to
 * the widgets or controls with synchronous calls, so results can be checked on the next line
 * without running an event loop. Time moves only when a test advances a manual clock.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <string>
#include <vector>

#include "platform/ui/CButtonUI.h"
#include "platform/ui/CDialogBuilder.h"
#include "platform/ui/CEditUI.h"
#include "platform/ui/CListUI.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/CWindowWnd.h"
#include "platform/ui/UiThread.h"
#include "platform/ui/UiTimers.h"
#include "platform/winmsg/ManualTimerClock.h"

using namespace lumavo::ui;

namespace {

// The tests rely on this layout: the closing button shares the 40-high top row with the title, the
// edit lies below that row, and row1 is the second list entry. The Unknown element is there to
// show that an unrecognised tag does not stop the rest from being built.
constexpr const char* kLoginSkin = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="320,240" caption="0,0,0,40" roundcorner="4,4">
  <Font id="0" name="WenQuanYi Micro Hei" size="14" default="true"/>
  <VerticalLayout bkcolor="0xFF2E8BEF">
    <HorizontalLayout height="40">
      <Label name="title" text="登录" font="0"/>
      <Button name="closebtn" text="X" width="40"/>
    </HorizontalLayout>
    <Edit name="account" height="30"/>
    <List name="rows" height="100">
      <ListLabelElement name="row0" text="a" height="20"/>
      <ListLabelElement name="row1" text="b" height="20"/>
    </List>
    <Unknown name="skipped"/>
  </VerticalLayout>
</Window>)";

// A window built as the program's windows are: skin on WM_CREATE, notifier, caption hit test.
class SkinWindow : public CWindowWnd, public INotifyUI {
public:
    CPaintManagerUI pm;
    std::vector<std::string> notes;

    void Notify(TNotifyUI& msg) override {
        // A notification without a sender, or from an unnamed one, leaves nothing after the colon,
        // which is why the start-up note reads "windowinit:".
        notes.push_back(msg.sType + ":" + (msg.pSender ? msg.pSender->GetName() : ""));
    }

protected:
    const char* GetWindowClassName() const override { return "UISkinTest"; }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        if (uMsg == WM_CREATE) {
            pm.Init(GetHWND());
            CDialogBuilder builder;
            CControlUI* root = builder.Create(kLoginSkin, nullptr, nullptr, &pm);
            pm.AttachDialog(root);
            pm.AddNotifier(this);
            return 0;
        }
        // Answered before the paint manager sees the message. The list names the control classes
        // that stay clickable inside the caption area.
        if (uMsg == WM_NCHITTEST) return pm.CaptionHitTest(lParam, {"ButtonUI"});
        LRESULT result = 0;
        if (pm.MessageHandler(uMsg, wParam, lParam, result)) return result;
        return DefWindowProc(uMsg, wParam, lParam);
    }
};

// The window is a plain member and, unlike a window that deletes itself in OnFinalMessage, belongs
// to the fixture; TearDown destroys only the native window.
class SkinWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.Create(nullptr, "skin", 0, 0);
        window.ShowWindow();
        window.SendMessage(WM_SHOWWINDOW, 1);
    }
    void TearDown() override {
        window.DestroyWindow();
        // Takes the fixture's clock out of use before the fixture and its clock member are
        // destroyed, so no later test is left with a pointer to it.
        SetTimerClock(nullptr);
    }
    LPARAM ScreenPoint(CControlUI* control, QPoint at) {
        const QPoint global = control->mapToGlobal(at);
        // Packs the point as the message expects: x in the low 16 bits, y in the high 16. The
        // point (5, 45) becomes 45 * 65536 + 5 = 2949125. The masks keep a negative x from
        // spilling into y.
        return static_cast<LPARAM>((global.x() & 0xFFFF) | ((global.y() & 0xFFFF) << 16));
    }
    lumavo::winmsg::ManualTimerClock clock;  // installed by the tests that drive time
    SkinWindow window;
};

TEST_F(SkinWindowTest, SkinBuildsControlsFoundByNameWithTheirClasses) {
    // Create was given no size, so 320 x 240 can only come from the skin.
    EXPECT_EQ(window.Widget()->size(), QSize(320, 240));
    EXPECT_EQ(std::string(window.pm.FindControl("closebtn")->GetClass()), "ButtonUI");
    EXPECT_EQ(std::string(window.pm.FindControl("row1")->GetClass()), "ListLabelElementUI");
    EXPECT_EQ(window.pm.FindControl("title")->GetText(), "登录");
    EXPECT_EQ(window.pm.FindControl("skipped"), nullptr);
    EXPECT_EQ(window.pm.GetRoot()->GetBkColor(), 0xFF2E8BEFu);
    ASSERT_FALSE(window.notes.empty());
    EXPECT_EQ(window.notes.front(), "windowinit:");
    // SetUp has already sent this message once; a second showing must not announce the window's
    // initialisation again.
    window.SendMessage(WM_SHOWWINDOW, 1);
    EXPECT_EQ(std::count(window.notes.begin(), window.notes.end(), "windowinit:"), 1);
}

TEST_F(SkinWindowTest, ClickAndRowSelectionNotify) {
    CControlUI* button = window.pm.FindControl("closebtn");
    const QPointF centre = QRectF(button->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, centre, button->mapToGlobal(centre), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, button->mapToGlobal(centre),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    QApplication::sendEvent(button, &release);
    EXPECT_EQ(window.notes.back(), "click:closebtn");

    window.notes.clear();
    CControlUI* row = window.pm.FindControl("row1");
    TEventUI down;
    down.Type = UIEVENT_BUTTONDOWN;
    down.pSender = row;
    row->Event(down);
    // Pressing a row is reported under the list's name, not the row's, and the click comes before
    // the selection.
    EXPECT_EQ(window.notes, (std::vector<std::string>{"itemclick:rows", "itemselect:rows"}));
    EXPECT_EQ(static_cast<CListUI*>(window.pm.FindControl("rows"))->GetCurSel(), 1);
}

TEST_F(SkinWindowTest, HitTestGivesCaptionOverTextButNotOverButtons) {
    CControlUI* title = window.pm.FindControl("title");
    CControlUI* button = window.pm.FindControl("closebtn");
    CControlUI* edit = window.pm.FindControl("account");
    EXPECT_EQ(window.SendMessage(WM_NCHITTEST, 0, ScreenPoint(title, {5, 5})), HTCAPTION);
    EXPECT_EQ(window.SendMessage(WM_NCHITTEST, 0, ScreenPoint(button, {5, 5})), HTCLIENT);
    // The edit's class is not in the exclusion list; it answers as client area because it lies
    // below the caption row.
    EXPECT_EQ(window.SendMessage(WM_NCHITTEST, 0, ScreenPoint(edit, {5, 5})), HTCLIENT);
}

TEST_F(SkinWindowTest, TimersRunOnTheManualClock) {
    SetTimerClock(&clock);

    struct Counter : public CWindowWnd {
        int ticks = 0;
        const char* GetWindowClassName() const override { return "Counter"; }
        LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
            if (uMsg == WM_TIMER && wParam == 7) ++ticks;
            return DefWindowProc(uMsg, wParam, lParam);
        }
    } counter;
    counter.Create(nullptr, "counter", 0, 0);
    SetTimer(counter, 7, 1000);
    clock.Advance(122 * 1000);
    // One tick per 1000 ms gives 122 in 122 seconds, so a single large advance must deliver each
    // due tick and not merge them.
    EXPECT_EQ(counter.ticks, 122);

    static int procCalls = 0;
    // The callback captures nothing, so its counter is static and keeps its value when the test is
    // repeated in one process; hence the reset.
    procCalls = 0;
    SetTimer(counter, 8, 100, [](HWND, UINT uMsg, uintptr_t id, uint32_t) {
        if (uMsg == WM_TIMER && id == 8) ++procCalls;
    });

    CControlUI* rows = window.pm.FindControl("rows");
    int listTicks = 0;
    rows->OnEvent += [&](TEventUI& event) {
        if (event.Type == UIEVENT_TIMER && event.wParam == 10) ++listTicks;
        return true;
    };
    window.pm.SetTimer(rows, 10, 50);
    clock.Advance(20);
    window.pm.SetTimer(rows, 10, 50);  // replaces: due 50 ms from now
    // Now 60 ms after the first SetTimer: the original timer would have fired at 50, the
    // replacement is due at 20 + 50 = 70.
    clock.Advance(40);
    EXPECT_EQ(listTicks, 0);
    clock.Advance(10);
    EXPECT_EQ(listTicks, 1);
    clock.Advance(200);
    // Ticks at 70, 120, 170, 220 and 270 ms make five; the 100 ms callback has run at 100 and 200.
    EXPECT_EQ(listTicks, 5);
    EXPECT_EQ(procCalls, 2);

    counter.DestroyWindow();  // its timers stop with it
    window.pm.KillTimer(rows, 10);
    // Long enough for all three timers to have fired again had they survived, so unchanged counts
    // prove that they stopped.
    clock.Advance(1000);
    EXPECT_EQ(counter.ticks, 122);
    EXPECT_EQ(procCalls, 2);
    EXPECT_EQ(listTicks, 5);
}

TEST_F(SkinWindowTest, ChineseFontAndInputMethodCommit) {
    const QFont font = window.pm.GetFont(0);
    // QFontInfo reports the font actually resolved, not the one requested, so this fails on a
    // machine where the font is not installed.
    EXPECT_EQ(QFontInfo(font).family(), "WenQuanYi Micro Hei");
    const QFontMetrics metrics(font);
    for (const QChar c : QString::fromUtf8("登录张三")) EXPECT_TRUE(metrics.inFont(c));

    auto* edit = static_cast<CEditUI*>(window.pm.FindControl("account"));
    window.notes.clear();
    QInputMethodEvent preedit(QString::fromUtf8("zhang"), {});
    QApplication::sendEvent(edit->Input(), &preedit);
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("张三"));
    QApplication::sendEvent(edit->Input(), &commit);
    EXPECT_EQ(edit->GetText(), "张三");
    ASSERT_FALSE(window.notes.empty());
    EXPECT_EQ(window.notes.back(), "textchanged:account");
    edit->SetText("李四");  // from code: no notification
    EXPECT_EQ(window.notes.back(), "textchanged:account");
    // A single note for the whole sequence: the uncommitted "zhang" gave none, the commit gave one
    // and SetText gave none.
    EXPECT_EQ(std::count(window.notes.begin(), window.notes.end(), "textchanged:account"), 1);
}

// The hint: shown while the edit is empty and without the focus, gone with the focus, back when the
// edit is left empty; never the edit's text.
TEST_F(SkinWindowTest, EditHintIsNeverText) {
    auto* edit = static_cast<CEditUI*>(window.pm.FindControl("account"));
    edit->SetHintText("输入号码", 0xFFA7A6AA);
    EXPECT_TRUE(edit->ShowsHint());
    EXPECT_EQ(edit->GetText(), "");
    EXPECT_EQ(edit->Input()->palette().color(QPalette::PlaceholderText), QColor(0xA7, 0xA6, 0xAA));

    window.notes.clear();
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(edit->Input(), &in);
    EXPECT_FALSE(edit->ShowsHint());
    EXPECT_EQ(window.notes, (std::vector<std::string>{"setfocus:account"}));
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("66"));
    QApplication::sendEvent(edit->Input(), &commit);
    EXPECT_EQ(edit->GetText(), "66");  // typing starts from empty, not after the hint

    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(edit->Input(), &out);
    EXPECT_FALSE(edit->ShowsHint());  // text shows
    // The focus has already left, so emptying the text is enough to bring the hint back.
    edit->SetText("");
    EXPECT_TRUE(edit->ShowsHint());
}

TEST_F(SkinWindowTest, BrokenSkinsAndPicturesChangeNothing) {
    CDialogBuilder builder;
    // Unclosed markup yields no control tree at all, not a partial one, and leaves an error text
    // behind.
    EXPECT_EQ(builder.Create("<Window><VerticalLayout>", nullptr, nullptr, nullptr), nullptr);
    EXPECT_FALSE(builder.GetLastError().empty());
    EXPECT_EQ(builder.Create("../etc/passwd", nullptr, nullptr, nullptr), nullptr);
    CControlUI* title = window.pm.FindControl("title");
    EXPECT_FALSE(title->SetBkImage("file='missing.png'"));
    EXPECT_FALSE(title->SetBkImage("file='../x.png'"));
}

}  // namespace
