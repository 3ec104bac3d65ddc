/*
 * Checks the logger from line layout down to files on disk. Cases on CoreFixture build their own
 * LogCore with a fixed clock and thread id, so whole lines can be compared as text. LogConfigure
 * cases use the process-wide core instead and must put its settings back. FileAppender cases drive
 * LogAppenderFile directly, where the file limit picks the scheme: 0 gives time-stamped files that
 * change after a number of lines, while 1 or more gives a fixed name that rotates by size.
 */
#include "log/Log.h"
#include "log/LogAppenderFile.h"
#include "log/LogCore.h"
#include "log/LogLevel.h"
#include "log/Logger.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "LogTestSupport.h"

using namespace VYNFramework;
using logtest::FixedSource;
using logtest::RecordingAppender;
using logtest::TempDir;

namespace {

// A core with a fixed clock and thread id whose lines land in a recording appender.
class CoreFixture : public ::testing::Test {
protected:
    // The core is given the addresses of source and sink. Both are declared before it, so they are
    // destroyed after it and outlive its use of them; keep that order.
    explicit CoreFixture(const char* separator = "") : core(separator) {
        core.set_source(&source);
        core.open_appender(sink, nullptr);
    }
    FixedSource source;
    RecordingAppender sink;
    LogCore core;
};

class SeparatedCore : public CoreFixture {
protected:
    SeparatedCore() : CoreFixture(" ") {}
};

// The part of the header that FixedSource makes constant; tests add the level tag before it and
// the logger name after it.
const std::string kStamp = "[12.15 01:13:05.123]-[4312(0)]";

}  // namespace

TEST_F(CoreFixture, LineHasHeaderThenMessage) {
    Logger log(core, "VYNFramework");
    log.trace("Starting %s", "TimerManager");
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_EQ(sink.lines[0],
              "[TR][12.15 01:13:05.123]-[4312(0)][VYNFramework]Starting TimerManager");
}

TEST_F(SeparatedCore, SeparatorStandsBetweenHeaderAndMessage) {
    Logger(core, "nat").info("up %d", 1);
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_EQ(sink.lines[0], "[IF]" + kStamp + "[nat] up 1");
}

TEST_F(CoreFixture, ThresholdSelectsEntryPoints) {
    Logger log(core, "L");
    // Logs once at each entry point and returns the two-letter tags that got through, cut from
    // just after the opening '['.
    auto all = [&] {
        sink.lines.clear();
        log.fatal("m");
        log.error("m");
        log.warn("m");
        log.trace("m");
        log.info("m");
        log.debug("m");
        std::vector<std::string> names;
        for (auto& l : sink.lines) names.push_back(l.substr(1, 2));
        return names;
    };
    // A line passes when its level is not above the threshold: debug needs 9, so 8 drops it. Fatal
    // still passes at 0, and -1 silences everything.
    core.set_threshold(9);
    EXPECT_EQ(all(), (std::vector<std::string>{"FR", "ER", "WA", "TR", "IF", "DT"}));
    core.set_threshold(8);
    EXPECT_EQ(all(), (std::vector<std::string>{"FR", "ER", "WA", "TR", "IF"}));
    core.set_threshold(0);
    EXPECT_EQ(all(), (std::vector<std::string>{"FR"}));
    core.set_threshold(-1);
    EXPECT_TRUE(all().empty());
}

TEST_F(CoreFixture, MessageAndNameAreCut) {
    Logger log(core, std::string(40, 'n').c_str());
    log.info("%s", std::string(2000, 'x').c_str());
    ASSERT_EQ(sink.lines.size(), 1u);
    // A 40-character name is cut to 31 and a 2000-character message to 1023, with no marker for
    // the lost text.
    EXPECT_EQ(sink.lines[0],
              "[IF]" + kStamp + "[" + std::string(31, 'n') + "]" + std::string(1023, 'x'));

    Logger unnamed(core, nullptr);
    unnamed.error("e");
    // A null name is accepted and prints as empty brackets.
    EXPECT_EQ(sink.lines.back(), "[ER]" + kStamp + "[]e");

    unnamed.set_name("WokerThread%d", 12);
    unnamed.warn("w");
    EXPECT_EQ(sink.lines.back(), "[WA]" + kStamp + "[WokerThread12]w");
}

TEST(LogLevel, Names) {
    // Values above the known levels give "**", while -1 and the unassigned 2 give "--".
    EXPECT_STREQ(level_name(99), "**");
    EXPECT_STREQ(level_name(2), "--");
    EXPECT_STREQ(level_name(-1), "--");
    EXPECT_STREQ(level_name(LOG_DEBUG), "DT");
}

