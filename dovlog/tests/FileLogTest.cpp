/*
 * Tests CFileLog on real files in temporary folders and ArchiveLogFolder on a prepared folder. The
 * file tests compare what lands in the log file with what is printed to a temporary console
 * stream. The archive tests give files a chosen last-write time, run the sorting and check both
 * what moved and what stayed.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dovlog/CFileLog.h"
#include "dovlog/LogArchive.h"
#include "dovlog/tests/TestSupport.h"

namespace dovlog {
namespace {

// The file starts over at each line whose number is a multiple of 10000, so the first file ends
// with 9999 lines.
TEST(DovLogFileLog, RestartsTheFileAfter9999LinesThenEvery10000) {
    test::TempFolder dir;
    FILE* console = std::tmpfile();
    CFileLog file(console);
    ASSERT_TRUE(file.Open(dir / "agent.log"));
    for (int i = 1; i <= 9999; ++i) file.Write("line " + std::to_string(i));
    // The log is still open here, so a line must have reached the file when Write returns.
    std::vector<std::string> lines = test::ReadLines(dir / "agent.log");
    ASSERT_EQ(lines.size(), 9999u);
    EXPECT_EQ(lines.back(), "line 9999");

    file.Write("line 10000");  // truncates the file and becomes its first line
    lines = test::ReadLines(dir / "agent.log");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "line 10000");
    for (int i = 10001; i <= 20000; ++i) file.Write("line " + std::to_string(i));
    lines = test::ReadLines(dir / "agent.log");
    ASSERT_EQ(lines.size(), 1u);  // line 20000 started the third file
    EXPECT_EQ(lines[0], "line 20000");

    std::string printed = test::Contents(console);
    EXPECT_EQ(printed.substr(0, 14), "line 1\nline 2\n");
    // Restarting the file does not touch the console, which keeps all 20000 lines.
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 20000);
    std::fclose(console);
}

TEST(DovLogFileLog, UnopenableFileStillPrintsToTheConsole) {
    test::TempFolder dir;
    FILE* console = std::tmpfile();
    CFileLog file(console);
    // The sub-folder does not exist, so the file cannot be created; Write must still work after
    // the failed Open.
    EXPECT_FALSE(file.Open(dir / "missing/agent.log"));
    file.Write("[ER]hello");
    EXPECT_EQ(test::Contents(console), "[ER]hello\n");
    std::fclose(console);
}

// Short lines go out from one joined buffer, long ones (Trace texts) in two parts: both give the
// line and its newline in the file; the console shows the text up to a NUL byte, as printf did.
TEST(DovLogFileLog, LinesAroundTheJoinedBufferAndWithANulByte) {
    test::TempFolder dir;
    FILE* console = std::tmpfile();
    CFileLog file(console);
    ASSERT_TRUE(file.Open(dir / "agent.log"));
    // The explicit length keeps the bytes behind the NUL: six before it, the NUL itself, "cd" and
    // the literal's own final zero make 10.
    const std::string withNul("[IT]ab\0cd", 10);
    // With their newline the first two lines take 1024 and 1025 bytes; the empty line must still
    // give a newline.
    const std::vector<std::string> lines = {std::string(1023, 'a'), std::string(1024, 'b'),
                                            std::string(3000, 'c'), withNul, ""};
    std::string expectedFile;
    std::string expectedConsole;
    for (const std::string& line : lines) {
        file.Write(line);
        expectedFile += line + "\n";
        // Without a NUL, find returns npos and substr takes the whole line.
        expectedConsole += line.substr(0, line.find('\0')) + "\n";
    }
    // The raw bytes are compared, not split lines, so a missing or extra newline shows as well.
    std::ifstream written(dir / "agent.log", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), expectedFile);
    EXPECT_EQ(test::Contents(console), expectedConsole);
    std::fclose(console);
}

// Gives each archive test a folder of its own and files with a chosen last-write time, which
// decides the sub-folder they belong in.
class DovLogArchive : public testing::Test {
protected:
    void MakeFile(const std::string& rel, std::chrono::system_clock::time_point mtime) {
        // The content is the file's own name, so that a moved file can be recognised at its
        // target.
        test::WriteFile(m_dir / rel, rel);
        timespec times[2];
        // Access and modification time are set after the content is written, since writing would
        // change the latter again.
        times[0].tv_sec = times[1].tv_sec = std::chrono::system_clock::to_time_t(mtime);
        times[0].tv_nsec = times[1].tv_nsec = 0;
        // A failure here leaves only MakeFile; the calling test runs on.
        ASSERT_EQ(utimensat(AT_FDCWD, (m_dir / rel).c_str(), times, 0), 0);
    }
    bool Exists(const std::string& rel) { return std::filesystem::exists(m_dir / rel); }

    test::TempFolder m_dir;
};

TEST_F(DovLogArchive, MovesOnlyOwnLogFilesIntoTheirDaysFolder) {
    // The times are one hour apart but on either side of local midnight, so the two files must
    // part.
    auto nov4 = test::LocalTime(2013, 11, 4, 23, 30, 0);
    auto nov5 = test::LocalTime(2013, 11, 5, 0, 30, 0);
    MakeFile("agent.log", nov4);
    MakeFile("ui.log", nov5);
    MakeFile("notes.txt", nov4);
    MakeFile(".hidden.log", nov4);
    MakeFile("log", nov4);
    // A directory and a symbolic link carry fitting names, but neither is a regular file.
    std::filesystem::create_directory(m_dir / "dir.log");
    std::filesystem::create_symlink(m_dir / "notes.txt", m_dir / "link.log");
    std::filesystem::create_directory(m_dir / "2013-11-04");
    // The target name is already taken; afterwards the file must hold "agent.log" and no longer
    // "older".
    test::WriteFile(m_dir / "2013-11-04/agent.log", "older");
    // A log file that a writer holds open stays where it is.
    CFileLog writer(nullptr);
    ASSERT_TRUE(writer.Open(m_dir / "busy.log"));

    EXPECT_EQ(ArchiveLogFolder(m_dir.Path()), 2);

    EXPECT_EQ(test::ReadLines(m_dir / "2013-11-04/agent.log"),
              std::vector<std::string>{"agent.log"});
    EXPECT_TRUE(Exists("2013-11-05/ui.log"));
    EXPECT_FALSE(Exists("agent.log"));
    EXPECT_FALSE(Exists("ui.log"));
    for (const char* stays :
         {"notes.txt", ".hidden.log", "log", "dir.log", "link.log", "busy.log"}) {
        EXPECT_TRUE(Exists(stays)) << stays;
    }
}

TEST_F(DovLogArchive, NoFolderTouchesNothing) {
    MakeFile("agent.log", test::LocalTime(2013, 11, 4, 12, 0, 0));
    std::filesystem::path cwd = std::filesystem::current_path();
    // With the prepared folder as the current one, an empty name taken for "here" would move
    // agent.log.
    std::filesystem::current_path(m_dir.Path());
    EXPECT_EQ(ArchiveLogFolder(""), 0);
    // The current folder belongs to the whole process, so it is put back for the tests that
    // follow.
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(Exists("agent.log"));
    EXPECT_EQ(ArchiveLogFolder(m_dir / "missing"), 0);
}

}  // namespace
}  // namespace dovlog
