// The installer check over stamped packages in a per-test "update" folder: which package is
// offered, how OK starts it and what Cancel, missing folders and unsafe files do.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include "client/main/InstallerCheck.h"
#include "client/tests/ClientTestSupport.h"
#include "testing/clienthome/ProgramRecorder.h"

namespace {

using lumavo::doubles::ProgramRecorder;
using veltro::VersionParts;

// The base class is built before this one's members, so the home folder already exists when
// recorder takes its path. Tests place stamped copies of the recorder program as packages; a
// package that gets started shows up in recorder, and what the check logged shows up in log.
class InstallerCheckTest : public veltro::testing::ClientWindowTest {
protected:
    InstallerCheckTest() : recorder(home.Path()) {
        ::mkdir(Update().c_str(), 0700);
    }

    std::string Update() const { return home.File("update"); }
    // ASSERT_TRUE leaves just this helper on failure; the test itself runs on, with the failure
    // recorded.
    void Place(const std::string& name, VersionParts version) {
        ASSERT_TRUE(ProgramRecorder::PlaceCopy(Update() + "/" + name, version));
    }
    // The names of the folder in the order the file system lists them.
    std::vector<std::string> Listed() const {
        // readdir gives names unsorted and includes "." and "..", so a caller has to pick out the
        // names it placed.
        std::vector<std::string> names;
        DIR* dir = ::opendir(Update().c_str());
        while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
        ::closedir(dir);
        return names;
    }

