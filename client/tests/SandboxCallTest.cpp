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

#include "platform/ui/DriverServer.h"
#include "testing/fswatch/FolderWatch.h"
#include "testing/process/ChildProcess.h"

namespace {

using lumavo::doubles::ChildProcess;
using lumavo::ui::DriverServer;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kNumberA = "66000001";
const std::string kNumberB = "66000002";

// The pid of the client whose runtime folder is `run`, from its driver socket's name (in the
// ipc folder that the client makes at start).
long DriverPidIn(const std::string& run) {
    const std::string ipc = run + "/lumavo";
    std::error_code ec;
    if (!lumavo::doubles::WaitInFolder(run, 60s, [&] { return fs::is_directory(ipc, ec); })) return 0;
    long pid = 0;
    lumavo::doubles::WaitInFolder(ipc, 60s, [&] {
        for (const fs::directory_entry& entry : fs::directory_iterator(ipc, ec)) {
            const std::string name = entry.path().filename();
            const bool listening = name.size() > 14 && name.compare(name.size() - 5, 5, ".sock") == 0;
            if (listening && name.rfind("uidriver-", 0) == 0) pid = std::stol(name.substr(9));
        }
        return pid != 0;
    });
    return pid;
}

bool FileHas(const std::string& file, const std::string& text) {
    std::ifstream in(file);
    std::stringstream all;
    all << in.rdbuf();
    return all.str().find(text) != std::string::npos;
}

// One client seen through its driver. The client's windows live in another process with no event
// to wait on from here, so Until asks again every 50 ms up to its time-out.
class DrivenClient {
public:
    DrivenClient(long pid, std::string run) : m_pid(pid), m_run(std::move(run)) {}

    // The driver's socket lies in the client's own runtime folder.
    std::string Ask(const std::string& command) const {
        ::setenv("XDG_RUNTIME_DIR", m_run.c_str(), 1);
        return DriverServer::Send(m_pid, command);
    }

    // The control's visibility and text ("<visible>\t<text>"), empty when it cannot be read.
    std::string Shows(const std::string& window, const std::string& control) const {
        const std::string answer = Ask("read " + window + " " + control);
        std::vector<std::string> fields;
        std::istringstream in(answer);
        for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
        if (fields.size() < 4 || fields[0].rfind("ok ", 0) != 0) return {};
        return fields[1] + "\t" + (fields.size() > 4 ? fields[4] : "");
    }

    template <typename Condition>
    bool Until(Condition condition, std::chrono::seconds timeout = 20s) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }
    bool UntilShows(const std::string& window, const std::string& control, const std::string& text) const {
        return Until([&] { return Shows(window, control) == "1\t" + text; });
    }
    bool UntilWindow(const std::string& window, bool shown) const {
        return Until([&] { return Ask("shown " + window) == (shown ? "ok 1" : "ok 0"); });
    }

private:
    long m_pid;
    std::string m_run;
};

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

    const long pidA = DriverPidIn(sandbox + "/a/run");
    const long pidB = DriverPidIn(sandbox + "/b/run");
    ASSERT_NE(pidA, 0);
    ASSERT_NE(pidB, 0);
    DrivenClient a(pidA, sandbox + "/a/run"), b(pidB, sandbox + "/b/run");
    ASSERT_TRUE(a.UntilWindow("UIMainFrame", true));
    ASSERT_TRUE(b.UntilWindow("UIMainFrame", true));
    // Both agents are in the overlay once the service has started them, and hold a relay once
    // their relay managers have measured it (the list fetched at start is swept again at once).
    for (const char* who : {"/a/log", "/b/log"}) {
        const std::string log = sandbox + who;
        EXPECT_TRUE(lumavo::doubles::WaitInFolder(log, 60s, [&] {
            return FileHas(log + "/talvobiz.log", "[Start] ret:0") && FileHas(log + "/output.log", "SetCurrentUpLoadBand");
        })) << who;
    }

    ASSERT_EQ(a.Ask("edit UIMainFrame input_edit " + kNumberB), "ok");
    ASSERT_EQ(a.Ask("click UIMainFrame send_dialer_btn"), "ok");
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
        EXPECT_TRUE(client->UntilShows("UIMainFrame", "calllog_list/description_text", other)) << name;
        EXPECT_EQ(client->Ask("grab UIMainFrame " + shots + name + "-main-calllog.png"), "ok");
    }

    ASSERT_EQ(::kill(run.Pid(), SIGINT), 0);
    EXPECT_EQ(run.Wait(30s), 130);
    std::error_code ec;
    fs::remove_all(pattern, ec);
}

}  // namespace
