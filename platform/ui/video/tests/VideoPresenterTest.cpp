// The video area's picture path without Qt: the fitted rectangle, libswscale's conversion into
// the area with black bars, and the presenter's newest-picture rule, clearing, hiding and resizing.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ui/video/PictureScaler.h"
#include "platform/ui/video/VideoPresenter.h"

namespace lumavo::video {
namespace {

// A flat picture of one colour.
I420Picture Flat(int width, int height, uint8_t y, uint8_t u = 128, uint8_t v = 128) {
    I420Picture picture;
    picture.width = width;
    picture.height = height;
    picture.data.assign(I420Picture::SizeOf(width, height), y);
    const size_t luma = static_cast<size_t>(width) * height;
    std::fill(picture.data.begin() + static_cast<long>(luma), picture.data.begin() + static_cast<long>(luma * 5 / 4), u);
    std::fill(picture.data.begin() + static_cast<long>(luma * 5 / 4), picture.data.end(), v);
    return picture;
}

uint32_t PixelAt(const uint8_t* image, int stride, int x, int y) {
    return *reinterpret_cast<const uint32_t*>(image + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4);
}

int Red(uint32_t p) { return static_cast<int>(p >> 16 & 0xFF); }
int Green(uint32_t p) { return static_cast<int>(p >> 8 & 0xFF); }
int Blue(uint32_t p) { return static_cast<int>(p & 0xFF); }

TEST(PictureScalerTest, FitRectKeepsTheShapeCentredWithEvenSizes) {
    struct Case {
        int pw, ph, aw, ah;
        AreaRect want;
    };
    const Case cases[] = {
        {352, 288, 640, 480, {26, 0, 586, 480}},   // CIF-like in the call window: bars left and right
        {640, 480, 1280, 720, {160, 0, 960, 720}},  // 4:3 full screen on 16:9
        {640, 480, 640, 480, {0, 0, 640, 480}},
        {1280, 720, 640, 480, {0, 60, 640, 360}},   // wide picture: bars above and below
        {480, 640, 640, 480, {140, 0, 360, 480}},   // portrait
        {352, 288, 0, 480, {}},
        {0, 288, 640, 480, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FitRect(c.pw, c.ph, c.aw, c.ah), c.want) << c.pw << "x" << c.ph << " in " << c.aw << "x" << c.ah;
    }
}

TEST(PictureScalerTest, PaintsThePictureScaledWithOpaqueBlackBars) {
    PictureScaler scaler;
    const int width = 640, height = 480;
    std::vector<uint8_t> area(static_cast<size_t>(width) * height * 4, 0x55);
    // A wide red picture: bars of 60 rows above and below.
    ASSERT_TRUE(scaler.Paint(Flat(320, 90, 81, 90, 240), area.data(), width, height, width * 4));
    for (int y : {0, 59, 420, 479}) EXPECT_EQ(PixelAt(area.data(), width * 4, 320, y), 0xFF000000u) << y;
    const uint32_t inside = PixelAt(area.data(), width * 4, 320, 240);
    EXPECT_EQ(inside >> 24, 0xFFu);
    EXPECT_GT(Red(inside), 220);
    EXPECT_LT(Green(inside), 40);
    EXPECT_LT(Blue(inside), 40);

    // Another size reuses the same scaler; an empty picture leaves the area black.
    ASSERT_TRUE(scaler.Paint(Flat(640, 480, 126), area.data(), width, height, width * 4));
    EXPECT_NEAR(Green(PixelAt(area.data(), width * 4, 0, 0)), 128, 8);
    EXPECT_FALSE(scaler.Paint(I420Picture{}, area.data(), width, height, width * 4));
    EXPECT_EQ(PixelAt(area.data(), width * 4, 320, 240), 0xFF000000u);
}

class VideoPresenterTest : public testing::Test {
protected:
    void Deliver(uint8_t luma) {
        const I420Picture picture = Flat(64, 48, luma);
        presenter.OnFrame(picture.data.data(), picture.width, picture.height);
    }
    int ShownGrey() const { return Green(PixelAt(presenter.Pixels(), presenter.Stride(), 16, 12)); }

    int wakes = 0;
    VideoPresenter presenter{[this] { ++wakes; }};
};

TEST_F(VideoPresenterTest, ShowsOnlyTheNewestPictureAndWakesOncePerTake) {
    presenter.Resize(32, 24);
    Deliver(60);
    Deliver(200);
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(presenter.Dropped(), 1u);
    ASSERT_TRUE(presenter.Update());
    EXPECT_TRUE(presenter.HasPicture());
    EXPECT_NEAR(ShownGrey(), 220, 12);  // video range 200 -> about 220
    EXPECT_FALSE(presenter.Update());   // nothing new
    Deliver(60);
    EXPECT_EQ(wakes, 2);
}

TEST_F(VideoPresenterTest, ClearedAreaIsBlackAndForgetsAPendingPicture) {
    presenter.Resize(32, 24);
    Deliver(200);
    ASSERT_TRUE(presenter.Update());
    Deliver(120);  // the call ends before the GUI thread took it
    EXPECT_TRUE(presenter.Clear());
    EXPECT_FALSE(presenter.HasPicture());
    EXPECT_EQ(PixelAt(presenter.Pixels(), presenter.Stride(), 16, 12), 0xFF000000u);
    EXPECT_FALSE(presenter.Update());
    EXPECT_FALSE(presenter.Resize(32, 24));
}

TEST_F(VideoPresenterTest, HiddenAreaPaintsWhenShownAndEveryResizeRepaints) {
    EXPECT_TRUE(presenter.Resize(32, 24));  // black before any picture
    presenter.SetVisible(false);
    Deliver(200);
    EXPECT_FALSE(presenter.Update());
    EXPECT_TRUE(presenter.SetVisible(true));
    EXPECT_NEAR(ShownGrey(), 220, 12);
    EXPECT_TRUE(presenter.Resize(128, 48));  // wider: bars left and right
    EXPECT_EQ(presenter.Width(), 128);
    EXPECT_EQ(PixelAt(presenter.Pixels(), presenter.Stride(), 0, 24), 0xFF000000u);
    EXPECT_NEAR(Green(PixelAt(presenter.Pixels(), presenter.Stride(), 64, 24)), 220, 12);
}

}  // namespace
}  // namespace lumavo::video