    ProgramRecorder recorder;
    veltro::testing::LogCapture log;
};

// One row of the version table. The field offered holds the expected version text, not a file
// name; nullptr stands for result -1 with an untouched, empty path.
struct OfferCase {
    const char* what;
    VersionParts program;
    std::vector<std::pair<std::string, VersionParts>> packages;
    const char* offered;  // nullptr: none
};

TEST_F(InstallerCheckTest, OffersOnlyANewerPackageAndTheHighestOfThem) {
    const OfferCase cases[] = {
        {"newest of three", {1, 5, 0, 0}, {{"a.exe", {2, 0, 0, 1}}, {"b.exe", {1, 9, 9, 9}}}, "2.0.0.1"},
        {"higher minor before lower build", {1, 0, 0, 5}, {{"c.exe", {1, 1, 0, 0}}, {"d.exe", {1, 0, 0, 9}}}, "1.1.0.0"},
        {"equal to the program", {1, 5, 0, 0}, {{"e.exe", {1, 5, 0, 0}}}, nullptr},
        {"lower major, higher build", {2, 0, 0, 0}, {{"f.exe", {1, 0, 9, 0}}}, nullptr},
        {"no version note", {0, 0, 0, 0}, {{"g.txt", {9, 0, 0, 0}}}, nullptr},
        {"case of the suffix", {1, 0, 0, 0}, {{"H.EXE", {1, 0, 0, 1}}}, "1.0.0.1"},
    };
    for (const OfferCase& c : cases) {
        std::filesystem::remove_all(Update());
        ::mkdir(Update().c_str(), 0700);
        for (const auto& [name, version] : c.packages) Place(name, version);
        std::string path;
        std::string version;
        const int result = veltro::CheckUpdateAgainst(Update().c_str(), c.program, path, version);
        if (!c.offered) {
            EXPECT_EQ(result, -1) << c.what;
            EXPECT_TRUE(path.empty()) << c.what;
            continue;
        }
        EXPECT_EQ(result, 0) << c.what;
        EXPECT_EQ(version, c.offered) << c.what;
    }
}

TEST_F(InstallerCheckTest, OkStartsTheFirstListedOfTwoEqualPackagesWithSlashS) {
    Place("one.exe", {2, 0, 0, 1});
    Place("old.exe", {1, 9, 9, 9});
    Place("two.exe", {2, 0, 0, 1});
    // Of two packages with the same version the first one listed wins, and that order belongs to
    // the file system. The expected name is therefore worked out from the same listing instead of
    // being fixed to one.exe or two.exe.
    std::string first;
    for (const std::string& name : Listed()) {
        if (name == "one.exe" || name == "two.exe") {
            first = name;
            break;
        }
    }
    // The answer has to wait in the queue before OfferPackage runs, because the box is answered
    // inside that call.
    driver.QueueBoxAnswer(lumavo::ui::IDOK);
    EXPECT_TRUE(veltro::OfferPackage(Update(), {1, 5, 0, 0}));
    ASSERT_EQ(driver.BoxesShown().size(), 1u);
    EXPECT_EQ(driver.BoxesShown()[0].text, "检查到Lumavo有新版本2.0.0.1，是否立即安装。");
    EXPECT_EQ(driver.BoxesShown()[0].caption, "Lumavo");
    EXPECT_EQ(driver.BoxesShown()[0].type, lumavo::ui::MB_OKCANCEL | lumavo::ui::MB_ICONQUESTION);
    const auto start = recorder.Next();
    ASSERT_TRUE(start);
    EXPECT_EQ(start->folder, Update());
    EXPECT_EQ(start->argv, (std::vector<std::string>{Update() + "/" + first, "/S"}));
    EXPECT_EQ(log.Count("Find a package:'"), 3);
}

TEST_F(InstallerCheckTest, CancelGoesOnAndAsksAgainNextTime) {
    Place("new.exe", {3, 0, 0, 0});
    driver.QueueBoxAnswer(lumavo::ui::IDCANCEL);
    // One answer for each call. Two boxes at the end prove that a Cancel is not remembered.
    driver.QueueBoxAnswer(lumavo::ui::IDCANCEL);
    EXPECT_FALSE(veltro::OfferPackage(Update(), {1, 0, 0, 0}));
    EXPECT_FALSE(veltro::OfferPackage(Update(), {1, 0, 0, 0}));
    EXPECT_EQ(driver.BoxesShown().size(), 2u);
    EXPECT_FALSE(recorder.Next(std::chrono::milliseconds(0)));
}

TEST_F(InstallerCheckTest, MissingEmptyAndUnsafeFoldersOfferNothing) {
    std::string path;
    std::string version;
    // A null or empty path returns before the start line is logged, which is why the count below
    // is 0.
    EXPECT_EQ(veltro::CheckUpdateAgainst(nullptr, {}, path, version), -1);
    EXPECT_EQ(veltro::CheckUpdateAgainst("", {}, path, version), -1);
    EXPECT_EQ(log.Count("start check update dir:"), 0);

    const std::string missing = home.File("nothing-here");
    EXPECT_EQ(veltro::CheckUpdateAgainst(missing.c_str(), {}, path, version), -1);
    EXPECT_EQ(log.Count("end check update dir not exist"), 1);

    EXPECT_EQ(veltro::CheckUpdateAgainst(Update().c_str(), {}, path, version), -1);
    // The folder is part of the search text, so the start line of any other folder would not be
    // counted here.
    EXPECT_EQ(log.Count("start check update dir:" + Update()), 1);
    EXPECT_EQ(log.Count("end check update from directory, package:!!!"), 1);
    EXPECT_EQ(log.Count("Find a package"), 0);

    Place("shared.exe", {9, 0, 0, 0});
    ::chmod((Update() + "/shared.exe").c_str(), 0770);
    EXPECT_EQ(veltro::CheckUpdateAgainst(Update().c_str(), {1, 0, 0, 0}, path, version), -1);
    ::chmod((Update() + "/shared.exe").c_str(), 0700);
    ::chmod(Update().c_str(), 0777);
    EXPECT_EQ(veltro::CheckUpdateAgainst(Update().c_str(), {1, 0, 0, 0}, path, version), -1);
    ::chmod(Update().c_str(), 0700);
    // With both modes back at 0700 the same package is accepted, which ties the refusals to the
    // modes alone.
    EXPECT_EQ(veltro::CheckUpdateAgainst(Update().c_str(), {1, 0, 0, 0}, path, version), 0);
    // CheckUpdateAgainst only looks and reports; the question to the user belongs to OfferPackage.
    EXPECT_TRUE(driver.BoxesShown().empty());
}

}  // namespace
