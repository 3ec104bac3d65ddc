// The Veltro program itself in a per-test program folder: a second start hands over to the first
// instance's window and ends, and a crash leaves its dump and starts the crash-report tool.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include "platform/registry/KeyFile.h"
#include "platform/ui/DriverServer.h"
#include "testing/clienthome/ClientHome.h"
#include "testing/clienthome/ProgramRecorder.h"
#include "testing/fswatch/FolderWatch.h"
#include "testing/http/HttpServiceDouble.h"
#include "testing/process/ChildProcess.h"

namespace {

using lumavo::doubles::ChildProcess;
using lumavo::doubles::ClientHome;
using lumavo::doubles::ProgramRecorder;
using namespace std::chrono_literals;

class VeltroProcessTest : public ::testing::Test {
protected:
    // The environment is set before a test starts a program because a child takes its copy at
    // launch. `home` is a member and so already exists when this body runs, which lets Sockets()
    // be used here.
    VeltroProcessTest() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("LUMAVO_UI_DRIVER", "1", 1);
        ::mkdir(Sockets().c_str(), 0700);
    }
    // The environment belongs to the whole test process, so the driver setting would otherwise
    // reach programs started by later tests.
    ~VeltroProcessTest() override { ::unsetenv("LUMAVO_UI_DRIVER"); }

    std::string Sockets() const { return home.File("run/lumavo"); }
    // Starts Veltro and waits until its message loop serves the driver.
    std::unique_ptr<ChildProcess> StartServing() {
        auto child = std::make_unique<ChildProcess>(std::vector<std::string>{home.File("Veltro")}, true);
        const long pid = child->Pid();
        // The socket's path is derived from the process id, so it can only be known once the child
        // has been started. Its appearance is the sign that the program is serving.
        const std::string socket = lumavo::ui::DriverServer::SocketPath(pid);
        // ASSERT cannot be used in a function that returns a value, so after a timeout the child
        // is returned all the same and the test has to check it.
        EXPECT_TRUE(lumavo::doubles::WaitInFolder(Sockets(), 20s, [&] {
            struct stat info {};
            return ::stat(socket.c_str(), &info) == 0;
        }));
        return child;
    }
    std::string Log() const { return home.Read("log/Veltro.log").value_or(""); }
    static int Count(const std::string& text, const std::string& what) {
        int count = 0;
        // The search resumes one character after each hit, so overlapping matches count too: "aa"
        // is found twice in "aaa".
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
        return count;
    }

    ClientHome home;
};

TEST_F(VeltroProcessTest, ASecondStartShowsTheFirstWindowAndEnds) {
    auto first = StartServing();
    ASSERT_TRUE(first->Running());
    // Both starts write to the same log, so this copy has to be taken before the second one; the
    // difference is then what the second start added.
    const std::string before = Log();
    EXPECT_EQ(Count(before, "application start."), 1);

    ChildProcess second({home.File("Veltro")}, true);
    EXPECT_EQ(second.Wait(20s), 0);
    const std::string after = Log();
    EXPECT_EQ(Count(after, "application start."), 2);
    // The second start may add exactly three of these lines. The checks around this one look for
    // its start, the hand-over and its exit, and an exit count of 1 means that only one of the two
    // has ended.
    EXPECT_EQ(Count(after, "[WinMain:"), Count(before, "[WinMain:") + 3);
    EXPECT_EQ(Count(after, "find another instance, show it"), 1);
    EXPECT_EQ(Count(after, "application exit."), 1);
    first->Terminate();
}

TEST_F(VeltroProcessTest, ACrashLeavesItsDumpAndStartsTheReportTool) {
    ProgramRecorder recorder(home.Path());
    // The recorder is placed under the tool's name in the program folder, so that the start after
    // the crash reaches it and its arguments can be read back. It has to be there before the
    // signal is sent.
    ASSERT_TRUE(ProgramRecorder::PlaceCopy(home.File("Gallith")));
    auto client = StartServing();
    const pid_t pid = client->Pid();
    // kill() with 0 or a negative id signals a whole group of processes, which could include the
    // test itself.
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGSEGV), 0);
    client->Wait(20s);
    // The client has to die by the signal itself: a crash handler that ended the program with an
    // ordinary exit code would fail here.
    EXPECT_EQ(client->TermSignal(), SIGSEGV);
    const auto report = recorder.Next(20s);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->argv, (std::vector<std::string>{home.File("Gallith"), home.File("crashrpt/CRASH.DMP")}));
    EXPECT_TRUE(home.Exists("crashrpt/CRASH.DMP"));
    const std::string errorLog = home.Read("crashrpt/ERRORLOG.TXT").value_or("");
    // SIGSEGV is 11 on Linux. The newline in the text keeps a longer number that begins with 11
    // from matching.
    EXPECT_NE(errorLog.find("signal 11\n"), std::string::npos) << errorLog;
}

// Veltro with the real business library against the HTTP service double, the saved user logging
// in by itself.
class VeltroLoginProcessTest : public VeltroProcessTest {
protected:
    VeltroLoginProcessTest() {
        // All five hosts lead to the one HTTP double, and they are written before any client is
        // started, since it needs them for its first request.
        lumavo::registry::KeyFile keys;
        for (const char* host : {"PassportHost", "UserCenterHost", "MainHost", "TerminalHost", "UploadHost"})
            keys.WriteString("Software\\Lumavo\\TalvoBiz", host, service.BaseUrl());
        service.AddAccount(lumavo::doubles::HttpServiceDouble::MakeAccount("66000001", "13800138000", "pw1"));
    }
    // The password is written in plain form, which the client accepts and later replaces by the
    // protected one. The number matches the account added above, so the password alone decides
    // whether the login succeeds.
    void SaveUser(const std::string& password) {
        ASSERT_TRUE(home.Write("UserConfig.ini", "[LastestAutoLoginUser]\nUserName=13800138000\nUserPswd=" +
                                                     password + "\nKeepPswd=1\nAutoLogin=1\n"));
    }
    bool SocketAppears(const std::string& name) {
        const std::string path = Sockets() + "/" + name;
        return lumavo::doubles::WaitInFolder(Sockets(), 20s, [&] {
            struct stat info {};
            return ::stat(path.c_str(), &info) == 0;
        });
    }

    lumavo::doubles::HttpServiceDouble service;
};

TEST_F(VeltroLoginProcessTest, LogsInAndOpensTheMainWindow) {
    SaveUser("pw1");
    ChildProcess client({home.File("Veltro")}, true);
    // The main window's socket stands for a finished login. The saved password is read only after
    // that, when it must already be in its protected form.
    EXPECT_TRUE(SocketAppears("UIMainFrame.sock"));
    EXPECT_NE(home.Read("UserConfig.ini").value_or("").find("UserPswd=DPv1:"), std::string::npos);
    client.Terminate();
}

TEST_F(VeltroLoginProcessTest, ARefusedLoginAndTheCloseButtonEndTheProgramCleanly) {
    SaveUser("wrong");
    auto client = StartServing();
    // The failure's box is answered by the driver (no scripted answer: Cancel); then close.
    EXPECT_EQ(lumavo::ui::DriverServer::Send(client->Pid(), "click UILoginFrame closebtn").rfind("ok", 0), 0u);
    EXPECT_EQ(client->Wait(20s), 0);
    const std::string log = Log();
    EXPECT_EQ(Count(log, "application exit."), 1);
    // "wrong" is the password tried here and must not reach the log. The search cannot tell it
    // from the ordinary word, so a log message using that word would fail this test too.
    EXPECT_EQ(log.find("wrong"), std::string::npos);
}

}  // namespace
