// SIGINT, SIGTERM and SIGHUP end the program's message loop as a quit does; once the watch is
// gone, the signals' earlier actions are back.
#include <gtest/gtest.h>

#include <signal.h>

#include "client/main/StopSignalWatch.h"
#include "platform/ui/UiThread.h"

namespace {

using lumavo::ui::UiThread;

TEST(StopSignalWatchTest, EachStopSignalEndsTheMessageLoopAndTheEarlierActionComesBack) {
    for (const int stop : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction before {};
        ASSERT_EQ(::sigaction(stop, nullptr, &before), 0);
        {
            const veltro::StopSignalWatch watch;
            ASSERT_EQ(::raise(stop), 0);
            EXPECT_EQ(UiThread::Instance().MessageLoop(), 0) << stop;  // returns once the quit came
            UiThread::Instance().ResetQuit();
        }
        struct sigaction after {};
        ASSERT_EQ(::sigaction(stop, nullptr, &after), 0);
        EXPECT_EQ(after.sa_handler, before.sa_handler) << stop;
    }
}

}  // namespace
