// The library's logging: nothing at level 0, the folder and dated files, line shapes of both
// loggers, the pj layer's sink and file rotation, with a fixed clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FixedLogSource.h"
#include "nat/p2p/stun/pellam_log.h"
#include "pj/os.h"

namespace fs = std::filesystem;

namespace {

// Runs the test in a fresh folder of its own as the current folder.
class PellamLog : public ::testing::Test {
protected:
    // Each test gets a folder named after itself, so tests do not see each other's files. The
    // folder has to become the current one because the tests hand the logger the relative name
    // "pellam_log".
    void SetUp() override {
        const char* tmp = std::getenv("LUMAVO_TEST_TMP");
        dir_ = fs::path(tmp ? tmp : "/tmp") /
               ("pellam_log_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // An earlier run may have left files here, and the tests compare the complete list of
        // files.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // Saved before the switch, since TearDown goes back to it.
        old_ = fs::current_path();
        fs::current_path(dir_);
    }
    // Only the current folder is restored. The log files stay on disk for inspection until SetUp
    // of the same test clears them on the next run.
    void TearDown() override { fs::current_path(old_); }

    // Gives bare file names, or an empty list when the log folder was never made.
    std::vector<std::string> LogFiles() {
        std::vector<std::string> names;
        if (!fs::exists(dir_ / "pellam_log")) return names;
        for (auto& e : fs::directory_iterator(dir_ / "pellam_log"))
            names.push_back(e.path().filename());
        // Directory iteration has no defined order, so sorting is what lets a test compare against
        // a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
    // A file that cannot be opened gives an empty vector, because the first getline already fails.
    std::vector<std::string> Lines(const std::string& name) {
        std::ifstream in(dir_ / "pellam_log" / name);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    fs::path dir_, old_;
    FixedLogSource clock_;
};

}  // namespace

TEST_F(PellamLog, LevelZeroMakesNoFolderAndNoFile) {
    pellam::LogState state(&clock_);
    state.set_up("pellam_log", "pellam", 0);
    state.main_logger().error("never written");
    EXPECT_FALSE(fs::exists(dir_ / "pellam_log"));
    EXPECT_EQ(state.core().threshold(), 11);
}

TEST_F(PellamLog, SetUpMakesADatedFileAndBothLineShapes) {
    pellam::LogState state(&clock_);
    state.set_up("pellam_log", "pellam", 9);
    EXPECT_EQ(state.log_path(), (dir_ / "pellam_log").string() + "/");
    // The name is built from a printf format, so the five leading spaces land inside the brackets
    // of each line: "[     pellam]".
    state.main_logger().set_name("     %s", "pellam");
    state.main_logger().info("PELLAM Initialize success!");
    state.nameless_logger().debug("KeepAlive add [%d]", 5);
    state.main_logger().trace("level 5 is written at 9");
    // From here info is dropped while warn still passes, so the five logging calls of this test
    // leave four lines.
    state.core().set_threshold(3);
    state.main_logger().info("filtered out at level 3");
    state.main_logger().warn("warned");
    // The file name joins the second argument of set_up with the fixed time of the source. The
    // file is read while state is still alive, so lines must reach it without waiting for the
    // logger's destruction.
    ASSERT_EQ(LogFiles(), std::vector<std::string>{"pellam.12.15.10-20-30.log"});
    EXPECT_EQ(Lines("pellam.12.15.10-20-30.log"),
              (std::vector<std::string>{
                  "[IF][12.15 10:20:30.123]-[77(0)][     pellam] PELLAM Initialize success!",
                  "[DT][12.15 10:20:30.123]-[77(0)] KeepAlive add [5]",
                  "[TR][12.15 10:20:30.123]-[77(0)][     pellam] level 5 is written at 9",
                  "[WA][12.15 10:20:30.123]-[77(0)][     pellam] warned",
              }));
}

TEST_F(PellamLog, ANewFileStartsAfter102400Lines) {
    pellam::LogState state(&clock_);
    state.set_up("pellam_log", "pellam", 9);
    for (int i = 0; i < 100000; ++i) state.nameless_logger().debug("line %d", i);
    // The first 100000 lines stay below the limit, so the second changes before the new file is
    // due. File names resolve only to the second, so at an unchanged 30 both files would have the
    // same name.
    clock_.second = 31;
    for (int i = 100000; i < 102401; ++i) state.nameless_logger().debug("line %d", i);
    EXPECT_EQ(LogFiles(),
              (std::vector<std::string>{"pellam.12.15.10-20-30.log", "pellam.12.15.10-20-31.log"}));
    size_t first = Lines("pellam.12.15.10-20-30.log").size();
    size_t second = Lines("pellam.12.15.10-20-31.log").size();
    // The switch may fall a line early or late, but the sum shows that no line is lost or doubled:
    // with 102401 lines written and at least 102399 in the first file, the second holds two at
    // most.
    EXPECT_GE(first, 102399u);
    EXPECT_EQ(first + second, 102401u);
}

TEST_F(PellamLog, EntryPointsAndTheEngineSinkWriteNamelessLines) {
    // These entry points work on the process-wide state, not a local LogState. The source goes in
    // before the setup because the file name takes its time from it.
    pellam::pellam_log_state().set_source(&clock_);
    pellam_log_setup("pellam_log", "pellam", 9);
    // The message is already formatted text, so "%s" and "%n" must come out as they are and not be
    // read as a format. Sink levels 4, 2 and 1 become IF, ER and FR, while 7 and 0 are outside the
    // accepted range and write nothing.
    pellam_log_sink(4, "stun_msg  Unrecognized %s %n attribute", 39);
    pellam_log_sink(2, "error", 5);
    pellam_log_sink(1, "fatal", 5);
    pellam_log_sink(7, "dropped", 7);
    pellam_log_sink(0, "dropped", 7);
    pellam_log_warn("warn %d", 3);
    // A formatted message is cut to 999 characters, so 501 of these 1500 are dropped.
    pellam_log_detail("%s", std::string(1500, 'x').c_str());
    EXPECT_TRUE(pj_thread_is_registered());  // the sink registered this thread
    std::vector<std::string> lines = Lines("pellam.12.15.10-20-30.log");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "[IF][12.15 10:20:30.123]-[77(0)] stun_msg  Unrecognized %s %n attribute");
    EXPECT_EQ(lines[1], "[ER][12.15 10:20:30.123]-[77(0)] error");
    EXPECT_EQ(lines[2], "[FR][12.15 10:20:30.123]-[77(0)] fatal");
    EXPECT_EQ(lines[3], "[WA][12.15 10:20:30.123]-[77(0)] warn 3");
    EXPECT_EQ(lines[4], "[DT][12.15 10:20:30.123]-[77(0)] " + std::string(999, 'x'));
    // The shared state outlives this test, while clock_ dies with the fixture, so the pointer must
    // not stay behind.
    pellam::pellam_log_state().set_source(nullptr);
}
