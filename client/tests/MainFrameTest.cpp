// The main window's frame: built from main.xml, 800 x 572, reachable through g_pMainFrame while
// it lives and published to the user's other processes.
#include <gtest/gtest.h>

#include <QWidget>

#include "client/frame/MainFrameWnd.h"
#include "client/tests/ClientTestSupport.h"
#include "platform/ui/ClassPublisher.h"

namespace {

using veltro::CMainFrameWnd;

class MainFrameTest : public veltro::testing::ClientWindowTest {};

TEST_F(MainFrameTest, CreatesFromItsSkinAndClearsThePointerWhenClosed) {
    EXPECT_EQ(g_pMainFrame, nullptr);
    auto* frame = new CMainFrameWnd();
    EXPECT_EQ(g_pMainFrame, frame);
    ASSERT_TRUE(frame->CreateAndShow());
    EXPECT_TRUE(frame->SkinBuilt());
    EXPECT_EQ(frame->Widget()->width(), 800);
    EXPECT_EQ(frame->Widget()->height(), 572);
    EXPECT_EQ(lumavo::ui::FindWindowInProcess("UIMainFrame"), frame->GetHWND());
    EXPECT_NE(driver.Control("UIMainFrame", "closebtn"), nullptr);
    frame->Close();
    veltro::testing::PumpMessages();
    EXPECT_EQ(g_pMainFrame, nullptr);
    EXPECT_EQ(lumavo::ui::FindWindowInProcess("UIMainFrame"), nullptr);
}

}  // namespace
