/*
 * Tests CLogManager from its settings to the written lines, with the surroundings supplied by the
 * test fixture. Where a test needs settings, it writes the keys before it makes the manager, then
 * calls Initialize for the module name and Open for the file. Results are read from the log file,
 * the console stream or the shared level table. Some tests open that table directly by its name,
 * to act as another process or to see which slots exist.
 */
#include <gtest/gtest.h>

#include "dovlog/CdovLogShareMem.h"
#include "dovlog/LogLevel.h"
#include "dovlog/LogSettings.h"
#include "dovlog/tests/ManagerSupport.h"

namespace dovlog {
namespace {

using test::kStamp;

// Adds the usual start to the common fixture: a log folder, the LogPath key for it and a manager
// that is ready to write.
class DovLogManager : public test::ManagerTest {
protected:
    // A manager of `module` logging into <tmp>/logs/<module>.log.
    std::unique_ptr<CLogManager> Opened(const char* module) {
        std::filesystem::create_directories(m_dir / "logs");
        // Set before the manager is made, so that it starts out with this folder.
        SetKey("LogPath", m_dir / "logs");
        auto log = Manager();
        log->Initialize(module);
        log->Open(nullptr);
        return log;
    }
    std::vector<std::string> FileLines(const std::string& module) {
        return test::ReadLines(m_dir / ("logs/" + module + ".log"));
    }
};

TEST_F(DovLogManager, WritesTaggedStampedLinesByTheModuleLevel) {
    // Seeded with 4, the module writes info (4) but neither debug (5) nor level 7.
    SetKey("KeyName1", "agent,4");
    auto log = Opened("agent");
    EXPECT_EQ(log->GetLogLevel(), 4);
    Write(*log, kLevelDebug, "not written");
    Write(*log, kLevelInfo, "call %d to %s", 7, "1001");
    Write(*log, 7, "not written either");
    // At 9 the same level 7 passes and shows its number in the tag.
    log->SetLogLevel(9);
    Write(*log, 7, "odd level");
    // This form takes no level, so its line carries a stamp but no tag.
    log->Trace("plain text");
    // Of the 600 characters 511 are written: the formatted text is cut there, and tag and stamp
    // come on top.
    Write(*log, kLevelFatal, "%s", std::string(600, 'x').c_str());

    std::vector<std::string> expected = {
        std::string("[IT]") + kStamp + "call 7 to 1001",
        std::string("[UNO:7]") + kStamp + "odd level",
        std::string(kStamp) + "plain text",
        std::string("[FR]") + kStamp + std::string(511, 'x'),
    };
    EXPECT_EQ(FileLines("agent"), expected);
    // The console must show the same lines in the same order as the file.
    std::string console;
    for (const std::string& line : expected) console += line + '\n';
    EXPECT_EQ(test::Contents(m_console), console);
}

TEST_F(DovLogManager, LevelsAreKeptPerModuleInTheSharedTable) {
    SetKey("KeyName1", "agent,2");
    SetKey("KeyName2", "ui,5");
    auto agent = Opened("agent");
    // A second manager in the same process, with its own module and file but the same table.
    auto ui = Manager();
    ui->Initialize("ui");
    ui->Open(nullptr);

    Write(*agent, kLevelInfo, "agent info");
    Write(*agent, kLevelWarn, "agent warning");
    // Written at level 5 although agent stands at 2: the limits do not affect each other.
    Write(*ui, kLevelDebug, "ui debug");
    CdovLogShareMem other(m_table.str());  // as another process would
    ASSERT_TRUE(other.Open({}));
    // The agent manager is already open and must follow the change from 2 to 4 at its next write.
    other.SetLevel("agent", kLevelInfo);
    Write(*agent, kLevelInfo, "agent info again");

    EXPECT_EQ(FileLines("agent"), (std::vector<std::string>{
                                      std::string("[WA]") + kStamp + "agent warning",
                                      std::string("[IT]") + kStamp + "agent info again",
                                  }));
    EXPECT_EQ(FileLines("ui"), std::vector<std::string>{std::string("[DT]") + kStamp + "ui debug"});
}

TEST_F(DovLogManager, ModuleWithoutSlotWritesNothing) {
    CdovLogShareMem table(m_table.str());
    ASSERT_TRUE(table.Open({}));
    // Uses up the slots first, so that the manager's own module finds none.
    for (int i = 0; i < kLevelSlotCount; ++i) table.Register("m" + std::to_string(i));
    auto log = Opened("late");
    EXPECT_EQ(log->GetLogLevel(), -1);
    // Without a slot there is no place to keep the level, so it stays -1.
    log->SetLogLevel(9);
    EXPECT_EQ(log->GetLogLevel(), -1);
    Write(*log, kLevelFatal, "lost");
    // The module's level is -1 too, so a plain "not above the limit" test would let this line
    // through; it must be dropped all the same.
    Write(*log, -1, "lost too");
    EXPECT_TRUE(FileLines("late").empty());
}

TEST_F(DovLogManager, InitializeKeepsTheFirstNameAndOpenNeedsOne) {
    std::filesystem::create_directories(m_dir / "logs");
    // This folder already ends with a slash, and no second one is added.
    SetKey("LogPath", m_dir / "logs/");
    auto log = Manager();
    log->Open("early");  // no module name yet: nothing
    // A null or empty name does not count as the first one, so "first" below is still accepted.
    log->Initialize(nullptr);
    log->Initialize("");
    EXPECT_EQ(log->GetLogLevel(), -1);
    log->Initialize("first");
    log->Initialize("second");
    log->Open(nullptr);
    log->Open("other");  // once only
    Write(*log, kLevelError, "hello");

    EXPECT_FALSE(std::filesystem::exists(m_dir / "logs/early.log"));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "logs/other.log"));
    EXPECT_EQ(FileLines("first"), std::vector<std::string>{std::string("[ER]") + kStamp + "hello"});
    // The table shows which names were registered: the refused second name must not have taken a
    // slot.
    CdovLogShareMem table(m_table.str());
    ASSERT_TRUE(table.Open({}));
    EXPECT_NE(table.Find("first"), nullptr);
    EXPECT_EQ(table.Find("second"), nullptr);
}

