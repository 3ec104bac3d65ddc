// What a sandbox client's call window shows of the far side's video: the pattern camera's picture
// found in a root capture of the client's screen, and the frame number its top row carries.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "testing/xvfb/RootCapture.h"

namespace veltro::test {

// The size the business library asks of the camera.
inline constexpr int kPictureWidth = 352;
inline constexpr int kPictureHeight = 288;

// A pattern picture of kPictureWidth x kPictureHeight as it lies on a capture.
struct ShownPattern {
    double x = 0, y = 0;  // its top-left corner in the capture
    double scale = 1;     // capture pixels per picture pixel
    bool mirrored = false;
};

int Luma(uint32_t rgb);
// The number the pattern's top row carries, or -1 when a block is neither clearly light nor dark.
int ReadNumber(const lumavo::doubles::ScreenImage& shot, const ShownPattern& at);
// Where the far side's picture lies in a capture of the video area.
ShownPattern FarPicture();

// The top-level window titled "Lumavo" of process `pid` on `screen`; 0 when there is none.
uint32_t LumavoWindowOf(const lumavo::doubles::XScreen& screen, long pid);

// One client's call window on the screen.
class ShownCallWindow {
public:
    ShownCallWindow(const lumavo::doubles::XScreen& screen, uint32_t window, std::string name)
        : m_screen(screen), m_window(window), m_name(std::move(name)) {}

    std::optional<lumavo::doubles::ScreenImage> CaptureVideoArea() const;
    // Captures of the video area every 50 ms until `done` holds for one or `timeout` passes; the last
    // capture made, none when every capture failed.
    std::optional<lumavo::doubles::ScreenImage> CaptureVideoAreaUntil(
        const std::function<bool(const lumavo::doubles::ScreenImage&)>& done, std::chrono::seconds timeout) const;
    // The number read at `at` once it reads, within `timeout`; -1 when it never did.
    int NumberAt(const ShownPattern& at, std::chrono::seconds timeout = std::chrono::seconds(20)) const;
    // True when the number at `at`, read once and again once a second has passed, advanced by
    // about a second of pictures (15 a second, less what coding and the screen drop).
    bool Advances(const ShownPattern& at, const std::string& what) const;
    void Keep(const std::string& file) const;

private:
    const lumavo::doubles::XScreen& m_screen;
    uint32_t m_window;
    std::string m_name;
};

}  // namespace veltro::test
