// End to end, what the screen shows of a video call: the sandbox of scripts/run (each client's
// camera the stack's test pattern, each client on a Xephyr screen of its own) on Qt's xcb
// platform. A calls B, B accepts; each call window's video area is captured from the root window
// of its client's screen and the pattern numbers are read from its pixels. A shows only the far
// side (preview off); B shows the far side with its own picture, mirrored, in the bottom-left
// corner ("one window for both"). Every number read must advance over one second. Captures go to
// the build's artefacts/e2e/.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "client/call/CallWindowLayout.h"
#include "client/tests/SandboxClients.h"
#include "platform/sipstack/re/media/PatternCamera.h"
#include "platform/sipstack/re/media/PreviewCorner.h"
#include "platform/ui/video/PictureScaler.h"
#include "testing/fswatch/FolderWatch.h"
#include "testing/process/ChildProcess.h"
#include "testing/xvfb/RootCapture.h"

namespace {

using lumavo::doubles::ChildProcess;
using lumavo::doubles::ScreenImage;
using lumavo::doubles::ScreenRect;
using lumavo::doubles::XScreen;
using veltro::test::DrivenClient;
using veltro::test::FileHas;
using veltro::test::kNumberA;
using veltro::test::kNumberB;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The size the business library asks of the camera.
constexpr int kPictureWidth = 352;
constexpr int kPictureHeight = 288;
constexpr int kCorner = 2;  // bottom left

// A pattern picture of kPictureWidth x kPictureHeight as it lies on a capture.
struct ShownPattern {
    double x = 0, y = 0;           // its top-left corner in the capture
    double scale = 1;              // capture pixels per picture pixel
    bool mirrored = false;
};

int Luma(uint32_t rgb) {
    return static_cast<int>(0.299 * (rgb >> 16 & 0xFF) + 0.587 * (rgb >> 8 & 0xFF) + 0.114 * (rgb & 0xFF));
}

// The number the pattern's top row carries, or -1 when a block is neither clearly light nor dark.
int ReadNumber(const ScreenImage& shot, const ShownPattern& at) {
    using sipstack::media::kPatternBlock;
    const int bits = std::min(sipstack::media::kPatternBits, kPictureWidth / kPatternBlock);
    const int radius = std::max(1, static_cast<int>(kPatternBlock * at.scale / 6));
    int number = 0;
    for (int b = 0; b < bits; ++b) {
        const double centre = b * kPatternBlock + kPatternBlock / 2.0;
        const double px = at.mirrored ? kPictureWidth - centre : centre;
        const int cx = static_cast<int>(std::lround(at.x + px * at.scale));
        const int cy = static_cast<int>(std::lround(at.y + kPatternBlock / 2.0 * at.scale));
        int sum = 0, count = 0;
        for (int y = cy - radius; y <= cy + radius; ++y)
            for (int x = cx - radius; x <= cx + radius; ++x) {
                if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) return -1;
                sum += Luma(shot.Pixel(x, y));
                ++count;
            }
        const int mean = sum / count;
        if (mean > 80 && mean < 170) return -1;
        number = number << 1 | (mean >= 170 ? 1 : 0);
    }
    return number;
}

// True when no pixel of a 16-pixel grid over the capture is lighter than near-black.
bool IsBlack(const ScreenImage& shot) {
    for (int y = 0; y < shot.height; y += 16)
        for (int x = 0; x < shot.width; x += 16)
            if (Luma(shot.Pixel(x, y)) > 24) return false;
    return true;
}

// Where the far side's picture and the own corner lie in a capture of the video area.
ShownPattern FarPicture() {
    const lumavo::video::AreaRect fit =
        lumavo::video::FitRect(kPictureWidth, kPictureHeight, veltro::kVideoAreaWidth, veltro::kVideoAreaHeight);
    return {static_cast<double>(fit.x), static_cast<double>(fit.y), static_cast<double>(fit.width) / kPictureWidth, false};
}

ShownPattern OwnCorner(bool mirrored) {
    const ShownPattern far = FarPicture();
    const sipstack::media::PictureRect corner =
        sipstack::media::PreviewRect(kPictureWidth, kPictureHeight, kPictureWidth, kPictureHeight, kCorner);
    return {far.x + corner.x * far.scale, far.y + corner.y * far.scale,
            far.scale * corner.width / kPictureWidth, mirrored};
}

