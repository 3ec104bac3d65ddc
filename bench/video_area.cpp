// The call window's video area: the cost of showing one 640x480 I420 picture from the stack --
// the media thread's hand-off (a copy into the mailbox) and the GUI thread's take, conversion to
// 32-bit and scaling into the area with libswscale -- for the 640x480 call window and a
// 1280x720 full screen. Target: under 2 ms a picture at 1280x720 on one core.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/ui/video/VideoPresenter.h"

namespace {

using lumavo::video::I420Picture;
using lumavo::video::VideoPresenter;

// A moving-gradient picture, so that no plane is flat.
I420Picture Gradient(int width, int height) {
    I420Picture picture;
    picture.width = width;
    picture.height = height;
    picture.data.resize(I420Picture::SizeOf(width, height));
    for (size_t i = 0; i < picture.data.size(); ++i) picture.data[i] = static_cast<uint8_t>(i * 7 + i / 640);
    return picture;
}

void BM_ShowPicture640x480(benchmark::State& state) {
    const int areaWidth = static_cast<int>(state.range(0));
    const int areaHeight = static_cast<int>(state.range(1));
    const I420Picture picture = Gradient(640, 480);
    VideoPresenter presenter([] {});
    presenter.Resize(areaWidth, areaHeight);
    for (auto _ : state) {
        presenter.OnFrame(picture.data.data(), picture.width, picture.height);
        benchmark::DoNotOptimize(presenter.Update());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShowPicture640x480)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMicrosecond);

}  // namespace
