// End to end: the sandbox of scripts/run under its own Xvfb, both clients driven over their
// driver sockets. A dials B by number through Veltro, TalvoBiz, Morvik on the real SIP stack,
// VYNClient and the doubles; B accepts; A ends. Screenshots of both main and call windows go to
// the build's artefacts/e2e/.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "client/tests/SandboxClients.h"
#include "testing/fswatch/FolderWatch.h"
#include "testing/process/ChildProcess.h"

namespace {

using lumavo::doubles::ChildProcess;
using veltro::test::DrivenClient;
using veltro::test::kNumberA;
using veltro::test::kNumberB;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(SandboxCallTest, ClientADialsBAndBothTalkUntilAEnds) {
    char pattern[] = "/tmp/lumavo-call-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string sandbox = std::string(pattern) + "/sandbox";
    const std::string shots = LUMAVO_BUILD_DIR "/artefacts/e2e/";
    fs::create_directories(shots);
    ::setenv("LUMAVO_UI_DRIVER", "1", 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("QT_QPA_PLATFORM");
    ChildProcess run({"/bin/bash", LUMAVO_SOURCE_DIR "/scripts/run", "--build-dir", LUMAVO_BUILD_DIR, "--sandbox", sandbox,
                      "--no-call"},
                     true);
    ::unsetenv("LUMAVO_UI_DRIVER");
    ASSERT_NE(run.WaitForPrefix("== running", 60s), "");

    const auto clients = veltro::test::ClientsReadyToCall(sandbox);
    ASSERT_TRUE(clients);
    const DrivenClient& a = clients->a;
    const DrivenClient& b = clients->b;

    ASSERT_TRUE(veltro::test::Dial(a, kNumberB));
    EXPECT_TRUE(a.UntilWindow("UIVideoFrame", true));
    ASSERT_TRUE(b.UntilWindow("UIVideoFrame", true));
    EXPECT_TRUE(b.UntilShows("UIVideoFrame", "incoming_text", kNumberA + " 请求与您视频通话"));
    EXPECT_EQ(b.Ask("grab UIVideoFrame " + shots + "b-call-incoming.png"), "ok");
    EXPECT_EQ(a.Ask("grab UIVideoFrame " + shots + "a-call-calling.png"), "ok");

    ASSERT_EQ(b.Ask("click UIVideoFrame accept_btn"), "ok");
    EXPECT_TRUE(b.UntilShows("UIVideoFrame", "talking_text", "与 " + kNumberA + " 正在视频通话"));
    ASSERT_TRUE(a.UntilShows("UIVideoFrame", "talking_text", "与 " + kNumberB + " 正在视频通话"));
    EXPECT_EQ(a.Shows("UIVideoFrame", "talkingtime_text"), "1\t00:00");
    // The driven client runs on the driver's clock; the clock's first tick still shows 00:00.
    ASSERT_EQ(a.Ask("advance 2000"), "ok");
    EXPECT_EQ(a.Shows("UIVideoFrame", "talkingtime_text"), "1\t00:01");
    EXPECT_EQ(a.Ask("grab UIVideoFrame " + shots + "a-call-talking.png"), "ok");
    EXPECT_EQ(b.Ask("grab UIVideoFrame " + shots + "b-call-talking.png"), "ok");

    ASSERT_EQ(a.Ask("click UIVideoFrame endtalk_btn"), "ok");
    EXPECT_TRUE(a.UntilWindow("UIVideoFrame", false));
    EXPECT_TRUE(b.UntilWindow("UIVideoFrame", false));
    EXPECT_TRUE(a.UntilWindow("UIMainFrame", true));
    EXPECT_TRUE(b.UntilWindow("UIMainFrame", true));
    for (const auto& [client, other, name] :
         {std::tuple{&a, kNumberB, std::string("a")}, std::tuple{&b, kNumberA, std::string("b")}}) {
        EXPECT_EQ(client->Ask("click UIMainFrame calllog_btn"), "ok");
        // The sandbox's accounts have no names: the number shows once, on the row's name line.
        EXPECT_TRUE(client->UntilShows("UIMainFrame", "calllog_list/nickname", other)) << name;
        EXPECT_EQ(client->Ask("grab UIMainFrame " + shots + name + "-main-calllog.png"), "ok");
    }

    ASSERT_EQ(::kill(run.Pid(), SIGINT), 0);
    EXPECT_EQ(run.Wait(30s), 130);
    std::error_code ec;
    fs::remove_all(pattern, ec);
}

}  // namespace
