/*
 * Runs the real Gallith program as a child process and checks its exit status, its output, the
 * archive on a test FTP server and the starts of the client. A fake client linked into the program
 * folder reports each start through a FIFO that the fixture keeps open. SetUp writes the server's
 * address and account to the key file; Run collects the output, and NextStart reads what the fake
 * client reported.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/registry/KeyFile.h"
#include "platform/ui/DriverServer.h"
#include "testing/fswatch/FolderWatch.h"
#include "testing/process/ChildProcess.h"
#include "tools/crash/UploadSettings.h"
#include "tools/crash/tests/GallithTestSupport.h"

namespace lumavo::gallith {
namespace {

using doubles::ChildProcess;
using doubles::FtpServer;
using testing::GallithHome;
using testing::kFtpPassword;
using testing::kFtpUser;

// The program folder holds the fake client as "Veltro"; its starts are read from a FIFO.
class GallithProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_server.Running());
        // RestartClient starts "<program folder>/Veltro", so the link has to bear that name.
        std::filesystem::create_symlink(FAKE_VELTRO_PROGRAM, m_home.Path() / "Veltro");
        m_record = m_config.Path() / "veltro.fifo";
        ASSERT_EQ(::mkfifo(m_record.c_str(), 0600), 0);
        // O_NONBLOCK lets the read end open before there is a writer. With the read end already
        // open, a client that opens the FIFO for writing does not block.
        m_recordFd = ::open(m_record.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(m_recordFd, 0);
        ::setenv("LUMAVO_FAKE_VELTRO_RECORD", m_record.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", m_config.Path().c_str(), 1);
        // Gives the tests working credentials by default; a test that needs a refused login calls
        // SetPassword again.
        SetPassword(kFtpPassword);
    }
    void TearDown() override {
        ::close(m_recordFd);
        ::unsetenv("LUMAVO_FAKE_VELTRO_RECORD");
        ::unsetenv("XDG_CONFIG_HOME");
    }

    // Writes all three values on each call. ReadUploadSettings lets them win over "Gallith.ini",
    // so they decide what the child process uses.
    void SetPassword(const std::string& password) {
        registry::KeyFile keys;
        ASSERT_TRUE(keys.WriteString(kGallithSettingsKey, "UploadAddress", m_server.FileUrl()));
        ASSERT_TRUE(keys.WriteString(kGallithSettingsKey, "UploadUser", kFtpUser));
        ASSERT_TRUE(keys.WriteString(kGallithSettingsKey, "UploadPassword", password));
    }

    // Runs Gallith to its end; its output (standard error included) lands in m_lines.
    int Run(std::vector<std::string> args) {
        args.insert(args.begin(), GALLITH_PROGRAM);
        ChildProcess gallith(args, true);
        // The predicate accepts no line, so the call goes on collecting output instead of stopping
        // at a certain one.
        gallith.WaitForLine([](const std::string&) { return false; }, std::chrono::seconds(30));
        m_lines = gallith.Lines();
        return gallith.Wait();
    }

    // The next line of the fake client, or "" when none comes within `timeout`.
    std::string NextStart(std::chrono::milliseconds timeout) {
        pollfd fd{m_recordFd, POLLIN, 0};
        // A timeout of 0 only looks at what has already arrived.
        if (::poll(&fd, 1, static_cast<int>(timeout.count())) <= 0 || !(fd.revents & POLLIN))
            return "";
        char buf[256];
        // One read takes whatever is waiting, up to 256 bytes. Two starts waiting together would
        // come back as one string and fail a comparison with a single line.
        const ssize_t n = ::read(m_recordFd, buf, sizeof buf);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
    }

    GallithHome m_home;
    tools::testing::TempFolder m_config;
    FtpServer m_server{kFtpUser, kFtpPassword};
    std::string m_record;
    int m_recordFd = -1;
    std::vector<std::string> m_lines;
};

TEST_F(GallithProgramTest, CrashReportStartsTheClientOnceTheArchiveExists) {
    m_home.SetUser("13800138000");
    EXPECT_EQ(Run({"--send", "--description=it crashed"}), 0);
    // The client starts right after packing (GallithReportTest pins that order through the seam);
    // the archive is deleted once sent, so the started client may or may not still find it.
    const std::string started = NextStart(std::chrono::seconds(20));
    // "session=own" answers to the POSIX_SPAWN_SETSID flag and "args=0" to the argument list that
    // holds only the program path.
    EXPECT_TRUE(started == "started archive=1 session=own args=0\n" ||
                started == "started archive=0 session=own args=0\n")
        << started;
    const std::string stored = m_server.WaitForStored();
    EXPECT_FALSE(tools::testing::ReadZip(stored).empty());
    // The stored file's bare name is also the local archive's name, so this looks for the copy
    // that a successful upload removes.
    EXPECT_FALSE(std::filesystem::exists(m_home / ("crashrpt/" + stored.substr(stored.rfind('/') + 1))));
    // The expected text must begin right after the last slash, so it is the start of the file name
    // and not a match elsewhere in the path.
    EXPECT_EQ(stored.find("brisolo_crashrpt_13800138000_"), stored.rfind('/') + 1);
}

TEST_F(GallithProgramTest, TheUploadAccountIsASettingBesideTheProgramNotInIt) {
    const std::string program = tools::testing::ReadFile(GALLITH_PROGRAM);
    // Without this check an unreadable program would come back too short to contain anything, and
    // the searches below would pass without proving much.
    ASSERT_GT(program.size(), 1000u);
    for (const char* secret : {"cyyteoqi", "vexaly"})
        EXPECT_EQ(program.find(secret), std::string::npos) << secret;

    // SetUp has put an account into the key file, which would hide the one in "Gallith.ini". Only
    // the address is written back, so user and password must come from the ini file for the login
    // to work.
    std::filesystem::remove(registry::KeyFile().Path());
    ASSERT_TRUE(registry::KeyFile().WriteString(kGallithSettingsKey, "UploadAddress", m_server.FileUrl()));
    tools::testing::WriteFile(m_home / "Gallith.ini", std::string("[Upload]\r\nUploadUser=") + kFtpUser +
                                                          "\r\nUploadPassword=" + kFtpPassword + "\r\n");
    EXPECT_EQ(Run({"-type=suggest", "--send"}), 0);
    EXPECT_EQ(m_server.WaitForStored().find("/brisolo_suggest__"), m_server.Home().size() + 5);
}

TEST_F(GallithProgramTest, OnlyTheExactTypeArgumentSendsFeedback) {
    // Pairs the mode arguments with the report type expected in the archive name. A different
    // case, a trailing space, another prefix, a second '=' or a further argument each turn the run
    // into a crash report, as does no argument.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"-type=suggest"}, "suggest"},       {{"-type=Suggest"}, "crashrpt"},
        {{"-type=suggest "}, "crashrpt"},     {{"/type=suggest"}, "crashrpt"},
        {{"-type=suggest=x"}, "crashrpt"},    {{}, "crashrpt"},
        {{"-type=suggest", "x"}, "crashrpt"},
    };
    for (const auto& [mode, type] : cases) {
        std::vector<std::string> args = {"--send", "--no-restart"};
        // Goes between "--send" and "--no-restart", so the mode is also recognised in the midst of
        // the front options.
        args.insert(args.begin() + 1, mode.begin(), mode.end());
        EXPECT_EQ(Run(args), 0);
        const std::string stored = m_server.WaitForStored();
        // The first match must sit at the last slash, so the type is read from the file name
        // itself. The double underscore is the empty user part.
        EXPECT_EQ(stored.find("/brisolo_" + type + "__"), stored.rfind('/'))
            << (mode.empty() ? "" : mode[0]);
    }
    EXPECT_EQ(NextStart(std::chrono::milliseconds(0)), "");
}

TEST_F(GallithProgramTest, CancelStartsTheClientOnlyInCrashModeWithTheBox) {
    EXPECT_EQ(Run({"--cancel"}), 0);
    // Also takes this start out of the FIFO, so the later check sees only the three runs that
    // follow.
    EXPECT_EQ(NextStart(std::chrono::seconds(20)), "started archive=0 session=own args=0\n");
    EXPECT_EQ(Run({"-type=suggest", "--cancel"}), 0);
    EXPECT_EQ(Run({"--cancel", "--no-restart"}), 0);
    // Feedback mode and "--no-restart" together, in another order, which must not matter.
    EXPECT_EQ(Run({"--no-restart", "-type=suggest", "--cancel"}), 0);
    EXPECT_EQ(NextStart(std::chrono::milliseconds(200)), "");
    // The folder is created on the first request for its path, and cancelling never asks for it.
    EXPECT_FALSE(std::filesystem::exists(m_home.Path() / "crashrpt"));
    EXPECT_EQ(m_server.Count("login"), 0u);
}

TEST_F(GallithProgramTest, FailedUploadEndsWithOneClearLineAndNoPassword) {
    // Replaces the password from SetUp, so the server refuses each login and the four attempts are
    // used up.
    SetPassword("wrong-password");
    m_home.SetUser("u");
    EXPECT_EQ(Run({"-type=suggest", "--send"}), 1);
    ASSERT_FALSE(m_lines.empty());
    // rfind with position 0 matches only at the start of the line. The rest of the name is the
    // time stamp, which the test can't know in advance.
    EXPECT_EQ(m_lines.back().rfind("Gallith: the upload failed 4 times; the report stays in " +
                                       (m_home / "crashrpt/brisolo_suggest_u_"),
                                   0),
              0u);
    // Looks through the whole output, traces on standard error included, not just the last line.
    for (const std::string& line : m_lines)
        EXPECT_EQ(line.find("wrong-password"), std::string::npos);
    EXPECT_EQ(NextStart(std::chrono::milliseconds(0)), "");
}

// Starts the program without front options, so the dialog appears, and operates it from outside
// through the driver's socket.
TEST_F(GallithProgramTest, TheCrashDialogsNoSendStartsTheClientOnlyWhenTicked) {
    const std::string runtime = (m_config.Path() / "run").string();
    const std::string folder = runtime + "/lumavo";
    std::filesystem::create_directories(folder);
    // A runtime directory is expected to be open to its owner alone, so both levels get owner-only
    // permissions.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    for (const bool clear : {true, false}) {
        ::setenv("LUMAVO_UI_DRIVER", "1", 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // The child takes its environment at the start, so the driver variable needs to be set
        // only around this line.
        ChildProcess gallith({GALLITH_PROGRAM}, true);
        ::unsetenv("LUMAVO_UI_DRIVER");
        // The path depends on the process id, so it can be worked out only after the start.
        const std::string socket = ui::DriverServer::SocketPath(gallith.Pid());
        // The socket appears some time after the process does; sending a command earlier would
        // find nothing to connect to.
        ASSERT_TRUE(doubles::WaitInFolder(folder, std::chrono::seconds(20),
                                          [&] { return std::filesystem::exists(socket); }));
        EXPECT_EQ(ui::DriverServer::Send(gallith.Pid(), "read GallithDlg 1002"),
                  "ok CheckBoxUI\t1\t1\t1\t重新启动Lumavo");
        if (clear) {
            EXPECT_EQ(ui::DriverServer::Send(gallith.Pid(), "click GallithDlg 1002"), "ok");
        }
        EXPECT_EQ(ui::DriverServer::Send(gallith.Pid(), "click GallithDlg 2"), "ok");
        gallith.WaitForLine([](const std::string&) { return false; }, std::chrono::seconds(30));
        EXPECT_EQ(gallith.Wait(), 0);
        // An expected start gets up to 20 seconds to arrive; the absence of one can only be shown
        // by waiting, here for 200 ms.
        EXPECT_EQ(NextStart(clear ? std::chrono::milliseconds(200) : std::chrono::seconds(20)),
                  clear ? "" : "started archive=0 session=own args=0\n");
    }
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_FALSE(std::filesystem::exists(m_home.Path() / "crashrpt"));
}

TEST_F(GallithProgramTest, WithoutAChoiceNothingIsWritten) {
    // A description alone is neither a send nor a cancel. main reports the error before it creates
    // the core, so the exit status is 1 and no report folder appears.
    EXPECT_EQ(Run({"--description=x"}), 1);
    EXPECT_EQ(m_lines, std::vector<std::string>{"Gallith: nothing sent: give --send or --cancel"});
    EXPECT_FALSE(std::filesystem::exists(m_home.Path() / "crashrpt"));
}

}  // namespace
}  // namespace lumavo::gallith
