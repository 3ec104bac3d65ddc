/*
 * Opens the log in an emptied folder, writes with a hook set and checks the same line in the
 * callback and in the file.
 */
#include "platform/log/Log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Lines {
    std::mutex lock;
    std::vector<std::string> lines;
};

void Collect(uintptr_t context, int32_t, const char* line) {
    auto* lines = reinterpret_cast<Lines*>(context);
    std::lock_guard<std::mutex> guard(lines->lock);
    lines->lines.emplace_back(line);
}

std::string TempFolder() {
    const char* base = std::getenv("LUMAVO_TEST_TMP");
    std::string dir = std::string(base ? base : "/tmp") + "/platform_log";
    // Lines of an earlier run would otherwise satisfy the file check.
    std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
    return dir;
}

TEST(PlatformLog, WritesOneLineWithFileFunctionAndLineToHookAndFile) {
    std::string dir = TempFolder();
    // The folder takes effect only if nothing in this process opened the log before. The second
    // call passes another folder and still gets the same logger.
    ILogger* logger = OpenLogger("", dir.c_str(), 31, 6, 0x200000, 10);
    ASSERT_NE(logger, nullptr);
    EXPECT_EQ(logger, OpenLogger("", nullptr, 31, 6, 0x200000, 10));

    Lines lines;
    lumavo::log::SetLineHook(&Collect, reinterpret_cast<uintptr_t>(&lines));
    logger->Write(1, 0, ".\\Tools\\HttpClient", "HttpClient::doPost", 42, "[doPost] no:%d", 7);
    // Level 9 is above the threshold 6, so the hook sees one line, not two.
    logger->Write(9, 0, "f", "g", 1, "too verbose");
    // Unhooked here because the callback's context points to the local lines.
    lumavo::log::SetLineHook(nullptr, 0);

    ASSERT_EQ(lines.lines.size(), 1u);
    EXPECT_NE(lines.lines[0].find("[.\\Tools\\HttpClient][HttpClient::doPost:42] [doPost] no:7"),
              std::string::npos)
        << lines.lines[0];

    std::ifstream file(dir + "/talvobiz.log");
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find("[doPost] no:7\n"), std::string::npos) << text.str();
}

}  // namespace
