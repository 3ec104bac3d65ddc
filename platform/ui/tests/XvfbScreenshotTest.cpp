#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "testing/process/ChildProcess.h"
#include "testing/xvfb/XvfbDisplay.h"

namespace {

// The demo as a real X window: its PNG (kept beside the tests) has the window's size, the skin's
// blue where the skin puts it and dark text pixels in the white Chinese label.
TEST(XvfbScreenshot, DemoWindowIsDrawnAsTheSkinSays) {
    lumavo::doubles::XvfbDisplay display(800, 600);
    ASSERT_TRUE(display.Running());
    const char* base = std::getenv("LUMAVO_TEST_TMP");
    const std::filesystem::path dir(base ? base : "/tmp");
    std::filesystem::create_directories(dir);
    const std::string png = (dir / "ui_demo.png").string();
    std::filesystem::remove(png);

    setenv("DISPLAY", display.Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    lumavo::doubles::ChildProcess demo({UI_DEMO_PATH, "--screenshot", png}, true);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string line = demo.WaitForPrefix("saved");
    EXPECT_EQ(demo.Wait(), 0);
    ASSERT_EQ(line, "saved 360x200");

    QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.size(), QSize(360, 200));
    EXPECT_EQ(image.pixel(10, 10) & 0xFFFFFF, 0x2E8BEFu);    // caption band
    EXPECT_EQ(image.pixel(10, 150) & 0xFFFFFF, 0x2E8BEFu);   // below the label
    EXPECT_EQ(image.pixel(2, 45) & 0xFFFFFF, 0xFFFFFFu);     // the label's background
    int dark = 0;
    for (int y = 40; y < 100; ++y) {
        for (int x = 0; x < 360; ++x) {
            if (qGray(image.pixel(x, y)) < 96) ++dark;
        }
    }
    EXPECT_GT(dark, 100);  // the text "登录 Lumavo" in black
}

}  // namespace