TEST_F(DovLogManager, InitializeArchivesTheLogFolderAndNothingElse) {
    std::filesystem::create_directories(m_dir / "logs");
    std::filesystem::create_directories(m_dir / "cwd");
    // One old log in the log folder, one file there with another ending, and one old log elsewhere
    // that has to stay.
    for (const char* rel : {"logs/old.log", "logs/keep.txt", "cwd/stray.log"}) {
        test::WriteFile(m_dir / rel, "x");
        // The fixed date gives the sub-folder a known name; from_sys converts the system clock's
        // time to that of the file clock.
        std::filesystem::last_write_time(m_dir / rel,
                                         std::filesystem::file_time_type::clock::from_sys(
                                             test::LocalTime(2013, 11, 4, 12, 0, 0)));
    }
    std::filesystem::path cwd = std::filesystem::current_path();
    // The stray log now lies in the current folder, so archiving that one instead of the log
    // folder would show.
    std::filesystem::current_path(m_dir / "cwd");
    SetKey("LogPath", m_dir / "logs");
    // Initialize alone does the sorting; Open is not needed for it.
    Manager()->Initialize("agent");
    std::filesystem::current_path(cwd);

    EXPECT_TRUE(std::filesystem::exists(m_dir / "logs/2013-11-04/old.log"));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "logs/old.log"));
    EXPECT_TRUE(std::filesystem::exists(m_dir / "logs/keep.txt"));
    EXPECT_TRUE(std::filesystem::exists(m_dir / "cwd/stray.log"));
}

