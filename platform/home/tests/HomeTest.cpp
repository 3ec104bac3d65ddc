/*
 * Checks both sources of the program folder by changing LUMAVO_HOME within the test process
 * itself.
 */
#include "platform/home/Home.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace lumavo::platform {
namespace {

class ProgramFolderTest : public ::testing::Test {
protected:
    // The environment belongs to the whole process, so a setting left behind would reach the next
    // test.
    void TearDown() override { ::unsetenv("LUMAVO_HOME"); }
};

TEST_F(ProgramFolderTest, IsTheExecutablesFolderWithoutTheSetting) {
    ::unsetenv("LUMAVO_HOME");
    // Serves as the reference for the empty setting below, which must count as unset.
    const std::string folder = ProgramFolder();
    EXPECT_EQ(folder, std::filesystem::read_symlink("/proc/self/exe").parent_path().string());
    ::setenv("LUMAVO_HOME", "", 1);
    EXPECT_EQ(ProgramFolder(), folder);
}

TEST_F(ProgramFolderTest, IsTheSettingWithoutTrailingSlash) {
    ::setenv("LUMAVO_HOME", "/tmp/lumavo-home//", 1);
    EXPECT_EQ(ProgramFolder(), "/tmp/lumavo-home");
}

}  // namespace
}  // namespace lumavo::platform
