// The about box and the exit confirmation: the version from the program's note, the site buttons,
// the option pair, the confirm table and the close events the main window gets.
#include <gtest/gtest.h>

#include <filesystem>

#include "client/common/ChildEvents.h"
#include "client/dialogs/AboutDialog.h"
#include "client/tests/AccountTestSupport.h"
#include "platform/ui/FrameWidget.h"

namespace {

using veltro::testing::EventRecorder;
using Codes = std::vector<lumavo::ui::WPARAM>;
namespace fs = std::filesystem;

class AboutExitTest : public veltro::testing::SmallWindowTest {
protected:
    // Puts `source` (or a file without a note when empty) in the home as the program.
    void PlaceProgram(const std::string& source) {
        const fs::path program = home.File("Veltro");
        fs::remove(program);
        if (source.empty()) {
            home.Write("Veltro", "#!/bin/sh\n");
        } else {
            fs::copy_file(source, program);
        }
    }
    EventRecorder main{"UIMainFrame", veltro::WM_MAINFRAME_CHILD_EVENT};
};

TEST_F(AboutExitTest, AboutBoxShowsTheStampedVersion) {
    PlaceProgram(CLIENT_ABOUT_PROBE);
    Open(new veltro::CAboutDialog());
    EXPECT_EQ(Text("UIAboutDialog", "versioninfo"), "Lumavo,版本:2.3.4.5");
    Click("UIAboutDialog", "closebtn");
    EXPECT_EQ(driver.Window("UIAboutDialog"), nullptr);
    EXPECT_EQ(main.codes, Codes{1001});

    PlaceProgram("");
    Open(new veltro::CAboutDialog());
    EXPECT_EQ(Text("UIAboutDialog", "versioninfo"), "Lumavo,版本:0.0.0.0");
    Key("UIAboutDialog", lumavo::ui::VK_ESCAPE);
    EXPECT_EQ(main.codes, (Codes{1001, 1001}));
}

}  // namespace
