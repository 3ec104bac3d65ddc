/*
 * Reads frame numbers off the screen to show that a call's video is moving. A capture of the
 * window's video area goes to ReadNumber, which samples the light and dark blocks in the top row
 * of the picture. NumberAt repeats this until a number can be read, and Advances compares two such
 * numbers taken at least a second apart. FarPicture supplies the position and scale these reads
 * need.
 */
#include "client/tests/ShownCallVideo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "client/call/CallWindowLayout.h"
#include "platform/sipstack/re/media/PatternCamera.h"
#include "platform/ui/video/PictureScaler.h"

namespace veltro::test {

using lumavo::doubles::ScreenImage;
using namespace std::chrono_literals;

// The weights add up to 1, so the result stays within 0 to 255; pure red gives 76. The shift binds
// tighter than the mask, so each channel is moved down first.
int Luma(uint32_t rgb) {
    return static_cast<int>(0.299 * (rgb >> 16 & 0xFF) + 0.587 * (rgb >> 8 & 0xFF) + 0.114 * (rgb & 0xFF));
}

int ReadNumber(const ScreenImage& shot, const ShownPattern& at) {
    using sipstack::media::kPatternBlock;
    const int bits = std::min(sipstack::media::kPatternBits, kPictureWidth / kPatternBlock);
    // Samples a square around the middle of the block, about a third of its shown width, to stay
    // clear of edges blurred by scaling. At least 1, so very small pictures still average 3x3
    // pixels.
    const int radius = std::max(1, static_cast<int>(kPatternBlock * at.scale / 6));
    int number = 0;
    for (int b = 0; b < bits; ++b) {
        const double centre = b * kPatternBlock + kPatternBlock / 2.0;
        // In a mirrored picture the first block lies at the right edge: a centre 8 pixels in is
        // found at 352 - 8 = 344.
        const double px = at.mirrored ? kPictureWidth - centre : centre;
        const int cx = static_cast<int>(std::lround(at.x + px * at.scale));
        const int cy = static_cast<int>(std::lround(at.y + kPatternBlock / 2.0 * at.scale));
        int sum = 0, count = 0;
        for (int y = cy - radius; y <= cy + radius; ++y)
            for (int x = cx - radius; x <= cx + radius; ++x) {
                // One sample outside the capture spoils the whole number, because a missing bit
                // would give a wrong value.
                if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) return -1;
                sum += Luma(shot.Pixel(x, y));
                ++count;
            }
        const int mean = sum / count;
        if (mean > 80 && mean < 170) return -1;
        // The first block is the highest bit: light, dark, light reads as binary 101, which is 5.
        number = number << 1 | (mean >= 170 ? 1 : 0);
    }
    return number;
}

ShownPattern FarPicture() {
    const lumavo::video::AreaRect fit =
        lumavo::video::FitRect(kPictureWidth, kPictureHeight, veltro::kVideoAreaWidth, veltro::kVideoAreaHeight);
    // One scale serves both directions and is taken from the width, so it relies on the fitted
    // area keeping the picture's ratio.
    return {static_cast<double>(fit.x), static_cast<double>(fit.y), static_cast<double>(fit.width) / kPictureWidth, false};
}

uint32_t LumavoWindowOf(const lumavo::doubles::XScreen& screen, long pid) {
    for (const auto& shown : screen.FindWindowsWithIds("Lumavo")) {
        if (shown.pid == pid) return shown.id;
    }
    return 0;
}

std::optional<ScreenImage> ShownCallWindow::CaptureVideoArea() const {
    // The position is asked anew for each capture, so a window that has moved is still found.
    const auto place = m_screen.Geometry(m_window);
    if (!place) return std::nullopt;
    return m_screen.Capture({place->x, place->y + veltro::kVideoAreaTop, veltro::kVideoAreaWidth,
                             veltro::kVideoAreaHeight});
}

std::optional<ScreenImage> ShownCallWindow::CaptureVideoAreaUntil(const std::function<bool(const ScreenImage&)>& done,
                                                                  std::chrono::seconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::optional<ScreenImage> last;
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto shot = CaptureVideoArea()) {
            // Kept even when the condition does not hold. After a timeout the caller gets a
            // picture that failed it and has to check again.
            last = std::move(shot);
            if (done(*last)) break;
        }
        std::this_thread::sleep_for(50ms);
    }
    return last;
}

int ShownCallWindow::NumberAt(const ShownPattern& at, std::chrono::seconds timeout) const {
    int number = -1;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (const auto shot = CaptureVideoArea(); shot && (number = ReadNumber(*shot, at)) >= 0) return number;
        std::this_thread::sleep_for(50ms);
    }
    return number;
}

bool ShownCallWindow::Advances(const ShownPattern& at, const std::string& what) const {
    const int first = NumberAt(at);
    const auto start = std::chrono::steady_clock::now();
    if (first < 0) {
        ADD_FAILURE() << m_name << ": no " << what << " number on the screen";
        return false;
    }
    int later = -1;
    // Reads on until a second has passed since the first number. A failed read ends the loop with
    // -1, and the negative difference then fails the lower bound.
    while (std::chrono::steady_clock::now() - start < 1s || later < 0) {
        later = NumberAt(at);
        if (later < 0) break;
    }
    // At 15 pictures a second, 100 followed by 115 gives 15. The bounds leave room for dropped
    // pictures below and for slow reads above, since 60 is four seconds' worth.
    const int advanced = later - first;
    EXPECT_GE(advanced, 5) << m_name << " " << what << ": " << first << " then " << later;
    EXPECT_LE(advanced, 60) << m_name << " " << what << ": " << first << " then " << later;
    return advanced >= 5 && advanced <= 60;
}

void ShownCallWindow::Keep(const std::string& file) const {
    if (const auto shot = CaptureVideoArea()) lumavo::doubles::WritePpm(*shot, file);
}

}  // namespace veltro::test
