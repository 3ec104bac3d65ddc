// What the kit's controls look like on a real X display (Qt's xcb platform on Xvfb, no window manager),
// driven by XTest input and read back from root captures: menu text at the skin's padding and the
// entry under the pointer highlighted, option marks that follow clicks, disabled buttons greyed,
// sliders that jump to the click, read-only rich edits drawn as text and message-box buttons in Chinese.
// The program's Xvfb and QApplication come from the environment another file of it registers
// (DISPLAY names that display).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/CButtonUI.h"
#include "platform/ui/CDialogBuilder.h"
#include "platform/ui/CEditUI.h"
#include "platform/ui/CMenuWnd.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/CValueUI.h"
#include "platform/ui/CWindowWnd.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WindowRegistry.h"
#include "testing/xvfb/RootCapture.h"
#include "testing/xvfb/XInput.h"
#include "testing/xvfb/XcbApplication.h"

using namespace lumavo::ui;
using lumavo::doubles::ProcessUntil;
using lumavo::doubles::ScreenImage;
using lumavo::doubles::ScreenRect;

namespace {

// The skins below write this colour as 0xFFEBF2FA; captured pixels are compared without the alpha
// byte.
constexpr uint32_t kWindowColour = 0xEBF2FA;

// All three channels must be below 0x80. The buttons' blue 0x2E8BEF is therefore not dark, as its
// blue channel is 0xEF.
bool Dark(uint32_t rgb) { return ((rgb >> 16) & 0xFF) < 0x80 && ((rgb >> 8) & 0xFF) < 0x80 && (rgb & 0xFF) < 0x80; }
// Blue must exceed red by more than 96. 0x2E8BEF gives 239 - 46 = 193, the window colour 250 - 235
// = 15. The casts keep the difference signed; unsigned, a reddish pixel would wrap to a huge value
// and pass.
bool Blue(uint32_t rgb) { return static_cast<int>(rgb & 0xFF) - static_cast<int>((rgb >> 16) & 0xFF) > 0x60; }

// A skinned window of the kit at a fixed place on the screen.
class LooksWindow : public CWindowWnd {
public:
    // The skin stays as text until WM_CREATE, because the builder needs a paint manager that
    // already knows its window.
    explicit LooksWindow(std::string skin) : m_skin(std::move(skin)) {}
    CPaintManagerUI pm;

protected:
    const char* GetWindowClassName() const override { return "UILooksTest"; }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        // Init comes first so that the manager has the window's handle when the controls are built
        // and attached.
        if (uMsg == WM_CREATE) {
            pm.Init(GetHWND());
            CDialogBuilder builder;
            pm.AttachDialog(builder.Create(m_skin, nullptr, nullptr, &pm));
            return 0;
        }
        LRESULT result = 0;
        // The paint manager sees every message but WM_CREATE first; what it does not take goes to
        // the default procedure.
        if (pm.MessageHandler(uMsg, wParam, lParam, result)) return result;
        return DefWindowProc(uMsg, wParam, lParam);
    }
    // The window owns itself, so it must be created with new, and no pointer to it may be used
    // after this call.
    void OnFinalMessage(HWND) override { delete this; }

private:
    std::string m_skin;
};

