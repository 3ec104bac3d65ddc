// End to end, the services the sandbox of scripts/run offers beside the friend: a call from A to
// Lumavo客服 (the list's built-in contact) is answered by the customer-service line and A's call
// window shows its moving test pattern; a report submitted in A's feedback window (≡ → 用户反馈 →
// 提交) arrives at the sandbox's upload double and the console tells where.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "client/tests/SandboxClients.h"
#include "client/tests/ShownCallVideo.h"
#include "testing/process/ChildProcess.h"
#include "testing/xvfb/RootCapture.h"

namespace {

using lumavo::doubles::ChildProcess;
using lumavo::doubles::XScreen;
using veltro::test::DrivenClient;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string ReadAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

TEST(SandboxServiceTest, CustomerServiceAnswersWithThePatternAndFeedbackArrivesAtTheUploadDouble) {
    char pattern[] = "/tmp/lumavo-service-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string sandbox = std::string(pattern) + "/sandbox";
    ::setenv("LUMAVO_UI_DRIVER", "1", 1);
    ::unsetenv("DISPLAY");
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ChildProcess run({"/bin/bash", LUMAVO_SOURCE_DIR "/scripts/run", "--build-dir", LUMAVO_BUILD_DIR, "--sandbox", sandbox,
                      "--no-call"},
                     true);
    ::unsetenv("LUMAVO_UI_DRIVER");
    ::unsetenv("QT_QPA_PLATFORM");
    // A's own picture stays out of its call window, which then shows only the far side's.
    ASSERT_TRUE(veltro::test::AddVideoSettings(sandbox, "UsePreview=0\n", ""));
    ASSERT_NE(run.WaitForPrefix("== running", 60s), "");
    std::string displayA;
    std::ifstream(sandbox + "/xephyr-A.display") >> displayA;
    ASSERT_FALSE(displayA.empty());
    const auto clients = veltro::test::ClientsReadyToCall(sandbox);
    ASSERT_TRUE(clients);
    const DrivenClient& a = clients->a;

    // The built-in contact heads the online friends; its video button calls whichever advertised
    // number the service parameters gave A, and that line answers after its ring.
    ASSERT_TRUE(a.UntilShows("UIMainFrame", "friend_list/nickname", "Lumavo客服"));
    ASSERT_EQ(a.Ask("click UIMainFrame friend_list/videoPhone_btn"), "ok");
    std::string talking;
    EXPECT_TRUE(a.Until([&] {
        talking = a.Shows("UIVideoFrame", "talking_text");
        return talking == "1\t与 77770001 正在视频通话" || talking == "1\t与 77770002 正在视频通话";
    })) << talking;
    const XScreen screenA(":" + displayA);
    ASSERT_TRUE(screenA.Connected());
    uint32_t window = 0;
    ASSERT_TRUE(a.Until([&] { return (window = veltro::test::LumavoWindowOf(screenA, a.Pid())) != 0; }));
    const veltro::test::ShownCallWindow shown(screenA, window, "A");
    EXPECT_TRUE(shown.Advances(veltro::test::FarPicture(), "customer service"));
    ASSERT_EQ(a.Ask("click UIVideoFrame endtalk_btn"), "ok");
    ASSERT_TRUE(a.UntilWindow("UIMainFrame", true));

    // ≡ → 用户反馈 starts the feedback tool, a program of its own with a driver of its own.
    ASSERT_EQ(a.Ask("click UIMainFrame menubtn"), "ok");
    ASSERT_TRUE(a.UntilWindow("UIMenuWnd", true));
    ASSERT_EQ(a.Ask("click UIMenuWnd menuitem2"), "ok");
    const long toolPid = veltro::test::DriverPidIn(sandbox + "/a/run", a.Pid());
    ASSERT_NE(toolPid, 0);
    const DrivenClient tool(toolPid, sandbox + "/a/run");
    ASSERT_TRUE(tool.UntilWindow("BugCommitDlg", true));
    ASSERT_EQ(tool.Ask("edit BugCommitDlg 1003 the sandbox sends this"), "ok");
    ASSERT_EQ(tool.Ask("click BugCommitDlg 1001"), "ok");

    const std::string received = run.WaitForPrefix("== report received: ", 60s);
    ASSERT_NE(received, "");
    const fs::path report = received.substr(received.find(": ") + 2);
    EXPECT_EQ(report.parent_path(), fs::path(sandbox) / "reports/file");
    EXPECT_EQ(report.filename().string().rfind("brisolo_suggest_66000001_", 0), 0u) << report;
    EXPECT_NE(ReadAll(report).find("user_describe.txt"), std::string::npos) << report;

    ASSERT_EQ(::kill(run.Pid(), SIGINT), 0);
    EXPECT_EQ(run.Wait(30s), 130);
    std::error_code ec;
    fs::remove_all(pattern, ec);
}

}  // namespace