// One client's call window on the screen.
class ShownCallWindow {
public:
    ShownCallWindow(const XScreen& screen, uint32_t window, std::string name)
        : m_screen(screen), m_window(window), m_name(std::move(name)) {}

    std::optional<ScreenImage> CaptureVideoArea() const {
        const auto place = m_screen.Geometry(m_window);
        if (!place) return std::nullopt;
        return m_screen.Capture({place->x, place->y + veltro::kVideoAreaTop, veltro::kVideoAreaWidth,
                                 veltro::kVideoAreaHeight});
    }

    // Captures of the video area every 50 ms until `done` holds for one or `timeout` passes; the last
    // capture made, none when every capture failed.
    std::optional<ScreenImage> CaptureVideoAreaUntil(const std::function<bool(const ScreenImage&)>& done,
                                                     std::chrono::seconds timeout) const {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::optional<ScreenImage> last;
        while (std::chrono::steady_clock::now() < deadline) {
            if (auto shot = CaptureVideoArea()) {
                last = std::move(shot);
                if (done(*last)) break;
            }
            std::this_thread::sleep_for(50ms);
        }
        return last;
    }

    // The number read at `at` once it reads, within `timeout`; -1 when it never did.
    int NumberAt(const ShownPattern& at, std::chrono::seconds timeout = 20s) const {
        int number = -1;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (const auto shot = CaptureVideoArea(); shot && (number = ReadNumber(*shot, at)) >= 0) return number;
            std::this_thread::sleep_for(50ms);
        }
        return number;
    }

    // True when the number at `at`, read once and again once a second has passed, advanced by
    // about a second of pictures (15 a second, less what coding and the screen drop).
    bool Advances(const ShownPattern& at, const std::string& what) const {
        const int first = NumberAt(at);
        const auto start = std::chrono::steady_clock::now();
        if (first < 0) {
            ADD_FAILURE() << m_name << ": no " << what << " number on the screen";
            return false;
        }
        int later = -1;
        while (std::chrono::steady_clock::now() - start < 1s || later < 0) {
            later = NumberAt(at);
            if (later < 0) break;
        }
        const int advanced = later - first;
        EXPECT_GE(advanced, 5) << m_name << " " << what << ": " << first << " then " << later;
        EXPECT_LE(advanced, 60) << m_name << " " << what << ": " << first << " then " << later;
        return advanced >= 5 && advanced <= 60;
    }

    void Keep(const std::string& file) const {
        if (const auto shot = CaptureVideoArea()) lumavo::doubles::WritePpm(*shot, file);
    }

private:
    const XScreen& m_screen;
    uint32_t m_window;
    std::string m_name;
};

void AppendVideoSettings(const std::string& ini, const std::string& lines) {
    std::ofstream out(ini, std::ios::app);
    out << "[VIDEO]\n" << lines;
}

