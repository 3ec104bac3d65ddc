/*
 * Exercises the parts of the kit that reach beyond one process: windows found by class name,
 * messages posted to them and a demo program driven over a socket. A helper program plays the
 * other process and its printed lines are compared. Both sides meet in a private runtime folder
 * named by XDG_RUNTIME_DIR, which therefore has to be set before a window is published or a child
 * started. The message-box test stays in this process and swaps the real boxes for scripted
 * answers.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/CWindowWnd.h"
#include "platform/ui/ClassPublisher.h"
#include "platform/ui/DriverServer.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UiThread.h"
#include "testing/process/ChildProcess.h"

using namespace lumavo::ui;

namespace {

// Lies above WM_USER, so MainFrame records it when it arrives.
constexpr UINT kPackageDownloaded = 3027;

// A window that keeps a list of the messages reaching it. Its class name is the one the helper
// program searches for.
class MainFrame : public CWindowWnd {
public:
    std::vector<UINT> received;

protected:
    const char* GetWindowClassName() const override { return "UIMainFrame"; }
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        // Messages below WM_USER are left out, so the window's ordinary traffic does not disturb
        // the comparison.
        if (uMsg >= WM_USER) received.push_back(uMsg);
        return DefWindowProc(uMsg, wParam, lParam);
    }
};

// Points this process and the children it starts at a fresh runtime folder, so windows published
// by other programs of the user are not found.
class CrossProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("LUMAVO_TEST_TMP");
        m_runtime = std::filesystem::path(base ? base : "/tmp") / ("ui-runtime-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_runtime);
        ::chmod(m_runtime.c_str(), 0700);
        // Children inherit the environment as it stands when they start, which is how the helper
        // program comes to look in the same folder.
        setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(m_runtime); }

    // Runs the helper program to its end and returns what it printed, one string per line.
    std::vector<std::string> Run(const std::vector<std::string>& args) {
        std::vector<std::string> argv{UI_POST_CLASS_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        lumavo::doubles::ChildProcess child(argv);
        // The predicate accepts no line, so no output can end this wait early.
        child.WaitForLine([](const std::string&) { return false; }, std::chrono::seconds(20));
        child.Wait();
        return child.Lines();
    }

    // Runs the GUI loop until `done` or five seconds passed.
    static bool LoopUntil(const std::function<bool()>& done) {
        bool late = false;
        QTimer::singleShot(5000, [&late] {
            late = true;
            UiThread::Instance().WakeLoops();
        });
        UiThread::Instance().RunNested([&] { return late || done(); });
        return done();
    }

    std::filesystem::path m_runtime;
};

TEST_F(CrossProcessTest, AnotherProcessFindsTheClassAndPostsOnlyListedMessages) {
    MainFrame window;
    window.Create(nullptr, "main", 0, 0, 0, 0, 200, 100);
    EXPECT_EQ(Run({"UIMainFrame", "3027"}), (std::vector<std::string>{"not found"}));  // not published
    ASSERT_TRUE(window.PublishClass({kPackageDownloaded}));

    // WM_SETTEXT would carry a pointer and 3124 is not listed: both are dropped by the window.
    EXPECT_EQ(Run({"UIMainFrame", "12", "0", "4096"}), (std::vector<std::string>{"found", "posted 1"}));
    // "posted 1" tells only that the sender could hand the message over; whether the window took
    // it shows in `received`.
    EXPECT_EQ(Run({"UIMainFrame", "3124", "0", "4096"}), (std::vector<std::string>{"found", "posted 1"}));
    EXPECT_EQ(Run({"UIMainFrame", "3027", "1"}), (std::vector<std::string>{"found", "posted 1"}));
    ASSERT_TRUE(LoopUntil([&] { return !window.received.empty(); }));
    // The unlisted 3124 was posted before the listed message, and the list must still hold the
    // listed one alone.
    EXPECT_EQ(window.received, std::vector<UINT>{kPackageDownloaded});

    window.ShowWindow(false);
    // Showing works although the published list names only kPackageDownloaded.
    EXPECT_EQ(Run({"UIMainFrame", "show"}), (std::vector<std::string>{"found", "posted 1"}));
    ASSERT_TRUE(LoopUntil([&] { return window.Widget()->isVisible(); }));

    window.DestroyWindow();
    // Destroying the window also withdraws its class, so a later search from outside fails
    // cleanly.
    EXPECT_EQ(Run({"UIMainFrame", "3027"}), (std::vector<std::string>{"not found"}));
}

// Imitates a program that ended without removing its socket file. The leftover must not count as a
// window, nor stop a new window from publishing the same class.
TEST_F(CrossProcessTest, AStaleSocketIsNotAWindowAndIsReplaced) {
    const std::string folder = (m_runtime / "lumavo").string();
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
    const std::string path = folder + "/UIMainFrame.sock";
    // Binding creates the file at the path where the class UIMainFrame is looked up; listen is
    // never called on it.
    const int stale = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(stale);  // the socket file stays, nobody serves it

    EXPECT_EQ(FindWindow("UIMainFrame"), nullptr);
    MainFrame window;
    window.Create(nullptr, "main", 0, 0);
    ASSERT_TRUE(window.PublishClass({kPackageDownloaded}));
    EXPECT_EQ(Run({"UIMainFrame", "3027"}), (std::vector<std::string>{"found", "posted 1"}));
    window.DestroyWindow();
}

// Stands in for the user: it records each request and answers at once, so no box appears on a
// screen.
class ScriptedBoxes : public IBoxResponder {
public:
    std::vector<BoxRequest> asked;
    int AnswerBox(const BoxRequest& request) override {
        asked.push_back(request);
        return IDCANCEL;
    }
    std::string AnswerFileDialog(HWND, bool save, const std::string&) override {
        // Different answers for saving and opening show below that each dialog function passes the
        // right flag.
        return save ? "/tmp/out.png" : "";
    }
};

TEST(MessageBoxTest, BoxesGoThroughTheResponderWithTheDefaultCaption) {
    ScriptedBoxes boxes;
    SetBoxResponder(&boxes);
    // No caption is given here, so the error icon has to supply one. The markup in the text must
    // reach the responder unchanged.
    EXPECT_EQ(MessageBox(nullptr, "<b>失败</b>", nullptr, MB_OKCANCEL | MB_ICONERROR), IDCANCEL);
    EXPECT_EQ(MessageBox(nullptr, "x", "提示", MB_OK), IDCANCEL);
    ASSERT_EQ(boxes.asked.size(), 2u);
    EXPECT_EQ(boxes.asked[0].caption, "错误");
    EXPECT_EQ(boxes.asked[0].text, "<b>失败</b>");
    EXPECT_EQ(boxes.asked[1].caption, "提示");
    EXPECT_EQ(SaveFileDialog(nullptr, "*.png"), "/tmp/out.png");
    EXPECT_EQ(OpenFileDialog(nullptr, "*.png"), "");
    SetBoxResponder(nullptr);
}

}  // namespace

namespace {

// The demo program started with LUMAVO_UI_DRIVER is driven from this process over its socket.
TEST_F(CrossProcessTest, DriverDrivesAnotherProcessWhenAskedAtStart) {
    // The variable is set only around the start: the demo inherits it, later children do not.
    setenv("LUMAVO_UI_DRIVER", "1", 1);
    lumavo::doubles::ChildProcess demo({UI_DEMO_PATH}, true);
    unsetenv("LUMAVO_UI_DRIVER");
    // The demo prints its pid from inside its loop, when the driver already serves.
    const std::string line = demo.WaitForPrefix("pid ");
    ASSERT_FALSE(line.empty());
    // Drops the four characters of "pid ", so "pid 4321" gives 4321.
    const long pid = std::stol(line.substr(4));
    EXPECT_EQ(lumavo::ui::DriverServer::Send(pid, "read UIDemoFrame title"), "ok LabelUI\t1\t1\t0\t登录 Lumavo");
    EXPECT_EQ(lumavo::ui::DriverServer::Send(pid, "read UIDemoFrame nothing"), "error");
    EXPECT_EQ(lumavo::ui::DriverServer::Send(pid, "shown UIDemoFrame"), "ok 1");
    EXPECT_EQ(lumavo::ui::DriverServer::Send(pid, "shown UINoFrame"), "error");
    EXPECT_EQ(lumavo::ui::DriverServer::Send(pid, "launch rockets"), "error");
    // A command of 2000 characters gets an empty reply, unlike an unknown command, which gets
    // "error".
    EXPECT_EQ(lumavo::ui::DriverServer::Send(pid, std::string(2000, 'x')), "");
    EXPECT_EQ(lumavo::ui::DriverServer::Send(pid, "click UIDemoFrame closebtn"), "ok");
    EXPECT_EQ(demo.Wait(), 0);  // the close button ended the program
}

}  // namespace