TEST_F(CoreFixture, AThrowingAppenderDoesNotStopTheOthers) {
    struct Throwing : RecordingAppender {
        void write(const char*) override { throw std::runtime_error("disk"); }
    } throwing;
    RecordingAppender after;
    // The throwing appender sits between the two recording ones, so after.lines shows that the
    // loop went on past the exception.
    core.open_appender(throwing, nullptr);
    core.open_appender(after, nullptr);
    Logger(core, "x").info("still here");
    EXPECT_EQ(sink.lines.size(), 1u);
    EXPECT_EQ(after.lines.size(), 1u);
}

TEST_F(CoreFixture, FlagsRouteLines) {
    // These are static because the lambda has no captures and so cannot reach locals. Statics also
    // survive a repeated run of the test, hence the clear().
    static std::vector<std::pair<int, std::string>> received;
    static uintptr_t seen_context;
    received.clear();
    core.set_callback(
        [](uintptr_t context, int32_t level, const char* line) {
            seen_context = context;
            received.emplace_back(level, line);
        },
        77);
    core.set_threshold(9);
    Logger log(core, "cb");

    core.set_flags(LOG_TO_CALLBACK);
    log.warn("to callback");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].first, 9);  // the threshold, not the line's level
    EXPECT_EQ(received[0].second, "[WA]" + kStamp + "[cb]to callback");
    EXPECT_EQ(seen_context, 77u);
    EXPECT_TRUE(sink.lines.empty());

    // With neither flag set the line is dropped, though both the callback and the appender are
    // still registered.
    core.set_flags(0);
    log.warn("nowhere");
    EXPECT_EQ(received.size(), 1u);
    EXPECT_TRUE(sink.lines.empty());

    core.set_flags(LOG_TO_FILES | LOG_TO_CALLBACK);
    log.warn("both");
    EXPECT_EQ(received.size(), 2u);
    EXPECT_EQ(sink.lines.size(), 1u);
}

TEST_F(CoreFixture, AnAppenderIsListedOnce) {
    // The fixture has already opened sink; a second entry for it would record the line twice.
    core.open_appender(sink, nullptr);
    Logger(core, "x").info("once");
    EXPECT_EQ(sink.lines.size(), 1u);
}

// Through the library's process-wide configuration; the core's threshold and flags are put back
// at the end, for the tests after these in the process.
class LogConfigure : public ::testing::Test {
protected:
    void SetUp() override { log_set_source(&source); }
    // The settings are restored after log_configure, because configuring overwrites the threshold
    // and flags. The source is detached before the fixture, which owns it, is destroyed.
    void TearDown() override {
        log_shutdown();
        LogConf quiet;
        quiet.flags = 0;
        log_configure(quiet);
        log_core().set_callback(nullptr, 0);
        log_core().set_threshold(m_threshold);
        log_core().set_flags(m_flags);
        log_set_source(nullptr);
    }
    LogConf conf_for(const std::string& dir, uint32_t flags) {
        LogConf conf;
        conf.flags = flags;
        conf.level = 9;
        std::snprintf(conf.dir, sizeof conf.dir, "%s", dir.c_str());
        std::snprintf(conf.name, sizeof conf.name, "VYN");
        return conf;
    }
    FixedSource source;
    TempDir tmp;

private:
    // Read while the fixture is being constructed, before SetUp and the test body, so these are
    // the values from before the test changed anything.
    const int m_threshold = log_core().threshold();
    const uint32_t m_flags = log_core().flags();
};

TEST_F(LogConfigure, CallbackAloneCreatesNoFolder) {
    static std::vector<int> levels;
    levels.clear();
    LogConf conf = conf_for(tmp.file("sdklog/"), LOG_TO_CALLBACK);
    // At threshold 5 the error passes and the info line does not. The callback receives the
    // threshold, so the recorded 5 is this setting.
    conf.level = 5;
    conf.callback = [](uintptr_t, int32_t level, const char*) { levels.push_back(level); };
    log_configure(conf);
    Logger("VYNFramework").error("e");
    Logger("VYNFramework").info("suppressed");
    EXPECT_EQ(levels, std::vector<int>{5});
    EXPECT_FALSE(std::filesystem::exists(tmp.file("sdklog")));
}