// Opens one window per test and offers the two ways to touch it: input sent through the X server
// and captures of the screen. Tests wait for a visible state instead of sleeping for a fixed time.
class KitLooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(screen.Connected());
        ASSERT_TRUE(input.Connected());
    }
    void TearDown() override {
        // The handle is asked, not the object: a window already destroyed has deleted itself and
        // m_window would point at freed memory.
        if (m_window && IsWindow(m_handle)) m_window->DestroyWindow();
        // Objects given to deleteLater normally go when an event loop runs; sending these events
        // here removes them before the next test opens its window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Opens `skin` at (100, 100) and waits until the X server shows it.
    LooksWindow* Open(const std::string& skin, int cx, int cy) {
        m_window = new LooksWindow(skin);
        m_window->Create(nullptr, "looks test", 0, 0, 100, 100, cx, cy);
        // Kept separately because TearDown needs it when the object may be gone.
        m_handle = m_window->GetHWND();
        m_window->ShowWindow();
        EXPECT_TRUE(ProcessUntil([this] {
            const auto id = static_cast<uint32_t>(m_window->Widget()->winId());
            // Both sides must agree: Qt has seen the window exposed and the X server calls it
            // viewable. Otherwise a click or capture could come too early.
            return m_window->Widget()->windowHandle()->isExposed() && screen.Viewable(id);
        }));
        return m_window;
    }
    CControlUI* Control(const char* name) {
        CControlUI* control = m_window->pm.FindControl(name);
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    // A control's place on the screen.
    static ScreenRect Place(QWidget* widget) {
        // Widget coordinates serve as screen pixels unchanged, which holds at a scale factor of 1.
        const QPoint at = widget->mapToGlobal(QPoint(0, 0));
        return ScreenRect{at.x(), at.y(), widget->width(), widget->height()};
    }
    // `at` is in the widget's own coordinates. The click goes through the X server, so it takes
    // the same path as a user's click and is handled only once events are processed.
    void ClickAt(QWidget* widget, QPoint at) {
        const QPoint global = widget->mapToGlobal(at);
        input.Click(global.x(), global.y());
    }
    // Waits until the screen in `area` satisfies `seen`; the last capture stays in `shot`.
    bool SeenUntil(const ScreenRect& area, const std::function<bool(const ScreenImage&)>& seen) {
        // Each round takes a new capture, and a failed one counts as "not yet". After a timeout
        // `shot` still holds the last successful capture, so later checks should follow a
        // successful wait.
        return ProcessUntil([&] {
            auto image = screen.Capture(area);
            if (!image) return false;
            shot = std::move(*image);
            return seen(shot);
        });
    }
    static int FirstColumn(const ScreenImage& image, const std::function<bool(uint32_t)>& is) {
        // Columns are the outer loop, so the result is the leftmost match whatever its row; -1
        // means no match.
        for (int x = 0; x < image.width; ++x) {
            for (int y = 0; y < image.height; ++y) {
                if (is(image.Pixel(x, y))) return x;
            }
        }
        return -1;
    }

    lumavo::doubles::XScreen screen{std::getenv("DISPLAY")};
    lumavo::doubles::XInput input{std::getenv("DISPLAY")};
    ScreenImage shot;

private:
    LooksWindow* m_window = nullptr;
    HWND m_handle = nullptr;
};

class MenuHost : public IMenuHost {
public:
    void OnMenuItemClick(int index) override { chosen = index; }
    // -1 stands for no choice yet, since entries count from 0.
    int chosen = -1;
};

TEST_F(KitLooksTest, MenuTextSitsAtTheSkinsPaddingAndTheEntryUnderThePointerIsHighlighted) {
    Open(R"(<Window size="200,100"><VerticalLayout bkcolor="0xFFEBF2FA"/></Window>)", 200, 100);
    MenuHost host;
    input.MoveTo(20, 20);  // away from where the menu opens
    CMenuWnd* menu = CMenuWnd::Show(nullptr, R"(<Menu inset="2,2,2,2" itemtextpadding="30,0,0,0" bkcolor="0xFFFFFFFF">
  <MenuElement text="个人资料"/><MenuElement text="检查更新"/><MenuElement text="登出账号"/>
</Menu>)", POINT{400, 300}, &host);
    ASSERT_NE(menu, nullptr);
    QWidget* widget = menu->Widget();
    ASSERT_TRUE(ProcessUntil([&] { return screen.Viewable(static_cast<uint32_t>(widget->winId())); }));
    const ScreenRect area = Place(widget);
    // The inset of 2 at top and bottom takes 4 pixels; the three entries share the rest equally.
    const int itemHeight = (area.height - 4) / 3;
    const auto rowOf = [&](int index) { return ScreenRect{area.x, area.y + 2 + index * itemHeight, area.width, itemHeight}; };

    // Text 30 pixels in from the entry's left (inset 2 + padding 30), nothing dark before it.
    ASSERT_TRUE(SeenUntil(rowOf(0), [](const ScreenImage& image) {
        // The pixel near the right edge must be the menu's white, which shows that the background
        // is painted and the entry is not highlighted. Dark pixels show that the text is there as
        // well.
        return image.Pixel(image.width - 4, 2) == 0xFFFFFF && FirstColumn(image, Dark) >= 0;
    }));
    const int text = FirstColumn(shot, Dark);
    EXPECT_GE(text, 32);
    // The four extra pixels leave room for the blank space at the left of the first glyph.
    EXPECT_LE(text, 36);

    // The pointer on the second entry lights it up, and only it.
    const auto lit = [&](int index) {
        const auto image = screen.Capture(rowOf(index));
        // The texts are short and end well before this point, so a colour other than white here
        // comes from the highlight.
        return image && image->Pixel(area.width - 8, itemHeight / 2) != 0xFFFFFF;
    };
    input.MoveTo(area.x + area.width - 8, rowOf(1).y + itemHeight / 2);
    EXPECT_TRUE(ProcessUntil([&] { return lit(1); }));
    EXPECT_FALSE(lit(0));
    EXPECT_FALSE(lit(2));
    input.MoveTo(area.x + area.width - 8, rowOf(2).y + itemHeight / 2);
    // Both conditions are awaited together, because the old entry has to lose its highlight as the
    // new one gains it.
    EXPECT_TRUE(ProcessUntil([&] { return lit(2) && !lit(1); }));

    input.Click(area.x + area.width - 8, rowOf(2).y + itemHeight / 2);
    // The third entry reports index 2.
    EXPECT_TRUE(ProcessUntil([&] { return host.chosen == 2; }));
}

TEST_F(KitLooksTest, MarksFollowClicksAndADisabledButtonLooksDisabled) {
    Open(R"(<Window size="300,160"><VerticalLayout bkcolor="0xFFEBF2FA" inset="10,10,10,10">
  <CheckBox name="check" text="不再提醒" height="26"/>
  <Option name="dot" text="退出程序" height="26" mark="dot"/>
  <HorizontalLayout height="32" childpadding="20">
    <Button name="on" text="确定" width="80" bkcolor="0xFF2E8BEF" textcolor="0xFFFFFFFF"/>
    <Button name="off" text="确定" width="80" bkcolor="0xFF2E8BEF" textcolor="0xFFFFFFFF" enabled="false"/>
  </HorizontalLayout>
</VerticalLayout></Window>)",
         300, 160);
    for (const char* name : {"check", "dot"}) {
        SCOPED_TRACE(name);
        // Both element names, CheckBox and Option, must build a COptionUI, so one loop body serves
        // the two marks.
        auto* option = dynamic_cast<COptionUI*>(Control(name));
        ASSERT_NE(option, nullptr);
        // Three pixels are cut from each side to leave the mark's border out; blue found inside
        // then belongs to the mark itself.
        const QRect inside = option->MarkRect().adjusted(3, 3, -3, -3);
        // MarkRect is relative to the control, so the control's place on the screen is added.
        const ScreenRect mark{Place(option).x + inside.x(), Place(option).y + inside.y(), inside.width(), inside.height()};
        const auto marked = [](const ScreenImage& image) { return FirstColumn(image, Blue) >= 0; };
        // Seeing the mark empty first makes the blue that follows a result of the click.
        ASSERT_TRUE(SeenUntil(mark, [&](const ScreenImage& image) { return !marked(image); }));
        ClickAt(option, option->MarkRect().center());
        EXPECT_TRUE(SeenUntil(mark, marked));
        // Checked after the screen has changed, when the click has certainly been handled.
        EXPECT_TRUE(option->IsSelected());
        // Ten pixels from the right edge is far from the mark, so the whole row has to react. The
        // second click must also clear an option that stands alone.
        ClickAt(option, QPoint(option->width() - 10, option->height() / 2));  // on its text's line
        EXPECT_TRUE(SeenUntil(mark, [&](const ScreenImage& image) { return !marked(image); }));
        EXPECT_FALSE(option->IsSelected());
    }

    // The disabled one shows no blue and no white text.
    const auto colours = [](const ScreenImage& image) {
        int blue = 0, white = 0;
        for (uint32_t pixel : image.pixels) {
            // A bool adds 0 or 1, so these sums count pixels.
            blue += Blue(pixel);
            white += pixel == 0xFFFFFF;
        }
        return std::pair{blue, white};
    };
    // White text appears only once the button is drawn, so this also waits for the painting.
    ASSERT_TRUE(SeenUntil(Place(Control("on")), [&](const ScreenImage& image) { return colours(image).second > 0; }));
    // The fill must cover over half of the button: for 80 by 32, more than 1280 of 2560 pixels.
    EXPECT_GT(colours(shot).first, shot.width * shot.height / 2);
    ASSERT_TRUE(SeenUntil(Place(Control("off")), [](const ScreenImage& image) { return !image.pixels.empty(); }));
    EXPECT_EQ(colours(shot), std::pair(0, 0));
}

