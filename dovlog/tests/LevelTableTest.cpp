/*
 * Tests the shared level table: seeding, registering modules, finding their slots and changing
 * levels. Several objects opened on one name stand for several processes, and one test forks a
 * real second process. The last test looks at the shared memory object itself for its mode and
 * size.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dovlog/CdovLogShareMem.h"
#include "dovlog/tests/TestSupport.h"

namespace dovlog {
namespace {

// Holds the shared memory name through which the tables of one test meet.
class DovLogLevelTable : public testing::Test {
protected:
    test::TableName m_name;
};

TEST_F(DovLogLevelTable, FirstProcessSeedsAndLaterOnesReadTheSameLevels) {
    CdovLogShareMem first(m_name.str());
    ASSERT_TRUE(first.Open({"agent,3", "ui,5"}));
    EXPECT_EQ(first.Register("agent"), 3);
    EXPECT_EQ(first.Register("ui"), 5);
    EXPECT_EQ(first.Register("tool"), 9);
    EXPECT_EQ(first.Find("tool"), first.Find("tool"));
    // The pointer difference counts slots: agent has the first, ui the second and tool the next
    // free one.
    EXPECT_EQ(first.Find("tool") - first.Find("agent"), 2);  // the third slot

    CdovLogShareMem second(m_name.str());
    ASSERT_TRUE(second.Open({"agent,1", "other,2"}));  // the table exists: no seeding
    // Still 3 from the first seeding, not the 1 passed to this Open.
    EXPECT_EQ(second.Register("agent"), 3);
    EXPECT_EQ(second.Register("tool"), 9);
    EXPECT_EQ(second.Find("other"), nullptr);
    // The change made through one mapping must show through the other.
    second.SetLevel("agent", 0);
    EXPECT_EQ(CdovLogShareMem::LoadLevel(first.Find("agent")), 0);
}

TEST_F(DovLogLevelTable, SeedWithoutCommaLeavesItsSlotFreeForTheNextModule) {
    CdovLogShareMem table(m_name.str());
    // Seeds are placed by their position: agent in slot 1, nothing in 2, ui in 3, nothing in 4.
    ASSERT_TRUE(table.Open({"agent,3", "no comma", "ui,5", ",4"}));
    // The seeded ui with level 5 sits behind the free slot, so the scan does not get that far and
    // the new entry starts at 9.
    EXPECT_EQ(table.Register("ui"), 9);  // the scan stops at the free slot 2 and takes it
    EXPECT_EQ(table.Find("ui") - table.Find("agent"), 1);
    EXPECT_EQ(table.Register("late"), 9);  // the slot of ",4" stayed free too
}

TEST_F(DovLogLevelTable, ThirtyThirdModuleIsRefusedAndUnknownNamesChangeNothing) {
    CdovLogShareMem table(m_name.str());
    ASSERT_TRUE(table.Open({}));
    // The names m0 to m31 take up the slots, so m32 is one too many.
    for (int i = 0; i < kLevelSlotCount; ++i) {
        ASSERT_EQ(table.Register("m" + std::to_string(i)), 9) << i;
    }
    EXPECT_EQ(table.Register("m32"), -1);
    EXPECT_EQ(table.Find("m32"), nullptr);
    // Setting the level of an unknown name must not hit another module's slot; the loop below
    // looks at each one.
    table.SetLevel("m32", 1);
    for (int i = 0; i < kLevelSlotCount; ++i) {
        EXPECT_EQ(CdovLogShareMem::LoadLevel(table.Find("m" + std::to_string(i))), 9);
    }
    EXPECT_EQ(table.Register(""), -1);
}

TEST_F(DovLogLevelTable, LongNamesKeepTheirLast15BytesEverywhere) {
    const std::string agent = "/opt/lumavo/sdklog/ZrSipSDK";  // ends "sdklog/ZrSipSDK"
    // The tail is 6 + 1 + 8 = 15 bytes; a name of exactly 15 bytes is kept whole.
    EXPECT_EQ(CdovLogShareMem::SlotName(agent), "sdklog/ZrSipSDK");
    EXPECT_EQ(CdovLogShareMem::SlotName("exactly15bytes!"), "exactly15bytes!");

    CdovLogShareMem table(m_name.str());
    ASSERT_TRUE(table.Open({"/usr/lib/lumavo/sdklog/ZrSipSDK,2"}));
    EXPECT_EQ(table.Register(agent), 2);  // seeds follow the same rule
    // The seed, the registered name and this one start in different folders but share the tail, so
    // they mean one slot.
    table.SetLevel("/home/x/sdklog/ZrSipSDK", 4);
    EXPECT_EQ(CdovLogShareMem::LoadLevel(table.Find(agent)), 4);
    EXPECT_EQ(table.Register("sdklog/ZrSipSDK"), 4);
    // Exactly 15 bytes long, this name keeps its folder part and so differs from the other tail.
    EXPECT_EQ(table.Register("/other/ZrSipSDK"), 9);  // a different tail, another slot
}

TEST_F(DovLogLevelTable, TwoProcessesShareOneTable) {
    CdovLogShareMem parent(m_name.str());
    ASSERT_TRUE(parent.Open({}));
    ASSERT_EQ(parent.Register("parent"), 9);

    // Two pipes put the processes in order: the child reports once its entry is in place, then
    // waits until the parent has changed the parent's level to 5.
    int toChild[2], toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child maps the table on its own and reports what it sees through its exit code.
        CdovLogShareMem child(m_name.str());
        char go = 0;
        // Each failed step sets a bit of its own, so the exit code tells which ones failed and 0
        // means none did.
        int code = 0;
        // The parent created the table before the fork, so the child's seed with level 1 must have
        // no effect.
        if (!child.Open({"parent,1"}) || child.Register("parent") != 9) code |= 1;
        if (child.Register("child") != 9) code |= 2;
        child.SetLevel("child", 2);
        if (write(toParent[1], "x", 1) != 1 || read(toChild[0], &go, 1) != 1) code |= 4;
        if (CdovLogShareMem::LoadLevel(child.Find("parent")) != 5) code |= 8;
        // Ends the child without unwinding the test or running exit handlers, so its copies of the
        // fixture and of the test framework do nothing more.
        _exit(code);
    }
    char ready = 0;
    ASSERT_EQ(read(toParent[0], &ready, 1), 1);
    // Stops the test at a missing slot before its level is loaded.
    ASSERT_NE(parent.Find("child"), nullptr);
    EXPECT_EQ(CdovLogShareMem::LoadLevel(parent.Find("child")), 2);
    parent.SetLevel("parent", 5);
    ASSERT_EQ(write(toChild[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The exit code below has a meaning only if the child ended normally.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) close(fd);
}

TEST_F(DovLogLevelTable, PrivateToTheUserAndRefusedWhenOpenToOthers) {
    CdovLogShareMem table(m_name.str());
    ASSERT_TRUE(table.Open({}));
    struct stat st {};
    int fd = shm_open(m_name.str().c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fstat(fd, &st), 0);
    close(fd);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 640);

    test::TableName opened;
    fd = shm_open(opened.str().c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // Unlike the mode given to shm_open, fchmod is not narrowed by the umask, so the object really
    // is open to others.
    fchmod(fd, 0666);
    close(fd);
    CdovLogShareMem refused(opened.str());
    EXPECT_FALSE(refused.Open({}));
    // After a refused Open the table answers as a full one does: level -1 and no slot.
    EXPECT_EQ(refused.Register("agent"), -1);
    EXPECT_EQ(refused.Find("agent"), nullptr);
}

}  // namespace
}  // namespace dovlog
