// scripts/run with this build's programs: the doubles and both clients start, the clients log in
// (their main windows' driver sockets appear), and Ctrl+C ends every process of the sandbox.
// Without DISPLAY, the script starts its own Xvfb.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "testing/fswatch/FolderWatch.h"
#include "testing/process/ChildProcess.h"

namespace {

using lumavo::doubles::ChildProcess;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

bool Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// Waits until `folder`/`relative` exists, watching each folder on the way as it appears.
bool WaitForPath(const std::string& folder, const std::string& relative, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string at = folder;
    std::istringstream parts(relative);
    for (std::string part; std::getline(parts, part, '/');) {
        const std::string next = at + "/" + part;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !lumavo::doubles::WaitInFolder(at, left, [&] { return Exists(next); })) return false;
        at = next;
    }
    return true;
}

// The listed processes still there, and any process whose LUMAVO_HOME lies in the sandbox.
std::vector<std::string> Survivors(const std::string& sandbox, const std::vector<std::string>& pids) {
    std::vector<std::string> found;
    for (const std::string& pid : pids) {
        if (::kill(std::stoi(pid), 0) == 0) found.push_back(pid);
    }
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "environ", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        if (text.str().find("LUMAVO_HOME=" + sandbox + "/") != std::string::npos) found.push_back(name);
    }
    return found;
}

TEST(SandboxRunTest, StartsBothClientsLoggedInAndCtrlCEndsEveryProcess) {
    char pattern[] = "/tmp/lumavo-run-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string sandbox = std::string(pattern) + "/sandbox";
    ::setenv("LUMAVO_UI_DRIVER", "1", 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("QT_QPA_PLATFORM");
    ChildProcess run({"/bin/bash", LUMAVO_SOURCE_DIR "/scripts/run", "--build-dir", LUMAVO_BUILD_DIR, "--sandbox", sandbox},
                     true);
    ::unsetenv("LUMAVO_UI_DRIVER");
    EXPECT_NE(run.WaitForPrefix("== running", 60s), "");
    std::string said;
    for (const std::string& line : run.Lines()) said += line + "\n";
    EXPECT_NE(said.find("== DISPLAY not set: started Xvfb on :"), std::string::npos) << said;
    EXPECT_NE(said.find("video number 66000001"), std::string::npos);
    EXPECT_NE(said.find("video number 66000002"), std::string::npos);
    EXPECT_TRUE(WaitForPath(sandbox, "a/run/lumavo/UIMainFrame.sock", 60s));
    EXPECT_TRUE(WaitForPath(sandbox, "b/run/lumavo/UIMainFrame.sock", 60s));

    std::vector<std::string> pids;
    std::ifstream list(sandbox + "/pids");
    for (std::string pid; list >> pid;) pids.push_back(pid);
    EXPECT_EQ(pids.size(), 7u);  // presence, relay, super node, service, Xvfb, two clients

    ASSERT_EQ(::kill(run.Pid(), SIGINT), 0);
    EXPECT_EQ(run.Wait(30s), 130);
    EXPECT_EQ(Survivors(sandbox, pids), std::vector<std::string>());

    std::error_code ec;
    fs::remove_all(pattern, ec);
}

}  // namespace