TEST_F(LogConfigure, ConfiguringTwiceWritesEachLineOnce) {
    LogConf conf = conf_for(tmp.file("a/b/"), LOG_TO_FILES);
    log_configure(conf);
    log_configure(conf);
    Logger("twice").info("one line");
    std::string file = log_file_appender().current_file();
    // The clock stands still, so both opens want the same time-stamped name and the second moves
    // on to ".1". The line must be in that file alone.
    EXPECT_EQ(file, tmp.file("a/b/VYN.12.15.01-13-05.1.log"));  // the first open's file is kept
    EXPECT_EQ(logtest::read_lines(file),
              std::vector<std::string>{"[IF]" + kStamp + "[twice]one line"});
    EXPECT_TRUE(logtest::read_lines(tmp.file("a/b/VYN.12.15.01-13-05.log")).empty());
}

TEST_F(LogConfigure, EmptyNameGivesDotFiles) {
    LogConf conf = conf_for(tmp.path() + "/", LOG_TO_FILES);
    conf.name[0] = '\0';
    // A nonzero file limit selects the fixed name, which is the configured name plus ".log"; with
    // an empty name just ".log" remains.
    conf.max_files = 2;
    log_configure(conf);
    Logger("n").info("x");
    EXPECT_EQ(logtest::read_lines(tmp.file(".log")).size(), 1u);
}

TEST(LogDirectory, ResolvesAgainstTheWorkingFolder) {
    std::string cwd = current_dir();
    struct Case {
        const char* configured;
        std::string resolved;
    } cases[] = {
        {"./sdklog/", cwd + "/sdklog"}, {"./", "."},           {"", "."}, {"logs", cwd + "/logs"},
        {"a/b/", cwd + "/a/b"},         {"/var/x/", "/var/x"},
    };
    // Relative folders get the working folder in front, absolute ones stay, and a trailing slash
    // is dropped. Both "./" and the empty string become ".".
    for (const Case& c : cases) {
        LogAppenderFile file;
        file.set_directory(c.configured);
        EXPECT_EQ(file.directory(), c.resolved) << c.configured;
    }
}

TEST(LogFileUtil, MakeDirsCreatesEachLevelBeforeASlash) {
    TempDir tmp;
    make_dirs(tmp.file("x/y/z"));
    EXPECT_TRUE(std::filesystem::is_directory(tmp.file("x/y")));
    // The part after the last slash is taken as a file name and not created, so a full file path
    // can be passed to make just its parent folders.
    EXPECT_FALSE(std::filesystem::exists(tmp.file("x/y/z")));
    make_dirs(tmp.file("x/y/z/"));
    EXPECT_TRUE(std::filesystem::is_directory(tmp.file("x/y/z")));
}

