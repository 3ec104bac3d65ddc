#include "platform/home/Home.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

namespace {

TEST(Home, LumavoHomeWinsAndLosesItsTrailingSlashes) {
    ::setenv("LUMAVO_HOME", "/tmp/lumavo-home//", 1);
    EXPECT_EQ(lumavo::lumavo_home(), "/tmp/lumavo-home");
    ::setenv("LUMAVO_HOME", "/", 1);
    EXPECT_EQ(lumavo::lumavo_home(), "/");
    ::unsetenv("LUMAVO_HOME");
}

TEST(Home, UnsetOrEmptyMeansTheExecutablesFolder) {
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    std::string path(exe, static_cast<size_t>(n));
    const std::string folder = path.substr(0, path.rfind('/'));
    ::setenv("LUMAVO_HOME", "", 1);
    EXPECT_EQ(lumavo::lumavo_home(), folder);
    ::unsetenv("LUMAVO_HOME");
    EXPECT_EQ(lumavo::lumavo_home(), folder);
}

}  // namespace
