// The Veltro program itself in a per-test program folder: a second start hands over to the first
// instance's window and ends, and a crash leaves its dump and starts the crash-report tool.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include "platform/ui/DriverServer.h"
#include "testing/clienthome/ClientHome.h"
#include "testing/clienthome/ProgramRecorder.h"
#include "testing/fswatch/FolderWatch.h"
#include "testing/process/ChildProcess.h"

namespace {

using lumavo::doubles::ChildProcess;
using lumavo::doubles::ClientHome;
using lumavo::doubles::ProgramRecorder;
using namespace std::chrono_literals;

class VeltroProcessTest : public ::testing::Test {
protected:
    VeltroProcessTest() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("LUMAVO_UI_DRIVER", "1", 1);
        ::mkdir(Sockets().c_str(), 0700);
    }
    ~VeltroProcessTest() override { ::unsetenv("LUMAVO_UI_DRIVER"); }

    std::string Sockets() const { return home.File("run/lumavo"); }
    // Starts Veltro and waits until its message loop serves the driver.
    std::unique_ptr<ChildProcess> StartServing() {
        auto child = std::make_unique<ChildProcess>(std::vector<std::string>{home.File("Veltro")}, true);
        const long pid = child->Pid();
        const std::string socket = lumavo::ui::DriverServer::SocketPath(pid);
        EXPECT_TRUE(lumavo::doubles::WaitInFolder(Sockets(), 20s, [&] {
            struct stat info {};
            return ::stat(socket.c_str(), &info) == 0;
        }));
        return child;
    }
    std::string Log() const { return home.Read("log/Veltro.log").value_or(""); }
    static int Count(const std::string& text, const std::string& what) {
        int count = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
        return count;
    }

    ClientHome home;
};

TEST_F(VeltroProcessTest, ASecondStartShowsTheFirstWindowAndEnds) {
    auto first = StartServing();
    ASSERT_TRUE(first->Running());
    const std::string before = Log();
    EXPECT_EQ(Count(before, "application start."), 1);

    ChildProcess second({home.File("Veltro")}, true);
    EXPECT_EQ(second.Wait(20s), 0);
    const std::string after = Log();
    EXPECT_EQ(Count(after, "application start."), 2);
    EXPECT_EQ(Count(after, "[WinMain:"), Count(before, "[WinMain:") + 3);
    EXPECT_EQ(Count(after, "find another instance, show it"), 1);
    EXPECT_EQ(Count(after, "application exit."), 1);
    first->Terminate();
}

TEST_F(VeltroProcessTest, ACrashLeavesItsDumpAndStartsTheReportTool) {
    ProgramRecorder recorder(home.Path());
    ASSERT_TRUE(ProgramRecorder::PlaceCopy(home.File("Gallith")));
    auto client = StartServing();
    const pid_t pid = client->Pid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGSEGV), 0);
    client->Wait(20s);
    EXPECT_EQ(client->TermSignal(), SIGSEGV);
    const auto report = recorder.Next(20s);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->argv, (std::vector<std::string>{home.File("Gallith"), home.File("crashrpt/CRASH.DMP")}));
    EXPECT_TRUE(home.Exists("crashrpt/CRASH.DMP"));
    const std::string errorLog = home.Read("crashrpt/ERRORLOG.TXT").value_or("");
    EXPECT_NE(errorLog.find("signal 11\n"), std::string::npos) << errorLog;
}

}  // namespace