TEST_F(DovLogManager, WithoutLogFolderTheCurrentFolderIsLeftAlone) {
    std::filesystem::create_directories(m_dir / "cwd");
    test::WriteFile(m_dir / "cwd/stray.log", "x");
    std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(m_dir / "cwd");
    // With neither LogPath nor AppPath set the folder is empty: nothing is archived, yet the log
    // file is still opened under its bare name.
    auto log = Manager();
    log->Initialize("agent");
    log->Open(nullptr);  // relative to the current folder
    Write(*log, kLevelInfo, "here");
    // The current folder is shared by the whole process and is put back before the checks, which
    // use full paths.
    std::filesystem::current_path(cwd);

    EXPECT_TRUE(std::filesystem::exists(m_dir / "cwd/stray.log"));
    EXPECT_EQ(test::ReadLines(m_dir / "cwd/agent.log"),
              std::vector<std::string>{std::string("[IT]") + kStamp + "here"});
}

TEST_F(DovLogManager, FullPathModuleWritesBesideThatPathAndKeepsOneSlot) {
    std::filesystem::create_directories(m_dir / "sdklog");
    // The module name is itself a path, so the log file is that path with ".log" added, and no
    // LogPath is needed.
    const std::string module = m_dir / "sdklog/ZrSipSDK";
    auto log = Manager();
    log->Initialize(module.c_str());
    log->Open(nullptr);
    log->SetLogLevel(kLevelTrace);
    Write(*log, kLevelTrace, "[Morvik] started");
    // Info (4) lies above the trace level (3) set before.
    Write(*log, kLevelInfo, "not written");

    EXPECT_EQ(test::ReadLines(module + ".log"),
              std::vector<std::string>{std::string("[TR]") + kStamp + "[Morvik] started"});
    CdovLogShareMem table(m_table.str());
    ASSERT_TRUE(table.Open({}));
    // The slot keeps the last 15 bytes of the name, so the bare tail and a path from another
    // folder both lead to it.
    ASSERT_NE(table.Find("sdklog/ZrSipSDK"), nullptr);
    EXPECT_EQ(CdovLogShareMem::LoadLevel(table.Find("/elsewhere/sdklog/ZrSipSDK")), kLevelTrace);
}

TEST_F(DovLogManager, SettingsFollowTheRegistryNamesAndDefaults) {
    const std::string appKey = "SOFTWARE\\Halvenor\\Vantrel";
    // Read before the test sets a key, to show the defaults.
    LogSettings none = LogSettings::Read(m_keys);
    EXPECT_EQ(none.folder, "");
    EXPECT_EQ(none.serverText, "");
    EXPECT_TRUE(none.seeds.empty());

    // This path serves only as the fallback, and it counts because the LogPath set next is too
    // long.
    ASSERT_TRUE(m_keys.WriteString(appKey, "AppPath", "/opt/vantrel"));
    SetKey("LogPath", std::string(128, 'p'));  // longer than 127 bytes: not read
    SetKey("NMLogServer", "10.0.0.1:9000");
    SetKey("KeyName1", "agent,3");
    // Read does not check the form of a seed, so one without a comma is passed on as it stands.
    SetKey("KeyName2", "ui");
    // KeyName3 is missing, so reading ends there and this value is not seen.
    SetKey("KeyName4", "after a gap");
    LogSettings some = LogSettings::Read(m_keys);
    EXPECT_EQ(some.folder, "/opt/vantrel/RunLog/");
    EXPECT_EQ(some.serverText, "10.0.0.1:9000");
    EXPECT_EQ(some.seeds, (std::vector<std::string>{"agent,3", "ui"}));

    SetKey("LogPath", "/var/log/lumavo");
    // A LogPath of usable length goes before the AppPath that is still set, and gets its closing
    // slash.
    EXPECT_EQ(LogSettings::Read(m_keys).folder, "/var/log/lumavo/");
}

}  // namespace
}  // namespace dovlog