TEST(LogFileUtil, BackupIndexAndOrder) {
    // The current file counts as index 0, a numeric suffix is the index, and a suffix that is not
    // a number also gives 0. Names that do not start with the base name give -1.
    EXPECT_EQ(LogAppenderFile::backup_index("VYN.log", "VYN.log"), 0);
    EXPECT_EQ(LogAppenderFile::backup_index("VYN.log", "VYN.log.12"), 12);
    EXPECT_EQ(LogAppenderFile::backup_index("VYN.log", "VYN.log.gz"), 0);
    EXPECT_EQ(LogAppenderFile::backup_index("VYN.log", "other.log.1"), -1);
    EXPECT_EQ(LogAppenderFile::backup_index("VYN.log", "VYN"), -1);

    // Indexes compare as numbers, so 2 comes before 10, which plain text order would reverse.
    // Equal names must compare false, as std::sort requires of its ordering.
    EXPECT_TRUE(LogAppenderFile::compare_log_index("VYN.log.2", "VYN.log.10"));
    EXPECT_TRUE(LogAppenderFile::compare_log_index("VYN.log", "VYN.log.1"));
    EXPECT_TRUE(LogAppenderFile::compare_log_index("VYN.log.3.gz", "VYN.log.4"));
    EXPECT_FALSE(LogAppenderFile::compare_log_index("", "VYN.log.1"));
    EXPECT_FALSE(LogAppenderFile::compare_log_index("VYN.log.1", "VYN.log.1"));

    EXPECT_EQ(split_string("..a..b.", '.'), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(trim_string(" \t x y\t "), "x y");
}

// A file appender in a temporary folder, fixed clock.
class FileAppender : public ::testing::Test {
protected:
    // Members are destroyed in reverse order: the appender goes first, then the folder it writes
    // to, then the clock it points at.
    FileAppender() : file(&source) { file.set_directory(tmp.path()); }
    std::vector<std::string> lines(const std::string& name) {
        return logtest::read_lines(tmp.file(name));
    }
    FixedSource source;
    TempDir tmp;
    LogAppenderFile file;
};

TEST_F(FileAppender, SizeModeShiftsBackupsAndDropsTheOldest) {
    logtest::write_text(tmp.file("VYN.log"), std::string(1100, 'c') + "\n");
    logtest::write_text(tmp.file("VYN.log.1"), "one\n");
    logtest::write_text(tmp.file("VYN.log.2"), "two\n");
    // Three files in total means VYN.log, .1 and .2. The 1101 bytes already exceed 1024, so the
    // first write rotates: "two" is dropped, "one" moves to .2 and the old log to .1.
    file.set_file_limit(3);
    file.set_size_limit(1024);
    file.open("VYN");  // counts the present 1101 bytes toward the limit
    file.write("fresh");
    EXPECT_EQ(lines("VYN.log"), std::vector<std::string>{"fresh"});
    EXPECT_EQ(lines("VYN.log.1"), std::vector<std::string>{std::string(1100, 'c')});
    EXPECT_EQ(lines("VYN.log.2"), std::vector<std::string>{"one"});
    EXPECT_FALSE(std::filesystem::exists(tmp.file("VYN.log.3")));
}

TEST_F(FileAppender, SizeModeAppendsAndRotatesAfterTheLimit) {
    logtest::write_text(tmp.file("VYN.log"), "old\n");
    file.set_file_limit(3);
    // The newline added by write() is not counted: 4 bytes on disk plus 5 make 9, below 10, so
    // "6789" still fits in. That brings the count to 13, and "next" rotates.
    file.set_size_limit(10);
    file.open("VYN");
    file.write("12345");  // 3 + 1 + 5 counted: under the limit
    file.write("6789");   // the test comes before the write: this still goes here
    file.write("next");   // limit reached: rotation first
    EXPECT_EQ(lines("VYN.log.1"), (std::vector<std::string>{"old", "12345", "6789"}));
    EXPECT_EQ(lines("VYN.log"), std::vector<std::string>{"next"});
}

TEST_F(FileAppender, SingleFileIsEmptiedAtTheLimit) {
    file.set_file_limit(1);
    file.set_size_limit(1024);
    file.open("VYN");
    std::string line(100, 'a');
    // After ten lines the count is 1000, so the eleventh is still appended. The next write finds
    // 1100, and with a limit of one file there is no backup: the contents are discarded.
    for (int i = 0; i < 11; ++i) file.write(line.c_str());  // 1100 counted bytes
    file.write("after");
    EXPECT_EQ(lines("VYN.log"), std::vector<std::string>{"after"});
    EXPECT_FALSE(std::filesystem::exists(tmp.file("VYN.log.1")));
}

TEST_F(FileAppender, LineCountRotationInTheSameSecondKeepsTheFullFile) {
    file.set_file_limit(0);
    file.open("VYN");
    EXPECT_EQ(file.current_file(), tmp.file("VYN.12.15.01-13-05.log"));
    // The line that reaches kLineLimit is the first in the new file, so the old one ends at
    // kLineLimit - 1. The frozen clock gives both files the same time, and the ".1" keeps the
    // second from overwriting the first.
    for (int i = 1; i <= LogAppenderFile::kLineLimit; ++i) file.write(std::to_string(i).c_str());
    EXPECT_EQ(file.current_file(), tmp.file("VYN.12.15.01-13-05.1.log"));
    auto first = lines("VYN.12.15.01-13-05.log");
    ASSERT_EQ(first.size(), static_cast<size_t>(LogAppenderFile::kLineLimit - 1));
    EXPECT_EQ(first.front(), "1");
    EXPECT_EQ(first.back(), std::to_string(LogAppenderFile::kLineLimit - 1));
    EXPECT_EQ(lines("VYN.12.15.01-13-05.1.log"),
              std::vector<std::string>{std::to_string(LogAppenderFile::kLineLimit)});
}

TEST_F(FileAppender, LineCountFilesTakeTheirOpeningTime) {
    file.set_file_limit(0);
    // The stamp is changed before open(), which takes the name from it: month and day, then the
    // time, padded to two digits and without the year. A null name becomes "log".
    source.stamp = {2026, 1, 2, 3, 4, 5, 0};
    file.open(nullptr);
    file.write("x");
    EXPECT_EQ(lines("log.01.02.03-04-05.log"), std::vector<std::string>{"x"});
}

TEST_F(FileAppender, UnopenableFolderDropsLines) {
    // Neither open() nor write() creates the folder, so it must still be absent at the end.
    file.set_directory(tmp.file("missing"));
    file.set_file_limit(2);
    file.open("VYN");
    file.write("lost");  // no crash, no file
    EXPECT_FALSE(std::filesystem::exists(tmp.file("missing")));
}
