/*
 * Runs the whole report path of CGallithCore against a real FTP server on this machine: collect
 * files, build an archive under crashrpt, upload it, then look at what the server stored. The
 * fixture fixes the clock, records restarts and collects trace lines. A test first prepares the
 * home folder and m_seams, then calls Core, and only then sends. Uploaded files are fetched
 * through WaitForStored, and their paths are compared with the one Stored computes from the same
 * clock.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "testing/upload/SilentListener.h"
#include "tools/common/Trace.h"
#include "tools/crash/GallithCore.h"
#include "tools/crash/ReportName.h"
#include "tools/crash/tests/GallithTestSupport.h"

namespace lumavo::gallith {
namespace {

using doubles::FtpServer;
using testing::GallithHome;
using testing::kFtpPassword;
using testing::kFtpUser;
using testing::SettingsFor;
using tools::testing::ReadFile;
using tools::testing::ReadZip;

// This lies exactly on a minute boundary. The clock never moves during a test, so all reports of
// one test share a stamp.
constexpr time_t kReportTime = 1798188300;

class GallithReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_server.Running());
        // The sink holds this fixture's address, which is why TearDown puts an empty sink in its
        // place before the members go away.
        tools::SetTraceSink([this](std::string_view line) { m_traces.emplace_back(line); });
        m_seams.now = [] { return kReportTime; };
        // The callback looks at the disk at the moment of the restart, because the archive is gone
        // again after a successful upload. It reads m_core when it runs, so Core must have stored
        // the object by then.
        m_seams.restart = [this](const std::string& folder) {
            m_restarts.push_back({folder, std::filesystem::exists(m_core->ArchivePath()),
                                  std::filesystem::is_empty(m_server.Home() + "/file")});
        };
    }
    void TearDown() override { tools::SetTraceSink({}); }

    // Builds the core from the seams as they are now, so a test changes m_seams before this call.
    // A second call destroys the previous core and leaves earlier references dangling.
    CGallithCore& Core(FtpUploadSettings settings) {
        m_core = std::make_unique<CGallithCore>(m_home.Folder(), std::move(settings), m_seams);
        return *m_core;
    }
    // Goes through GetTimeStamp as well, so the expected path holds in whatever time zone the
    // tests run. An empty user part leaves two underscores in a row, as in brisolo_suggest__
    // followed by the stamp.
    std::string Stored(const std::string& type, const std::string& userPart) const {
        return m_server.Home() + "/file/brisolo_" + type + "_" + userPart + "_" +
               GetTimeStamp(kReportTime) + ".zip";
    }
    // Joins the server's lines and the trace lines and looks for the password anywhere inside a
    // line, not just as a whole line.
    bool SecretShown() {
        auto lines = m_server.Lines();
        lines.insert(lines.end(), m_traces.begin(), m_traces.end());
        return std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find(kFtpPassword) != std::string::npos;
        });
    }

    struct RestartSeen {
        std::string folder;
        bool archiveExisted;
        bool nothingUploaded;
    };

    GallithHome m_home;
    FtpServer m_server{kFtpUser, kFtpPassword};
    GallithSeams m_seams;
    // Declared after the home, the server and the seams, so it is destroyed before them.
    std::unique_ptr<CGallithCore> m_core;
    std::vector<std::string> m_traces;
    std::vector<RestartSeen> m_restarts;
};

TEST_F(GallithReportTest, FeedbackIsStoredUnderFileByteForByte) {
    m_home.SetUser("13800138000");
    m_home.AddReportFiles();
    CGallithCore& core = Core(SettingsFor(m_server));
    ASSERT_EQ(core.SendFeedback("no video\r\nsince the update"), ReportResult::Uploaded);

    // Waits for the server to report a stored file and takes its path from there, not from the
    // client.
    const std::string stored = m_server.WaitForStored();
    EXPECT_EQ(stored, Stored("suggest", "13800138000"));
    // The path ends in 12 digits and ".zip", 16 characters in all, so the stamp starts 16 from the
    // end.
    const std::string stamp = stored.substr(stored.size() - 16, 12);
    EXPECT_TRUE(
        std::all_of(stamp.begin(), stamp.end(), [](char c) { return c >= '0' && c <= '9'; }));
    // The local archive and the uploaded file must carry the same name.
    EXPECT_EQ(core.ArchivePath(), m_home / ("crashrpt/" + stored.substr(stored.rfind('/') + 1)));
    EXPECT_FALSE(std::filesystem::exists(core.ArchivePath()));  // removed once sent

    const auto entries = ReadZip(stored);
    std::vector<std::string> names;
    for (const auto& e : entries) {
        names.push_back(e.name);
        EXPECT_EQ(e.comment, "veltro dump file");
    }
    // The order counts too: files from crashrpt, then the description, then log, then sdklog.
    EXPECT_EQ(names, (std::vector<std::string>{"CRASH.DMP", "ERRORLOG.TXT", "user_describe.txt",
                                               "Veltro.log", "VYN.log", "oSIP.txt"}));
    // The length is given because the data has a zero byte in it; without it the string would end
    // after "MDMP".
    EXPECT_EQ(entries[0].data, std::string("MDMP\0\x01\x02", 7));
    EXPECT_EQ(entries[2].data, "no video\r\nsince the update");
    EXPECT_TRUE(m_restarts.empty());
}

// Starts from a bare home without a user file or logs, so the description, itself empty, is the
// single entry.
TEST_F(GallithReportTest, CreatesMissingFoldersAndLeavesAnEmptyUserPart) {
    CGallithCore& core = Core(SettingsFor(m_server));
    ASSERT_EQ(core.SendFeedback(""), ReportResult::Uploaded);
    for (const char* folder : {"crashrpt", "log", "sdklog"}) {
        struct stat st {};
        ASSERT_EQ(::stat((m_home.Path() / folder).c_str(), &st), 0) << folder;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << folder;
        // The mask drops the file type bits; what is left must grant access to the owner alone.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
    const std::string stored = m_server.WaitForStored();
    EXPECT_EQ(stored, Stored("suggest", ""));
    const auto entries = ReadZip(stored);
    // Stops the test here on a wrong count, since the next lines index the first entry.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "user_describe.txt");
    EXPECT_EQ(entries[0].info.uncompressed_size, 0u);
}

// Pins the order archive, restart, upload: when the restart is seen, the archive exists and the
// server's folder is still empty.
TEST_F(GallithReportTest, CrashReportRestartsTheClientOnceTheArchiveIsBuilt) {
    m_home.SetUser("u1");
    CGallithCore& core = Core(SettingsFor(m_server));
    ASSERT_EQ(core.SendCrashReport("crashed", true), ReportResult::Uploaded);
    ASSERT_EQ(m_restarts.size(), 1u);
    EXPECT_EQ(m_restarts[0].folder, m_home.Folder());
    EXPECT_TRUE(m_restarts[0].archiveExisted);
    EXPECT_TRUE(m_restarts[0].nothingUploaded);
    EXPECT_EQ(m_server.WaitForStored(), Stored("crashrpt", "u1"));

    ASSERT_EQ(core.SendCrashReport("crashed", false), ReportResult::Uploaded);
    // Still one restart after two reports, as the second was sent with the flag off.
    EXPECT_EQ(m_restarts.size(), 1u);
}

TEST_F(GallithReportTest, CancelWritesNothingAndRestartsOnlyWithTheBox) {
    CGallithCore& core = Core(SettingsFor(m_server));
    core.CancelCrashReport(false);
    EXPECT_TRUE(m_restarts.empty());
    core.CancelCrashReport(true);
    EXPECT_EQ(m_restarts.size(), 1u);
    // The home was empty at the start and must still be, so a cancel may not even create the
    // crashrpt, log and sdklog folders.
    EXPECT_TRUE(std::filesystem::is_empty(m_home.Path()));
}

TEST_F(GallithReportTest, ARefusedLoginMeansExactlyFourAttemptsAndTheArchiveStays) {
    CGallithCore& core = Core(SettingsFor(m_server, "wrong-password"));
    ASSERT_EQ(core.SendFeedback("x"), ReportResult::UploadFailed);
    // Waiting for the fourth failure first lets the server catch up, so that the exact count below
    // is not taken too early.
    ASSERT_TRUE(m_server.WaitForEvents("login-failed", 4));
    EXPECT_EQ(m_server.Count("login-failed"), 4u);
    EXPECT_EQ(m_server.Count("login"), 0u);
    struct stat st {};
    ASSERT_EQ(::stat(core.ArchivePath().c_str(), &st), 0);  // kept for a later try
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Finding the prefix at position 0 means the line starts with it; the client's own trace must
    // agree with the server's four failures.
    EXPECT_TRUE(std::count_if(m_traces.begin(), m_traces.end(), [](const std::string& l) {
                    return l.rfind("upload attempt ", 0) == 0;
                }) == 4);
    EXPECT_FALSE(SecretShown());
}

TEST_F(GallithReportTest, TooLongCredentialsAreRefusedWithoutALogin) {
    FtpUploadSettings settings = SettingsFor(m_server);
    // With the 8 characters of the user this makes 127 together, the shortest pair that is
    // refused.
    settings.password = std::string(127 - settings.user.size(), 'p');
    CGallithCore& core = Core(settings);
    ASSERT_EQ(core.SendFeedback("x"), ReportResult::CredentialsRefused);
    EXPECT_TRUE(std::filesystem::exists(core.ArchivePath()));
    // The sum of both counters is zero, so the server saw neither a good nor a bad login, although
    // the archive was built and kept.
    EXPECT_EQ(m_server.Count("login-failed") + m_server.Count("login"), 0u);
}

// The same core serves all three names, so the user file has to be read again for each report. In
// "../../outside" the four dots and two slashes each become an underscore, which gives six before
// "outside".
TEST_F(GallithReportTest, HostileUserNamesStayInsideCrashrpt) {
    CGallithCore& core = Core(SettingsFor(m_server));
    const std::pair<std::string, std::string> users[] = {
        {"../../outside", "______outside"},
        {"a/b c", "a_b_c"},
        {"%2e%2e", "_2e_2e"},
    };
    for (const auto& [user, part] : users) {
        m_home.SetUser(user);
        ASSERT_EQ(core.SendFeedback(user), ReportResult::Uploaded) << user;
        EXPECT_EQ(m_server.WaitForStored(), Stored("suggest", part));
        EXPECT_EQ(std::filesystem::path(core.ArchivePath()).parent_path(),
                  m_home.Path() / "crashrpt");
    }
    // Seen from crashrpt, "../../outside" would lead to this place beside the home folder.
    EXPECT_FALSE(std::filesystem::exists(m_home.Path().parent_path() / "outside"));
}

// Both reports get the same name because the clock stands still, so the second upload lands on the
// path of the first.
TEST_F(GallithReportTest, ASecondReportInTheSameMinuteReplacesTheFirst) {
    m_home.SetUser("u");
    CGallithCore& core = Core(SettingsFor(m_server));
    ASSERT_EQ(core.SendFeedback("first"), ReportResult::Uploaded);
    ASSERT_EQ(core.SendFeedback("second"), ReportResult::Uploaded);
    size_t archives = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_home.Path() / "crashrpt")) {
        // The comparison adds 1 for a zip file and 0 for anything else.
        archives += entry.path().extension() == ".zip";
    }
    EXPECT_EQ(archives, 0u);  // each removed once sent
    // The first call takes the first upload's event; the next one waits for the second, so the
    // file is read after it was replaced.
    m_server.WaitForStored();
    const std::string stored = m_server.WaitForStored();
    EXPECT_EQ(ReadZip(stored)[0].data, "second");
}

TEST_F(GallithReportTest, ASilentServerFailsEachAttempt) {
    doubles::SilentListener silent;
    // Has to be set before Core, which passes the seams to the new object.
    m_seams.ftp = {1, 1};
    // The settings are spelled out because SettingsFor takes an FtpServer, and this address must
    // point at the silent listener.
    CGallithCore& core = Core(
        {"ftp://127.0.0.1:" + std::to_string(silent.Port()) + "/file", kFtpUser, kFtpPassword});
    EXPECT_EQ(core.SendFeedback("x"), ReportResult::UploadFailed);
    // As with a refused login, a failed upload leaves the archive on disk.
    EXPECT_TRUE(std::filesystem::exists(core.ArchivePath()));
}

}  // namespace
}  // namespace lumavo::gallith
