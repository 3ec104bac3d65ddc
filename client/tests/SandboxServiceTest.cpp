// End to end, the services the sandbox of scripts/run offers beside the friend: a call from A to
// Lumavo客服 (the list's built-in contact) is answered by the customer-service line and A's call
// window shows its moving test pattern; a report submitted in A's feedback window (≡ → 用户反馈 →
// 提交) arrives at the sandbox's upload double and the console tells where; ≡ → Lumavo论坛 and
// About → 访问Lumavo官网 hand pages of the HTTP service double to the browser (xdg-open, here one
// that records its argument); a code the service sends by SMS shows on the console.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "client/tests/SandboxClients.h"
#include "client/tests/ShownCallVideo.h"
#include "testing/fswatch/FolderWatch.h"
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

// An xdg-open in `bin` that appends its argument to `record`.
void PlaceRecordingOpener(const std::string& bin, const std::string& record) {
    fs::create_directories(bin);
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >>'" << record << "'\n";
    fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
}

// The page at `url` as curl fetches it; empty when the fetch failed.
std::string Fetch(const std::string& url) {
    ChildProcess curl({"/usr/bin/curl", "-s", "-f", "--max-time", "10", url});
    curl.WaitForLine([](const std::string&) { return false; }, 15s);
    if (curl.Wait() != 0) return {};
    std::string page;
    for (const std::string& line : curl.Lines()) page += line + "\n";
    return page;
}

// Chooses the `index`th item of A's ≡ menu, once the menu of an earlier choice is gone.
bool ChooseMenuItem(const DrivenClient& a, int index) {
    return a.Until([&] { return a.Ask("shown UIMenuWnd") != "ok 1"; }) && a.Ask("click UIMainFrame menubtn") == "ok" &&
           a.UntilWindow("UIMenuWnd", true) && a.Ask("click UIMenuWnd menuitem" + std::to_string(index)) == "ok";
}

TEST(SandboxServiceTest, CustomerServiceAnswersWithThePatternAndFeedbackArrivesAtTheUploadDouble) {
    char pattern[] = "/tmp/lumavo-service-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string sandbox = std::string(pattern) + "/sandbox";
    const std::string opened = std::string(pattern) + "/opened";
    PlaceRecordingOpener(std::string(pattern) + "/bin", opened);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    ::setenv("PATH", (std::string(pattern) + "/bin:" + path).c_str(), 1);
    ::setenv("LUMAVO_UI_DRIVER", "1", 1);
    ::unsetenv("DISPLAY");
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ChildProcess run({"/bin/bash", LUMAVO_SOURCE_DIR "/scripts/run", "--build-dir", LUMAVO_BUILD_DIR, "--sandbox", sandbox,
                      "--no-call"},
                     true);
    ::setenv("PATH", path.c_str(), 1);
    ::unsetenv("LUMAVO_UI_DRIVER");
    ::unsetenv("QT_QPA_PLATFORM");
    // A's own picture stays out of its call window, which then shows only the far side's.
    ASSERT_TRUE(veltro::test::AddVideoSettings(sandbox, "UsePreview=0\n", ""));
    ASSERT_NE(run.WaitForPrefix("== running", 60s), "");
    std::string service;
    for (const std::string& line : run.Lines()) {
        if (const size_t at = line.find("HTTP service "); at != std::string::npos)
            service = line.substr(at + 13, line.find(',', at) - at - 13);
    }
    ASSERT_EQ(service.rfind("http://127.0.0.1:", 0), 0u) << service;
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
    ASSERT_TRUE(ChooseMenuItem(a, 2));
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

    // The forum from the menu, the site from the about box: both are the service double's pages.
    ASSERT_TRUE(ChooseMenuItem(a, 3));
    ASSERT_TRUE(ChooseMenuItem(a, 4));
    ASSERT_TRUE(a.UntilWindow("UIAboutDialog", true));
    ASSERT_EQ(a.Ask("click UIAboutDialog urlbtn"), "ok");
    std::string urls;
    EXPECT_TRUE(lumavo::doubles::WaitInFolder(pattern, 20s, [&] {
        urls = ReadAll(opened);
        return std::count(urls.begin(), urls.end(), '\n') == 2;
    })) << urls;
    EXPECT_EQ(urls, service + "/site/bbs.php\n" + service + "/site\n");
    EXPECT_NE(Fetch(service + "/site/bbs.php").find("<title>Lumavo论坛</title>"), std::string::npos);
    EXPECT_NE(Fetch(service + "/site").find("<title>Lumavo官网</title>"), std::string::npos);

    // A reset code "sent by SMS" to A's phone shows on the console.
    ChildProcess ask({"/usr/bin/curl", "-s", "-f", "--max-time", "10", "-d",
                      "service=sendCodeForResetPwd&params={\"account\":\"13800138001\"}",
                      service + "/RovikPassportV2/passportService"});
    EXPECT_EQ(ask.Wait(15s), 0);
    const std::string code = run.WaitForPrefix("SMS code for 13800138001: ", 20s);
    EXPECT_EQ(code.size(), std::string("SMS code for 13800138001: ").size() + 6) << code;
    EXPECT_EQ(code.find_first_not_of("0123456789", code.size() - 6), std::string::npos) << code;

    ASSERT_EQ(::kill(run.Pid(), SIGINT), 0);
    EXPECT_EQ(run.Wait(30s), 130);
    std::error_code ec;
    fs::remove_all(pattern, ec);
}

}  // namespace
