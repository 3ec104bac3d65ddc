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

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "client/tests/SandboxClients.h"
#include "client/tests/ShownCallVideo.h"
#include "platform/sipstack/re/media/PreviewCorner.h"
#include "testing/process/ChildProcess.h"
#include "testing/xvfb/RootCapture.h"

namespace {

using lumavo::doubles::ChildProcess;
using lumavo::doubles::ScreenImage;
using lumavo::doubles::ScreenRect;
using lumavo::doubles::XScreen;
using veltro::test::DrivenClient;
using veltro::test::FarPicture;
using veltro::test::kNumberA;
using veltro::test::kNumberB;
using veltro::test::kPictureHeight;
using veltro::test::kPictureWidth;
using veltro::test::Luma;
using veltro::test::ReadNumber;
using veltro::test::ShownCallWindow;
using veltro::test::ShownPattern;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kCorner = 2;  // bottom left

// True when no pixel of a 16-pixel grid over the capture is lighter than near-black.
bool IsBlack(const ScreenImage& shot) {
    for (int y = 0; y < shot.height; y += 16)
        for (int x = 0; x < shot.width; x += 16)
            if (Luma(shot.Pixel(x, y)) > 24) return false;
    return true;
}

// Where the own corner lies in a capture of the video area.
ShownPattern OwnCorner(bool mirrored) {
    const ShownPattern far = FarPicture();
    const sipstack::media::PictureRect corner =
        sipstack::media::PreviewRect(kPictureWidth, kPictureHeight, kPictureWidth, kPictureHeight, kCorner);
    return {far.x + corner.x * far.scale, far.y + corner.y * far.scale,
            far.scale * corner.width / kPictureWidth, mirrored};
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

    ASSERT_TRUE(veltro::test::AddVideoSettings(
        sandbox, "UsePreview=0\n", "UsePreview=1\nMirrorVideo=1\nCornerPosition=" + std::to_string(kCorner) + "\n"));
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
        windowA = veltro::test::LumavoWindowOf(screenA, pidA);
        windowB = veltro::test::LumavoWindowOf(screenB, pidB);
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
    std::error_code ec;
    fs::remove_all(pattern, ec);
}

}  // namespace
