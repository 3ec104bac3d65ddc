/*
 * Tests that the static Log calls reach the one manager of the process. The manager is given the
 * test's surroundings, written to through the level calls and both forms of Trace, and judged by
 * the lines of its log file.
 */
#include <gtest/gtest.h>

#include "dovlog/Log.h"
#include "dovlog/tests/ManagerSupport.h"

namespace dovlog {
namespace {

// The only test of this program that uses the process's manager.
class DovLogApi : public test::ManagerTest {};

TEST_F(DovLogApi, ExportedCallsReachTheProcessManager) {
    std::filesystem::create_directories(m_dir / "logs");
    SetKey("LogPath", m_dir / "logs");
    // Comes before the first Log call, so that the process's manager starts with the test's
    // surroundings.
    CLogManager::SetProcessEnvironment(Env());

    EXPECT_EQ(Log::GetLogLevel(), -1);
    Log::Initialize("api");
    Log::Open(nullptr);
    // No seed names this module, so it enters the table at 9 and lets level 6 through as well.
    EXPECT_EQ(Log::GetLogLevel(), 9);
    Log::WFatal("%s=%d", "f", 0);
    Log::WError("%s=%d", "e", 1);
    Log::WWarn("%s=%d", "w", 2);
    Log::WTrace("%s=%d", "t", 3);
    Log::WInfo("%s=%d", "i", 4);
    Log::WDebug("%s=%d", "d", 5);
    Log::Trace(6, "%s=%d", "u", 6);
    Log::Trace("text");
    Log::SetLogLevel(2);
    EXPECT_EQ(Log::GetLogLevel(), 2);
    // Trace is level 3, above the limit of 2, so the expected lines do not include it.
    Log::WTrace("dropped");

    std::vector<std::string> lines = test::ReadLines(m_dir / "logs/api.log");
    std::vector<std::string> expected;
    for (const char* line :
         {"[FR]f=0", "[ER]e=1", "[WA]w=2", "[TR]t=3", "[IT]i=4", "[DT]d=5", "[UNO:6]u=6"}) {
        std::string text = line;
        // The stamp stands between tag and text: "[FR]f=0" is cut after 4 characters.
        size_t tag = text.find(']') + 1;
        expected.push_back(text.substr(0, tag) + test::kStamp + text.substr(tag));
    }
    expected.push_back(std::string(test::kStamp) + "text");
    EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace dovlog
