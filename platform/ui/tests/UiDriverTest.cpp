/*
 * Drives a form window and an XML menu through UiDriver, finding windows by class name and
 * controls by name. FormWindow builds its controls from a skin in WM_CREATE and appends
 * notifications, a posted message, the box answer and timer ticks to a single list. The first test
 * performs actions through the driver and then reads the end of that list, so it checks order as
 * well as content. The menu test swaps the list for a host that records chosen indexes.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/CControlUI.h"
#include "platform/ui/CDialogBuilder.h"
#include "platform/ui/CMenuWnd.h"
#include "platform/ui/CPaintManagerUI.h"
#include "platform/ui/CWindowWnd.h"
#include "platform/ui/DriverServer.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UiDriver.h"
#include "platform/ui/UiThread.h"
#include "platform/ui/UiTimers.h"

using namespace lumavo::ui;

namespace {

// Four rows of 30 fill 120 of the 150 pixels in height, and a row is as wide as the window. This
// is where the "240 30" expected from the place command comes from. Both options share group "g",
// so selecting one clears the other.
constexpr const char* kFormSkin = R"(<Window size="240,150">
  <VerticalLayout name="form" bkcolor="0xFFFFFFFF">
    <Edit name="user" height="30"/>
    <Button name="login" text="登录" height="30"/>
    <Option name="remember" group="g" height="30"/>
    <Option name="forget" group="g" height="30"/>
  </VerticalLayout>
</Window>)";

// Asks with a box on "login"; the answer and a message posted before it are recorded.
class FormWindow : public CWindowWnd, public INotifyUI {
public:
    CPaintManagerUI pm;
    // One list for all sources, so the order between a notification and a window message can be
    // checked.
    std::vector<std::string> events;

    void Notify(TNotifyUI& msg) override {
        events.push_back(msg.sType + ":" + msg.pSender->GetName());
        if (msg.sType == "click" && msg.pSender->GetName() == "login") {
            // Posted rather than sent: it is still queued when the box opens, so it can precede
            // the answer in the list only if messages are pumped while the box is up.
            PostMessage(WM_USER + 5);
            const int answer = MessageBox(GetHWND(), "登录失败", nullptr, MB_OKCANCEL);
            events.push_back("answer:" + std::to_string(answer));
            // Set only after the box has been answered, so no tick can fall between "click:login"
            // and the answer.
            SetTimer(GetHWND(), 3, 500);
        }
    }

protected:
    const char* GetWindowClassName() const override { return "UIFormFrame"; }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        if (uMsg == WM_CREATE) {
            pm.Init(GetHWND());
            CDialogBuilder builder;
            pm.AttachDialog(builder.Create(kFormSkin, nullptr, nullptr, &pm));
            pm.AddNotifier(this);
            return 0;
        }
        if (uMsg == WM_USER + 5) events.push_back("posted");
        // For WM_TIMER, wParam carries the timer id, hence "timer:3".
        if (uMsg == WM_TIMER) events.push_back("timer:" + std::to_string(wParam));
        return DefWindowProc(uMsg, wParam, lParam);
    }
};

TEST(UiDriver, DrivesAWindowByClassAndControlName) {
    UiDriver driver;
    FormWindow window;
    window.Create(nullptr, "form", 0, 0);
    window.ShowWindow();

    // The window must have been created first, since its controls come into being in WM_CREATE.
    ASSERT_TRUE(driver.SetEdit("UIFormFrame", "user", "张三"));
    EXPECT_EQ(driver.Read("UIFormFrame", "user")->text, "张三");
    EXPECT_EQ(window.events.back(), "textchanged:user");
    EXPECT_EQ(driver.Read("UIFormFrame", "form/user")->text, "张三");  // inside a named control
    // A path runs from the outer control to the inner one, so the reversed order finds nothing.
    EXPECT_FALSE(driver.Read("UIFormFrame", "user/form"));
    EXPECT_EQ(driver.Read("UIFormFrame", "form/user#0")->text, "张三");
    EXPECT_FALSE(driver.Read("UIFormFrame", "form/user#1"));
    // The index counts controls that match the name, starting at 0, and not positions in the
    // layout: "forget" is the fourth row and still #0.
    EXPECT_EQ(driver.Read("UIFormFrame", "form/forget#0")->className, "OptionUI");
    // An index that is not a number makes the lookup fail instead of falling back to the first
    // match.
    EXPECT_FALSE(driver.Read("UIFormFrame", "form/user#x"));
    EXPECT_EQ(driver.Shown("UIFormFrame"), std::optional<bool>(true));
    window.ShowWindow(false);
    EXPECT_EQ(driver.Shown("UIFormFrame"), std::optional<bool>(false));
    // A missing window is told apart from a hidden one: nullopt against false.
    EXPECT_EQ(driver.Shown("UINoSuchFrame"), std::nullopt);
    window.ShowWindow();

    // The answer has to be queued before the click, because Click runs Notify, and with it the
    // box, before it returns.
    driver.QueueBoxAnswer(IDOK);
    driver.SetPumpBeforeAnswer(true);
    ASSERT_TRUE(driver.Click("UIFormFrame", "login"));
    ASSERT_EQ(driver.BoxesShown().size(), 1u);
    EXPECT_EQ(driver.BoxesShown()[0].caption, "错误");
    // Another process reads the boxes and finds the controls on the screen.
    EXPECT_EQ(RunDriverCommand(driver, "box 0"), "ok 错误\t登录失败");
    EXPECT_EQ(RunDriverCommand(driver, "box 1"), "error");
    CControlUI* login = driver.Control("UIFormFrame", "login");
    const QPoint corner = login->mapToGlobal(QPoint(0, 0));
    // The reply gives the top-left corner in screen coordinates, then width and height.
    EXPECT_EQ(RunDriverCommand(driver, "place UIFormFrame login"),
              "ok " + std::to_string(corner.x()) + " " + std::to_string(corner.y()) + " 240 30");
    EXPECT_EQ(RunDriverCommand(driver, "place UIFormFrame missing"), "error");
    // The last three entries leave out the earlier "textchanged:user". IDOK is 1, so the answer
    // reads "answer:1", and "posted" before it shows that the queue ran while the box was open.
    const std::vector<std::string> tail(window.events.end() - 3, window.events.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"click:login", "posted", "answer:1"}));

    // 1000 ms cover two periods of the 500 ms timer, so exactly two ticks are expected.
    driver.Advance(1000);
    EXPECT_EQ(window.events.back(), "timer:3");
    EXPECT_EQ(std::count(window.events.begin(), window.events.end(), "timer:3"), 2);

    driver.Click("UIFormFrame", "remember");
    const auto option = driver.Read("UIFormFrame", "remember");
    ASSERT_TRUE(option);
    EXPECT_EQ(option->className, "OptionUI");
    EXPECT_TRUE(option->selected);
    driver.Click("UIFormFrame", "forget");
    EXPECT_FALSE(driver.Read("UIFormFrame", "remember")->selected);  // one of a group at a time
    EXPECT_TRUE(driver.Read("UIFormFrame", "forget")->selected);
    EXPECT_FALSE(driver.Read("UIFormFrame", "missing"));
    EXPECT_FALSE(driver.Click("UINoSuchFrame", "login"));

    const char* base = std::getenv("LUMAVO_TEST_TMP");
    const std::string png = (std::filesystem::path(base ? base : "/tmp") / "ui_form.png").string();
    std::filesystem::create_directories(std::filesystem::path(png).parent_path());
    ASSERT_TRUE(driver.GrabToPng("UIFormFrame", png));
    EXPECT_EQ(QImage(QString::fromStdString(png)).size(), QSize(240, 150));
    window.DestroyWindow();
}

// Keeps a list instead of the last index, so a choice reported twice would show.
class RecordingHost : public IMenuHost {
public:
    std::vector<int> chosen;
    void OnMenuItemClick(int index) override { chosen.push_back(index); }
};

TEST(UiDriver, XmlMenuReportsTheChosenIndexAndCloses) {
    UiDriver driver;
    RecordingHost host;
    const char* skin = R"(<Menu inset="2,2,2,2" itemtextpadding="30,0,0,0">
      <MenuElement text="个人资料"/><MenuElement text="检查更新"/><MenuElement text="用户反馈"/>
    </Menu>)";
    ASSERT_TRUE(CMenuWnd::Show(nullptr, skin, POINT{10, 10}, &host));
    // The skin gives the elements no names; they are found as "menuitem" plus their zero-based
    // position.
    EXPECT_EQ(driver.Read("UIMenuWnd", "menuitem1")->text, "检查更新");
    EXPECT_EQ(driver.Read("UIMenuWnd", "menuitem1")->className, "MenuElementUI");
    ASSERT_TRUE(driver.Click("UIMenuWnd", "menuitem2"));
    // The braces make a list with the single element 2, not a list of two elements.
    EXPECT_EQ(host.chosen, std::vector<int>{2});
    UiThread::Instance().Queue().DispatchPending();  // the posted WM_CLOSE
    EXPECT_FALSE(driver.Window("UIMenuWnd"));
    // A skin whose root is not a Menu yields no window.
    EXPECT_EQ(CMenuWnd::Show(nullptr, "<Window/>", POINT{0, 0}, &host), nullptr);
}

}  // namespace
