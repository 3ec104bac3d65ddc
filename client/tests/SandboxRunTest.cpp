// scripts/run with this build's programs, as a user runs it: the doubles and both clients start
// under the script's own Xvfb, each client on a screen of its own side by side, the two accounts
// see each other online, A dials B and B answers, the presence server stays quiet, and Ctrl+C ends
// the clients first (they log their exit) and then every other process of the sandbox.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "testing/fswatch/FolderWatch.h"
#include "testing/process/ChildProcess.h"
#include "testing/xvfb/RootCapture.h"

namespace {

using lumavo::doubles::ChildProcess;
using lumavo::doubles::ScreenImage;
using lumavo::doubles::ScreenRect;
using lumavo::doubles::XScreen;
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

std::string ReadAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Reads a client's own and overlay logs on from where it stopped and reports lines that tell of
// trouble with the presence server.
class PresenceTrouble {
public:
    explicit PresenceTrouble(std::string client) : m_client(std::move(client)) {}

    // The first such line among the complete lines added since the last call (empty: none).
    std::string Next() {
        for (const char* folder : {"/log", "/sdklog"}) {
            std::error_code ec;
            for (const fs::directory_entry& entry : fs::directory_iterator(m_client + folder, ec)) {
                const std::string found = Scan(entry.path().string());
                if (!found.empty()) return entry.path().filename().string() + ": " + found;
            }
        }
        return {};
    }

private:
    std::string Scan(const std::string& file) {
        static const char* const kTrouble[] = {
            "Keep alive message empty", "didn't response", "heartbeat timeout", "UCS switch",
            "UCS Error", "UCService Not Found", "UCS Authentication Failure", "UCService authentication"};
        std::ifstream in(file, std::ios::binary);
        std::streamoff& done = m_read[file];
        in.seekg(done);
        std::string added((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t complete = added.rfind('\n');
        if (complete == std::string::npos) return {};
        added.resize(complete + 1);
        done += static_cast<std::streamoff>(added.size());
        std::istringstream lines(added);
        for (std::string line; std::getline(lines, line);) {
            for (const char* trouble : kTrouble) {
                if (line.find(trouble) != std::string::npos) return line;
            }
        }
        return {};
    }

    std::string m_client;
    std::map<std::string, std::streamoff> m_read;
};

// The client's main window (800x572, titled "Lumavo") on its screen.
std::optional<ScreenRect> MainWindow(const XScreen& screen) {
    for (const ScreenRect& rect : screen.FindWindows("Lumavo")) {
        if (rect.width == 800 && rect.height == 572) return rect;
    }
    return std::nullopt;
}

// The contact list as the screen shows it: group title bars, and contact rows below the first
// title (their pictures, one block each on a line through them).
struct ListOnScreen {
    int titles = 0;
    int rows = 0;
};

ListOnScreen ReadContactList(const XScreen& screen, const ScreenRect& window) {
    constexpr uint32_t kTitle = 0x4CC1EF;
    constexpr uint32_t kWhite = 0xFFFFFF;
    ListOnScreen list;
    // Below the tab buttons, down the list's left edge (titles) and through the pictures.
    const ScreenRect column{window.x + 5, window.y + 127, 26, window.height - 130};
    const std::optional<ScreenImage> image = screen.Capture(column);
    if (!image) return list;
    int titleRun = 0;
    bool inPicture = false;
    for (int y = 0; y < image->height; ++y) {
        const bool title = image->Pixel(0, y) == kTitle;
        titleRun = title ? titleRun + 1 : 0;
        if (titleRun == 20) ++list.titles;  // a title bar is 24 high, the tabs above 36
        const uint32_t picture = image->Pixel(image->width - 1, y);
        const bool inside = list.titles > 0 && picture != kWhite && picture != kTitle;
        if (inside && !inPicture) ++list.rows;
        inPicture = inside;
    }
    return list;
}

// "key :N" in the script's lines: the display named after `key`.
std::string DisplayAfter(const std::vector<std::string>& lines, const std::string& key) {
    for (const std::string& line : lines) {
        const size_t at = line.find(key);
        if (at == std::string::npos) continue;
        const size_t colon = line.find(':', at + key.size());
        const size_t end = line.find_first_not_of("0123456789", colon + 1);
        return line.substr(colon, end - colon);
    }
    return {};
}

bool Overlap(const ScreenRect& a, const ScreenRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

std::string LastLine(const std::string& file) {
    std::istringstream lines(ReadAll(file));
    std::string last;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) last = line;
    }
    return last;
}

// Asks `condition` again every 100 ms until it holds or `deadline` passed: the clients and their
// X servers are other processes, with nothing to wait on from here.
template <typename Condition>
bool PollUntil(std::chrono::steady_clock::time_point deadline, Condition condition) {
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

TEST(SandboxRunTest, FriendsOnlineSideBySideACallsBAndCtrlCEndsTheClientsFirst) {
    char pattern[] = "/tmp/lumavo-run-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string sandbox = std::string(pattern) + "/sandbox";
    ::setenv("LUMAVO_UI_DRIVER", "1", 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("QT_QPA_PLATFORM");
    ChildProcess run({"/bin/bash", LUMAVO_SOURCE_DIR "/scripts/run", "--build-dir", LUMAVO_BUILD_DIR, "--sandbox", sandbox},
                     true);
    ::unsetenv("LUMAVO_UI_DRIVER");
    ASSERT_NE(run.WaitForPrefix("== running", 60s), "");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(WaitForPath(sandbox, "a/run/lumavo/UIMainFrame.sock", 60s));
    EXPECT_TRUE(WaitForPath(sandbox, "b/run/lumavo/UIMainFrame.sock", 60s));
    std::string said;
    for (const std::string& line : run.Lines()) said += line + "\n";
    EXPECT_NE(said.find("== DISPLAY not set: started Xvfb on :"), std::string::npos) << said;
    const std::string display = DisplayAfter(run.Lines(), "started Xvfb on");
    const std::string displayA = DisplayAfter(run.Lines(), "video number 66000001, display");
    const std::string displayB = DisplayAfter(run.Lines(), "video number 66000002, display");
    ASSERT_FALSE(display.empty() || displayA.empty() || displayB.empty()) << said;

    // Each client lists the other among the online friends (one group, two rows: the service's
    // own contact and the friend) within 10 s.
    const XScreen screenA(displayA), screenB(displayB);
    ASSERT_TRUE(screenA.Connected() && screenB.Connected());
    for (const auto* screen : {&screenA, &screenB}) {
        ListOnScreen seen;
        EXPECT_TRUE(PollUntil(started + 10s, [&] {
            const std::optional<ScreenRect> window = MainWindow(*screen);
            if (window) seen = ReadContactList(*screen, *window);
            return seen.titles == 1 && seen.rows == 2;
        })) << (screen == &screenA ? "A" : "B") << ": " << seen.titles << " titles, " << seen.rows << " rows";
    }

    // The two screens lie side by side on the display, titled by their accounts.
    const XScreen screen(display);
    ASSERT_TRUE(screen.Connected());
    const std::vector<ScreenRect> a = screen.FindWindows("Lumavo A: 66000001");
    const std::vector<ScreenRect> b = screen.FindWindows("Lumavo B: 66000002");
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_FALSE(Overlap(a[0], b[0]));
    for (const ScreenRect& nested : {a[0], b[0]}) {
        EXPECT_TRUE(nested.x >= 0 && nested.x + nested.width <= screen.Root().width) << nested.x;
        EXPECT_GE(nested.width, 800);
        EXPECT_GE(nested.height, 572);
    }

    // Once both are logged in, A dials B and B answers by itself: both show their call windows.
    for (const auto& [who, view] : {std::pair{"/a", &screenA}, std::pair{"/b", &screenB}}) {
        const std::string log = sandbox + who + "/log/talvobiz.log";
        EXPECT_TRUE(PollUntil(started + 90s, [&] {
            return ReadAll(log).find("callstate:4100") != std::string::npos;
        })) << who;
        EXPECT_TRUE(PollUntil(started + 90s, [&] {
            for (const ScreenRect& rect : view->FindWindows("Lumavo")) {
                if (rect.width == 640 && rect.height == 550) return true;
            }
            return false;
        })) << who;
    }

    // A minute without trouble with the presence server, whose heartbeats are answered.
    for (const char* who : {"/a", "/b"}) {
        const std::string client = sandbox + who;
        PresenceTrouble watch(client);
        std::string trouble;
        const auto left = std::max(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       started + 60s - std::chrono::steady_clock::now()),
                                   0ms);
        lumavo::doubles::WaitInFolder(client + "/sdklog", left, [&] {
            trouble = watch.Next();
            return !trouble.empty();
        });
        if (trouble.empty()) trouble = watch.Next();
        EXPECT_EQ(trouble, "") << who;
        EXPECT_NE(ReadAll(client + "/sdklog/VYN.log").find("heartbeat responded"), std::string::npos) << who;
    }

    std::vector<std::string> pids;
    std::ifstream list(sandbox + "/pids");
    for (std::string pid; list >> pid;) pids.push_back(pid);
    // presence, relay, super node, two customer-service lines, upload, service, console lines, Xvfb,
    // two Xephyr, two clients
    EXPECT_EQ(pids.size(), 13u);

    // Ctrl+C: the clients end while their displays are still there, and log their exit.
    ASSERT_EQ(::kill(run.Pid(), SIGINT), 0);
    EXPECT_EQ(run.Wait(40s), 130);
    EXPECT_EQ(Survivors(sandbox, pids), std::vector<std::string>());
    for (const char* who : {"/a", "/b"}) {
        const std::string log = sandbox + who + "/log";
        EXPECT_NE(LastLine(log + "/Veltro.log").find("application exit."), std::string::npos) << who;
        EXPECT_EQ(ReadAll(log + "/output.log").find("X11 connection broke"), std::string::npos) << who;
    }

    std::error_code ec;
    fs::remove_all(pattern, ec);
}

}  // namespace