TEST_F(KitLooksTest, AClickOnASlidersGrooveMovesTheHandleThere) {
    Open(R"(<Window size="320,60"><VerticalLayout bkcolor="0xFFEBF2FA" inset="10,17,10,17">
  <Slider name="slider" min="0" max="100" value="0" height="26"/>
</VerticalLayout></Window>)",
         320, 60);
    auto* slider = dynamic_cast<CSliderUI*>(Control("slider"));
    ASSERT_NE(slider, nullptr);
    // The first click moves the handle up from 0 and the second moves it back down, so both
    // directions are covered.
    for (const double share : {0.75, 0.3}) {
        ClickAt(slider, QPoint(static_cast<int>(slider->width() * share), slider->height() / 2));
        // At a width of 300 the first click falls on x = 225 and asks for 75. The tolerance of 5
        // allows for the handle's own width in turning a position into a value.
        const int wanted = static_cast<int>(share * 100);
        EXPECT_TRUE(ProcessUntil([&] { return std::abs(slider->GetValue() - wanted) <= 5; }))
            << "value " << slider->GetValue() << " for a click at " << wanted << "%";
    }
}

TEST_F(KitLooksTest, AReadOnlyRichEditIsDrawnAsTextOnItsBackground) {
    Open(R"(<Window size="300,100"><VerticalLayout bkcolor="0xFFEBF2FA" inset="10,10,10,10">
  <RichEdit name="shown" height="60"/>
</VerticalLayout></Window>)",
         300, 100);
    auto* edit = dynamic_cast<CRichEditUI*>(Control("shown"));
    ASSERT_NE(edit, nullptr);
    edit->SetText("Lumavo 签名");
    edit->SetReadOnly(true);
    // Dark text on the window's colour: no white field behind it.
    const auto asText = [](const ScreenImage& image) {
        int dark = 0, white = 0;
        for (uint32_t pixel : image.pixels) {
            dark += Dark(pixel);
            white += pixel == 0xFFFFFF;
        }
        // More than 20 dark pixels mean text and not a stray dot. No white pixel may remain, and
        // the lower right corner, away from the text, must match the window's colour exactly.
        return dark > 20 && white == 0 && image.Pixel(image.width - 2, image.height - 2) == kWindowColour;
    };
    // The changes to the text and the mode reach the screen only with a later repaint, hence the
    // wait.
    EXPECT_TRUE(SeenUntil(Place(edit), asText));
}

