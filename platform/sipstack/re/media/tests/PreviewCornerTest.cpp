// The preview corner: where the preview goes for each corner number and picture shape, the
// box-filter scaler (exact at 1:1, mirrored, refusing rectangles outside the picture), and the
// drawing into a remote picture leaving everything outside the corner as it was.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/sipstack/re/media/I420Scale.h"
#include "platform/sipstack/re/media/PatternCamera.h"
#include "platform/sipstack/re/media/PreviewCorner.h"

namespace sipstack::media {

bool operator==(const PictureRect& a, const PictureRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

namespace {

VideoFrame Filled(int width, int height, uint8_t y, uint8_t u, uint8_t v) {
    VideoFrame frame = VideoFrame::Blank(width, height);
    std::fill(frame.Y(), frame.Y() + frame.LumaSize(), y);
    std::fill(frame.U(), frame.U() + frame.ChromaSize(), u);
    std::fill(frame.V(), frame.V() + frame.ChromaSize(), v);
    return frame;
}

// Dark on the left half, light on the right; chroma 90/170 throughout.
VideoFrame HalfLight(int width, int height) {
    VideoFrame frame = Filled(width, height, 40, 90, 170);
    for (int y = 0; y < height; ++y) std::fill_n(frame.Y() + y * width + width / 2, width / 2, 200);
    return frame;
}

TEST(PreviewCorner, RectanglePerCornerAndShape) {
    struct Case {
        int remoteWidth, remoteHeight, previewWidth, previewHeight, corner;
        PictureRect want;
    };
    const Case cases[] = {
        {640, 480, 640, 480, 0, {14, 14, 160, 120}},    // top left, margin 480 / 32 made even
        {640, 480, 640, 480, 1, {466, 14, 160, 120}},   // top right
        {640, 480, 640, 480, 2, {14, 346, 160, 120}},   // bottom left
        {640, 480, 640, 480, 3, {466, 346, 160, 120}},  // bottom right
        {640, 480, 640, 480, 4, {466, 14, 160, 120}},   // unknown numbers: top right
        {640, 480, 640, 480, -1, {466, 14, 160, 120}},
        {176, 144, 1280, 720, 3, {128, 116, 44, 24}},   // wide preview larger than the remote
        {352, 288, 240, 320, 2, {8, 208, 54, 72}},      // tall preview: bound by the height
        {18, 14, 22, 10, 1, {14, 0, 4, 2}},             // odd quarters round down to even sizes
        {2, 2, 640, 480, 0, {0, 0, 2, 2}},              // smallest picture
        {0, 480, 640, 480, 0, {0, 0, 0, 0}},            // nothing to draw into
    };
    for (const Case& c : cases)
        EXPECT_EQ(PreviewRect(c.remoteWidth, c.remoteHeight, c.previewWidth, c.previewHeight, c.corner), c.want)
            << c.remoteWidth << "x" << c.remoteHeight << " corner " << c.corner;
}

TEST(I420Scale, OneToOneIsExactAndMirrorReversesRows) {
    const VideoFrame pattern = PatternFrame(64, 48, 9);
    VideoFrame copy = VideoFrame::Blank(64, 48), mirrored = VideoFrame::Blank(64, 48);
    ASSERT_TRUE(ScaleI420Into(pattern, &copy, {0, 0, 64, 48}, false));
    EXPECT_EQ(copy.data, pattern.data);
    ASSERT_TRUE(ScaleI420Into(pattern, &mirrored, {0, 0, 64, 48}, true));
    for (int y = 0; y < 48; ++y)
        EXPECT_TRUE(std::equal(pattern.Y() + y * 64, pattern.Y() + (y + 1) * 64,
                               std::make_reverse_iterator(mirrored.Y() + (y + 1) * 64)));
    for (int y = 0; y < 24; ++y)
        EXPECT_TRUE(std::equal(pattern.V() + y * 32, pattern.V() + (y + 1) * 32,
                               std::make_reverse_iterator(mirrored.V() + (y + 1) * 32)));
}

TEST(I420Scale, RefusesRectanglesOutsideOrOddAndBadPictures) {
    const VideoFrame from = Filled(20, 10, 200, 90, 170);
    const VideoFrame untouched = Filled(18, 14, 16, 128, 128);
    const PictureRect bad[] = {{-2, 0, 4, 2}, {0, 0, 0, 2}, {16, 0, 4, 2}, {0, 14, 4, 2},
                               {1, 0, 4, 2},  {0, 0, 3, 2}, {0, 0, 4, 16}};
    for (const PictureRect& rect : bad) {
        VideoFrame into = untouched;
        EXPECT_FALSE(ScaleI420Into(from, &into, rect, false)) << rect.x << "," << rect.y << " " << rect.width;
        EXPECT_EQ(into.data, untouched.data);
    }
    VideoFrame into = untouched, shortData = from;
    shortData.data.pop_back();
    EXPECT_FALSE(ScaleI420Into(shortData, &into, {0, 0, 4, 2}, false));
    EXPECT_FALSE(ScaleI420Into(VideoFrame{}, &into, {0, 0, 4, 2}, false));
    EXPECT_EQ(into.data, untouched.data);
    // Uneven ratios average to the same level on a flat picture, to the last row and column.
    ASSERT_TRUE(ScaleI420Into(from, &into, {14, 12, 4, 2}, false));
    EXPECT_EQ(into.Y()[13 * 18 + 17], 200);
    EXPECT_EQ(into.U()[6 * 9 + 8], 90);
    EXPECT_EQ(into.V()[6 * 9 + 7], 170);
    EXPECT_EQ(into.Y()[13 * 18 + 13], 16);
}

TEST(PreviewCorner, DrawsTheNewestPreviewInItsCornerOnly) {
    for (int corner = 0; corner < 4; ++corner) {
        for (bool mirror : {false, true}) {
            PreviewCorner inset(corner, mirror);
            const VideoFrame remote = Filled(320, 240, 16, 128, 128);
            VideoFrame drawn = remote;
            inset.DrawInto(&drawn);
            EXPECT_EQ(drawn.data, remote.data) << "nothing before the first preview";
            inset.Keep(Filled(640, 480, 0, 0, 0));
            inset.Keep(HalfLight(640, 480));
            inset.DrawInto(&drawn);
            const PictureRect r = PreviewRect(320, 240, 640, 480, corner);
            ASSERT_EQ(r.width * r.height, 80 * 60);
            int changedOutside = 0, wrongInside = 0;
            for (int y = 0; y < 240; ++y) {
                for (int x = 0; x < 320; ++x) {
                    const uint8_t luma = drawn.Y()[y * 320 + x];
                    const uint8_t u = drawn.U()[(y / 2) * 160 + x / 2], v = drawn.V()[(y / 2) * 160 + x / 2];
                    if (x < r.x || x >= r.x + r.width || y < r.y || y >= r.y + r.height) {
                        changedOutside += luma != 16 || u != 128 || v != 128;
                        continue;
                    }
                    const bool leftHalf = x - r.x < r.width / 2;
                    wrongInside += luma != (leftHalf != mirror ? 40 : 200) || u != 90 || v != 170;
                }
            }
            EXPECT_EQ(changedOutside, 0) << "corner " << corner;
            EXPECT_EQ(wrongInside, 0) << "corner " << corner << " mirror " << mirror;
        }
    }
}

}  // namespace
}  // namespace sipstack::media
