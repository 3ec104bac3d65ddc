// The crash handler in a helper program: the dump it leaves, the callback, the reporting program,
// and how the process ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/crash/DumpReader.h"
#include "platform/crash/Symboliser.h"
#include "testing/process/ChildProcess.h"

using lumavo::doubles::ChildProcess;
namespace fs = std::filesystem;

namespace {

// What one finished helper left behind: its output lines and both ways in which it can have ended.
struct HelperRun {
    std::vector<std::string> lines;
    int status = 0;
    int signal = 0;
};

class CrashHandlerTest : public ::testing::Test {
protected:
    // Gives every test an empty folder of its own, since the tests count the files in it and a
    // dump from an earlier run would spoil the count.
    void SetUp() override {
        const char* root = std::getenv("LUMAVO_TEST_TMP");
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name) {
            // Names of parameterised tests contain slashes, which would otherwise nest folders.
            if (c == '/') c = '_';
        }
        m_folder = fs::path(root ? root : "/tmp") / "crash" / name;
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }

    // Puts the helper's path before the given arguments, reads its output to the end and only then
    // collects how it ended.
    HelperRun run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), CRASH_HELPER_PATH);
        ChildProcess helper(arguments);
        EXPECT_TRUE(helper.Running());
        helper.WaitForLine([](const std::string&) { return false; });  // until the output ends
        HelperRun result;
        result.status = helper.Wait();
        result.signal = helper.TermSignal();
        result.lines = helper.Lines();
        return result;
    }

    std::vector<fs::path> files() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(m_folder)) found.push_back(entry.path());
        return found;
    }

    fs::path m_folder;
};

// The maps text shows paths with symbolic links resolved, so the configured path is resolved
// before comparing; if that fails it is used as it stands.
std::string helper_path() {
    char resolved[PATH_MAX];
    return ::realpath(CRASH_HELPER_PATH, resolved) ? resolved : CRASH_HELPER_PATH;
}

// Searches the whole stack and not just the first frame: abort, for one, raises its signal from a
// function further down.
bool names_function(const std::vector<lumavo::crash::SymbolisedFrame>& frames,
                    const std::string& function) {
    for (const auto& frame : frames) {
        if (frame.function == function) return true;
    }
    return false;
}

struct CrashCase {
    // The helper's first argument, and also the name of the test instance.
    const char* mode;
    int signal;
    const char* function;  // a frame that must be named; empty: not checked
};

class CrashModes : public CrashHandlerTest, public ::testing::WithParamInterface<CrashCase> {};

}  // namespace

// Follows one crash from the helper's end to the file: the signal must survive the handler, the
// callback must name the same file and id, and the dump must read back and lead to the crashing
// function.
TEST_P(CrashModes, LeaveOneWholeDumpAndEndByTheirSignal) {
    const CrashCase& crash = GetParam();
    const HelperRun result = run({crash.mode, m_folder.string()});
    EXPECT_EQ(result.signal, crash.signal);

    const std::vector<fs::path> dumps = files();
    ASSERT_EQ(dumps.size(), 1u);
    const fs::path& dump = dumps[0];
    EXPECT_EQ(dump.extension(), ".dmp");
    const std::string id = dump.stem().string();
    EXPECT_EQ(id.size(), 36u);
    // The helper prints "installed" before it crashes and the callback adds one line, so a second
    // dump would show as a third line.
    ASSERT_EQ(result.lines.size(), 2u);
    EXPECT_EQ(result.lines[1], "dump " + dump.string() + " " + id + " 1");
    struct stat info {};
    ASSERT_EQ(::stat(dump.c_str(), &info), 0);
    // Only the owner may read the dump, which carries a copy of stack memory.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const auto read = lumavo::crash::read_dump_file(dump.string());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->signal, crash.signal);
    EXPECT_GT(read->pid, 0);
    EXPECT_GT(read->tid, 0);
    EXPECT_EQ(read->registers.size(), 23u);
    ASSERT_FALSE(read->frames.empty());
    EXPECT_EQ(read->frames[0], read->instruction_pointer());

    bool helper_mapped = false;
    // One file usually has several mappings, so a single match among them is enough.
    for (const auto& module : lumavo::crash::parse_maps(read->maps)) {
        helper_mapped = helper_mapped || module.path == helper_path();
    }
    EXPECT_TRUE(helper_mapped);
    if (*crash.function != '\0') {
        lumavo::crash::Symboliser symboliser(read->maps);
        EXPECT_TRUE(names_function(symboliser.symbolise(read->frames), crash.function));
    }
}

// An uncaught exception ends in std::terminate, which aborts, so "throw" expects SIGABRT as well.
// The modes become test names and must therefore be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Crashes, CrashModes,
                         ::testing::Values(CrashCase{"segv", SIGSEGV, "lumavo_crash_now"},
                                           CrashCase{"abort", SIGABRT, "abort"},
                                           CrashCase{"throw", SIGABRT, ""},
                                           CrashCase{"overflow", SIGSEGV, "lumavo_recurse"}),
                         [](const auto& info) { return std::string(info.param.mode); });

TEST_F(CrashHandlerTest, AfterUninstallACrashLeavesNoDump) {
    const HelperRun result = run({"uninstalled", m_folder.string()});
    // The earlier disposition ends the process: the default one, or a sanitizer's report.
    EXPECT_TRUE(result.signal == SIGSEGV || (result.status > 0 && result.status != 4));
    // Status 4, excluded above, is what the helper returns when it runs past its crash. The one
    // output line is "installed", so the callback did not run either.
    EXPECT_TRUE(files().empty());
    EXPECT_EQ(result.lines.size(), 1u);
}

// The second thread must neither write a file nor call the callback: the two lines are "installed"
// and a single dump report.
TEST_F(CrashHandlerTest, TwoThreadsCrashingAtOnceLeaveOneDump) {
    const HelperRun result = run({"twice", m_folder.string()});
    EXPECT_EQ(result.signal, SIGSEGV);
    EXPECT_EQ(files().size(), 1u);
    EXPECT_EQ(result.lines.size(), 2u);
}

// The third line comes from the recorder, which writes to the output inherited from the helper and
// prints the arguments it was given, here just the dump's path.
TEST_F(CrashHandlerTest, TheReportingProgramGetsTheDumpPathOfTheNamedFile) {
    const HelperRun result = run({"segv", m_folder.string(), "CRASH.DMP", CRASH_RECORDER_PATH});
    EXPECT_EQ(result.signal, SIGSEGV);
    const std::string dump = (m_folder / "CRASH.DMP").string();
    EXPECT_TRUE(fs::exists(dump));
    ASSERT_EQ(result.lines.size(), 3u);
    EXPECT_EQ(result.lines[2], "reporter " + dump);
}