TEST_F(KitLooksTest, MessageBoxButtonsReadInChinese) {
    CWindowWnd* owner = Open(R"(<Window size="200,100"><VerticalLayout bkcolor="0xFFEBF2FA"/></Window>)", 200, 100);
    // Without a responder a real QMessageBox opens, which is what this test has to read.
    SetBoxResponder(nullptr);
    const struct {
        UINT type;
        std::vector<std::string> labels;
    } cases[] = {{MB_OKCANCEL, {"确定", "取消"}}, {MB_YESNO, {"是", "否"}}, {MB_OK, {"确定"}}};
    for (const auto& c : cases) {
        std::vector<std::string> labels;
        // MessageBox does not return until the box is closed, so the code that reads and clicks it
        // is queued first and runs inside the box's own event loop.
        QTimer::singleShot(0, [&] {
            QMessageBox* box = nullptr;
            ProcessUntil([&] {
                for (QWidget* widget : QApplication::topLevelWidgets()) {
                    // The box is not handed out by MessageBox, so it is found among the
                    // application's top-level widgets.
                    if (auto* found = qobject_cast<QMessageBox*>(widget); found && found->isVisible()) box = found;
                }
                return box && screen.Viewable(static_cast<uint32_t>(box->winId()));
            });
            if (!box) return;
            // Qt's translation adds the key in brackets ("是(&Y)"); the word is what a user reads.
            for (QAbstractButton* button : box->buttons()) {
                // section takes the part before the first bracket: "是(&Y)" becomes "是", and a
                // label without a bracket stays whole.
                labels.push_back(button->text().section('(', 0, 0).toStdString());
            }
            // Which button is last does not matter, since the answer is not checked; the click
            // only has to close the box.
            QAbstractButton* last = box->buttons().back();
            const QPoint at = last->mapToGlobal(last->rect().center());
            input.Click(at.x(), at.y());  // the user's click ends it
        });
        MessageBox(owner->GetHWND(), "问题", "提示", c.type);
        // The order of buttons depends on the platform's style, so both lists are sorted and only
        // the words are compared.
        std::sort(labels.begin(), labels.end());
        auto wanted = c.labels;
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(labels, wanted);
    }
}

}  // namespace
