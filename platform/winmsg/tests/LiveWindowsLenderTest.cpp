// Handles made before the lender is loaded: the program keeps them in its own table only until its
// next use finds the lender, then both binaries share one table.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/winmsg/LiveWindows.h"
#include "platform/winmsg/MessageWindow.h"

namespace {

namespace live = lumavo::winmsg::LiveWindows;
using lumavo::winmsg::IWindow;
using lumavo::winmsg::MessageWindow;

TEST(LiveWindows, HandlesMadeBeforeTheLenderLoadsJoinItsTable) {
    ASSERT_EQ(dlsym(RTLD_DEFAULT, live::kLiveWindowsLender), nullptr) << "only this case loads a lender";
    MessageWindow* early = MessageWindow::Create();
    const auto earlyValue = reinterpret_cast<uintptr_t>(early);

    // Kept for the rest of the process: the program's table now points into it.
    void* lender = dlopen(LIVE_WINDOWS_LENDER_PATH, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    ASSERT_NE(lender, nullptr) << dlerror();
    auto holds = reinterpret_cast<bool (*)(uintptr_t)>(dlsym(lender, "LenderHolds"));
    auto makes = reinterpret_cast<uintptr_t (*)()>(dlsym(lender, "LenderMakes"));
    ASSERT_TRUE(holds && makes);

    ASSERT_TRUE(live::Hold(earlyValue));
    early->Release();
    EXPECT_TRUE(holds(earlyValue)) << "the program's handle moved into the lent table";
    const uintptr_t late = makes();
    ASSERT_TRUE(live::Hold(late)) << "a handle the lender made is live here";
    reinterpret_cast<IWindow*>(late)->Release();
    reinterpret_cast<IWindow*>(late)->Release();
    EXPECT_FALSE(holds(late));

    early->Release();
    EXPECT_FALSE(holds(earlyValue)) << "the last release takes the handle out of the one table";
    EXPECT_FALSE(live::Hold(earlyValue));
}

}  // namespace
