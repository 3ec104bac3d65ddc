// A media thread delivers pictures through the stack's sink registry while the GUI thread takes
// them, resizes, hides, clears and finally unregisters and destroys the presenter, round after
// round: no race, and no picture reaches a destroyed presenter (TSan and ASan watch).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/sipstack/VideoSink.h"
#include "platform/sipstack/re/media/VideoSinks.h"
#include "platform/ui/video/VideoPresenter.h"
#include "platform/winmsg/MessageWindow.h"

namespace lumavo::video {
namespace {

using namespace std::chrono_literals;

constexpr int kHandle = 4711;
constexpr uint32_t kPictureArrived = 0x8001;

TEST(VideoPresenterThreadsTest, PicturesFromAMediaThreadWhileTheAreaResizesHidesAndGoes) {
    // The GUI thread's queue: the presenter's wake-up posts to it, as the area posts to Qt.
    winmsg::MessageWindow* gui = winmsg::MessageWindow::Create();
    std::atomic<bool> stop{false};
    std::atomic<int> delivered{0};
    std::thread media([&] {
        sipstack::media::VideoFrame frame = sipstack::media::VideoFrame::Blank(176, 144);
        for (uint8_t n = 0; !stop.load(); ++n) {
            frame.data[0] = n;
            sipstack::media::DeliverVideoFrame(kHandle, frame);
            delivered.fetch_add(1);
        }
    });

    int shown = 0;
    for (int round = 0; round < 12; ++round) {
        auto presenter = std::make_unique<VideoPresenter>([gui] { gui->Post(kPictureArrived, 0, 0, nullptr); });
        presenter->Resize(320, 240);
        ASSERT_EQ(sipstack::SetVideoSink(kHandle, presenter.get()), 0);
        for (int step = 0; step < 16; ++step) {
            winmsg::WindowMessage message;
            ASSERT_TRUE(gui->Get(message, 10s)) << "no picture arrived";
            if (presenter->Update()) ++shown;
            switch (step % 4) {
                case 0: presenter->Resize(160 + step * 8, 120 + round * 4); break;
                case 1: presenter->SetVisible(false); break;
                case 2: presenter->SetVisible(true); break;
                default: presenter->Clear(); break;
            }
        }
        // The window goes: unregistered first (waits for a running delivery), then destroyed while
        // the media thread keeps delivering to the handle.
        ASSERT_EQ(sipstack::SetVideoSink(kHandle, nullptr), 0);
        presenter.reset();
    }
    stop.store(true);
    media.join();
    gui->Destroy();
    gui->Release();
    EXPECT_GT(shown, 0);
    EXPECT_GT(delivered.load(), 0);
}

}  // namespace
}  // namespace lumavo::video
