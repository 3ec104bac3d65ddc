/*
 * Starts four logging threads that share one LogCore and one file appender, changes the output
 * flags from a fifth thread meanwhile, then joins them all and checks the closed file's lines.
 */
#include "log/LogAppenderFile.h"
#include "log/LogCore.h"
#include "log/Logger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "LogTestSupport.h"

using namespace VYNFramework;

// Lines logged from several threads at once reach the file whole, each exactly once, while another
// thread flips the callback flag.
TEST(LoggerThreads, ConcurrentLinesStayWhole) {
    constexpr int kThreads = 4, kLines = 3000;
    logtest::TempDir tmp;
    logtest::FixedSource source;
    LogAppenderFile file(&source);
    file.set_directory(tmp.path());
    file.set_file_limit(0);
    LogCore core;
    core.set_source(&source);
    core.set_callback([](uintptr_t, int32_t, const char*) {}, 0);
    core.open_appender(file, "mt");

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&core, t] {
            Logger log(core, ("T" + std::to_string(t)).c_str());
            for (int i = 0; i < kLines; ++i) log.info("line %d of %d", i, t);
        });
    }
    // Both flag values include LOG_TO_FILES, so no flip may cost the file a line; just the
    // callback output comes and goes.
    std::thread flipper([&core] {
        for (int i = 0; i < 1000; ++i)
            core.set_flags(i % 2 ? LOG_TO_FILES : LOG_TO_FILES | LOG_TO_CALLBACK);
    });
    for (auto& th : threads) th.join();
    flipper.join();
    // Reading starts after all five threads have ended and the file is closed, so the 12000
    // expected lines (4 * 3000) are final.
    file.close();

    auto lines = logtest::read_lines(file.current_file());
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    // Thread and line numbers make each message distinct, so a set smaller than the list would
    // mean a duplicate.
    std::set<std::string> unique(lines.begin(), lines.end());
    EXPECT_EQ(unique.size(), lines.size());
    for (int t = 0; t < kThreads; ++t) {
        std::string expected = "[IF][12.15 01:13:05.123]-[4312(0)][T" + std::to_string(t) +
                               "]line 7 of " + std::to_string(t);
        EXPECT_TRUE(unique.count(expected)) << expected;
    }
}