TEST(SandboxVideoTest, EachCallWindowShowsTheFarSidesMovingPictureAndBOwnCornerMirrored) {
    char pattern[] = "/tmp/lumavo-video-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string sandbox = std::string(pattern) + "/sandbox";
    const std::string shots = LUMAVO_BUILD_DIR "/artefacts/e2e/";
    fs::create_directories(shots);
    ::setenv("LUMAVO_UI_DRIVER", "1", 1);
    ::unsetenv("DISPLAY");
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ChildProcess run({"/bin/bash", LUMAVO_SOURCE_DIR "/scripts/run", "--build-dir", LUMAVO_BUILD_DIR, "--sandbox", sandbox,
                      "--no-call"},
                     true);
    ::unsetenv("LUMAVO_UI_DRIVER");
    ::unsetenv("QT_QPA_PLATFORM");

    // The video settings go in as soon as the script has written the clients' settings: the
    // clients read them only when their call windows start the SIP service, after logging in.
    // The script lays out A's folder whole before B's, and B's settings file last.
    std::error_code ec;
    ASSERT_TRUE(lumavo::doubles::WaitInFolder(pattern, 60s, [&] { return fs::is_directory(sandbox, ec); }));
    ASSERT_TRUE(lumavo::doubles::WaitInFolder(sandbox, 60s, [&] { return fs::is_directory(sandbox + "/b", ec); }));
    ASSERT_TRUE(lumavo::doubles::WaitInFolder(sandbox + "/b", 60s,
                                              [&] { return FileHas(sandbox + "/b/VivEderi.ini", "[RELAYMANAGER]"); }));
    AppendVideoSettings(sandbox + "/a/VivEderi.ini", "UsePreview=0\n");
    AppendVideoSettings(sandbox + "/b/VivEderi.ini",
                        "UsePreview=1\nMirrorVideo=1\nCornerPosition=" + std::to_string(kCorner) + "\n");
    ASSERT_NE(run.WaitForPrefix("== running", 60s), "");
    // Each client shows on a Xephyr screen of its own; the number of each is in the sandbox.
    std::string displayA, displayB;
    std::ifstream(sandbox + "/xephyr-A.display") >> displayA;
    std::ifstream(sandbox + "/xephyr-B.display") >> displayB;
    ASSERT_FALSE(displayA.empty());
    ASSERT_FALSE(displayB.empty());

    const auto clients = veltro::test::ClientsReadyToCall(sandbox);
    ASSERT_TRUE(clients);
    const DrivenClient& a = clients->a;
    const DrivenClient& b = clients->b;
    const long pidA = a.Pid(), pidB = b.Pid();

    ASSERT_TRUE(veltro::test::Dial(a, kNumberB));
    ASSERT_TRUE(b.UntilShows("UIVideoFrame", "incoming_text", kNumberA + " 请求与您视频通话"));
    ASSERT_EQ(b.Ask("click UIVideoFrame accept_btn"), "ok");
    ASSERT_TRUE(a.UntilShows("UIVideoFrame", "talking_text", "与 " + kNumberB + " 正在视频通话"));
    ASSERT_TRUE(b.UntilShows("UIVideoFrame", "talking_text", "与 " + kNumberA + " 正在视频通话"));

    XScreen screenA(":" + displayA), screenB(":" + displayB);
    ASSERT_TRUE(screenA.Connected());
    ASSERT_TRUE(screenB.Connected());
    uint32_t windowA = 0, windowB = 0;
    ASSERT_TRUE(a.Until([&] {
        for (const auto& shown : screenA.FindWindowsWithIds("Lumavo")) {
            if (shown.pid == pidA) windowA = shown.id;
        }
        for (const auto& shown : screenB.FindWindowsWithIds("Lumavo")) {
            if (shown.pid == pidB) windowB = shown.id;
        }
        return windowA != 0 && windowB != 0;
    }));
    const ShownCallWindow shownA(screenA, windowA, "A"), shownB(screenB, windowB, "B");

    EXPECT_TRUE(shownA.Advances(FarPicture(), "far side"));
    EXPECT_TRUE(shownB.Advances(FarPicture(), "far side"));
    EXPECT_TRUE(shownB.Advances(OwnCorner(true), "own corner"));
    shownA.Keep(shots + "a-video-area.ppm");
    shownB.Keep(shots + "b-video-area.ppm");

    // A ends: both windows hide; B's next call must not start with this call's last picture. The
    // picture's frame number near the end tells that picture from whatever the screen shows while the
    // window is mapped again.
    const int lastFrame = shownB.NumberAt(FarPicture());
    ASSERT_GE(lastFrame, 0);
    ASSERT_EQ(a.Ask("click UIVideoFrame endtalk_btn"), "ok");
    EXPECT_TRUE(a.UntilWindow("UIVideoFrame", false));
    EXPECT_TRUE(b.UntilWindow("UIVideoFrame", false));
    ASSERT_TRUE(b.UntilWindow("UIMainFrame", true));
    ASSERT_TRUE(veltro::test::Dial(b, kNumberA));
    ASSERT_TRUE(b.UntilWindow("UIVideoFrame", true));
    bool stale = false;
    const auto next = shownB.CaptureVideoAreaUntil(
        [&](const ScreenImage& shot) {
            const int frame = ReadNumber(shot, FarPicture());
            stale = stale || (frame >= lastFrame && frame < lastFrame + 1000);
            return IsBlack(shot);
        },
        5s);
    ASSERT_TRUE(next.has_value()) << "B's video area could not be captured at the start of the next call";
    lumavo::doubles::WritePpm(*next, shots + "b-video-area-next-call.ppm");
    EXPECT_FALSE(stale) << "the last call's picture is still shown";
    EXPECT_TRUE(IsBlack(*next)) << "the next call's video area does not start black";

    ASSERT_EQ(::kill(run.Pid(), SIGINT), 0);
    EXPECT_EQ(run.Wait(30s), 130);
    fs::remove_all(pattern, ec);
}

}  // namespace
