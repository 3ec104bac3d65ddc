/*
 * Checks how LocalDatabases creates, upgrades and switches its SQLite files, and how
 * CallLogService stores, groups and deletes calls in them. Each test works in a fresh home folder
 * and opens the files itself. Where a test needs a restart of the program, it lets one
 * LocalDatabases object go out of scope and opens the same path with a new one, so only the file
 * carries state across. Tables have version rows in the configuration table, and these decide on
 * opening whether a table is kept or created anew.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "biz/Database/LocalDatabases.h"
#include "biz/Services/CallLogService.h"
#include "biz/tests/BizTestEnv.h"

namespace {

// Returns the first column of every row as text. The check is EXPECT because ASSERT cannot be used
// in a function that returns a value; a failing statement is therefore reported and the test goes
// on.
std::vector<std::string> Column(SqliteDB& db, const char* statement) {
    SqlTable t;
    EXPECT_EQ(db.Query(statement, {}, t), 0) << statement;
    std::vector<std::string> out;
    for (int r = 0; r < t.rows; ++r) out.push_back(t.Text(r, 0));
    return out;
}

class DatabaseTest : public ::testing::Test {
protected:
    // Only the path is prepared here. No database is open yet, which lets tests check the
    // behaviour before the first open.
    void SetUp() override {
        m_dir = biztest::UseFreshHome(::testing::UnitTest::GetInstance()->current_test_info()->name());
        m_path = m_dir + "/user.db";
    }
    std::string m_dir;
    std::string m_path;
};

// SQLite keeps the text of each CREATE TABLE statement as written, so the comparison covers
// spacing and spelling too. Any edit to a statement in LocalDatabases, even of a blank, has to be
// made here as well.
TEST_F(DatabaseTest, NewUserDbHasTheExactSchemaAndFiveVersionRows) {
    LocalDatabases dbs;
    EXPECT_EQ(dbs.UserDb()->Exec("DELETE FROM CallLog"), -1);  // before the open
    ASSERT_EQ(dbs.OpenUserDb(m_path), 0);
    SqliteDB& db = *dbs.UserDb();
    // There is no ORDER BY, so the expected list also fixes the order in which the version rows
    // are written.
    EXPECT_EQ(Column(db, "SELECT key || '=' || _value FROM configuration"),
              (std::vector<std::string>{"contact=2", "calllog=2", "message=2", "albumtask=2",
                                        "activity=2"}));
    // SQLite adds sqlite_sequence by itself for AUTOINCREMENT tables, so it is left out. Names
    // sort by byte value, which puts the capitalised tables before albumTask.
    std::vector<std::string> schema =
        Column(db, "SELECT sql FROM sqlite_master WHERE type='table' AND name != 'sqlite_sequence' "
                   "ORDER BY name");
    EXPECT_EQ(schema, (std::vector<std::string>{
                          "CREATE TABLE Activity (id TEXT PRIMARY KEY, activity_id TEXT, type TEXT, "
                          "mark TEXT, desc TEXT, url TEXT, extendStr TEXT, createtime TEXT, "
                          "initialtime TEXT, expiredtime TEXT, isOpe TEXT)",
                          "CREATE TABLE CallLog (id INTEGER PRIMARY KEY AUTOINCREMENT, Kelo TEXT, "
                          "CallType INTEGER, StartTime LONG, EndTime LONG, Duration LONG)",
                          "CREATE TABLE Contact (id TEXT PRIMARY KEY , Kelo TEXT, Name TEXT,NickName "
                          "TEXT,Phone TEXT, HeadUrl TEXT,      CreateTime LONG,TimeStamp TEXT "
                          ",IsDeleted INTEGER , FriendState INTEGER ,SyncState INTEGER ,UserId TEXT)",
                          "CREATE TABLE albumTask (id INTEGER PRIMARY KEY AUTOINCREMENT ,imagesInfo "
                          "TEXT , sender TEXT ,    receviver TEXT,sendeStatus INTEGER ,timeStamp "
                          "LONG)",
                          "CREATE TABLE configuration (key TEXT , _value TEXT)",
                          "CREATE TABLE message (id TEXT PRIMARY KEY ,folderId TEXT,sender TEXT , "
                          "receiver TEXT , title TEXT , type TEXT ,body TEXT ,     readStatus "
                          "INTEGER , time TEXT,isDownLoad)"}));

    dbs.AccountDb();
    ASSERT_EQ(dbs.OpenAccountDb(m_dir + "/account.db"), 0);
    ASSERT_EQ(dbs.OpenAccountDb(m_dir + "/account.db"), 0);  // already open
    EXPECT_EQ(Column(dbs.AccountDb(), "SELECT sql FROM sqlite_master WHERE name='Account'"),
              std::vector<std::string>{LocalDatabases::kAccountTable});
}

// Covers both reasons for creating a table anew: message has the old version 1, and activity has
// no version row at all. CallLog is at version 2 and must keep its row through both opens.
TEST_F(DatabaseTest, OutdatedOrMissingVersionsRecreateOnlyTheirTables) {
    {
        // The inner block ends the first LocalDatabases before the loop opens the file again.
        LocalDatabases dbs;
        ASSERT_EQ(dbs.OpenUserDb(m_path), 0);
        SqliteDB& db = *dbs.UserDb();
        db.Exec("INSERT INTO CallLog (Kelo) VALUES ('1')");
        db.Exec("INSERT INTO message (id) VALUES ('m1')");
        db.Exec("UPDATE configuration SET _value='1' WHERE key='message'");
        db.Exec("DELETE FROM configuration WHERE key='activity'");
        db.Exec("INSERT INTO Activity (activity_id) VALUES ('a1')");
    }
    // The first pass must empty the two tables and set their versions to 2. The second pass shows
    // that this happens once only: with the versions now right, the row 'kept' survives.
    for (int open = 0; open < 2; ++open) {
        LocalDatabases dbs;
        ASSERT_EQ(dbs.OpenUserDb(m_path), 0);
        SqliteDB& db = *dbs.UserDb();
        EXPECT_EQ(Column(db, "SELECT Kelo FROM CallLog"), std::vector<std::string>{"1"});
        if (open == 0) {
            EXPECT_TRUE(Column(db, "SELECT id FROM message").empty());
            EXPECT_TRUE(Column(db, "SELECT activity_id FROM Activity").empty());
        }
        EXPECT_EQ(Column(db, "SELECT _value FROM configuration WHERE key='message'"),
                  std::vector<std::string>{"2"});
        EXPECT_EQ(Column(db, "SELECT _value FROM configuration WHERE key='activity'"),
                  std::vector<std::string>{"2"});
        if (open == 0) {
            db.Exec("INSERT INTO message (id) VALUES ('kept')");  // the second open keeps it
        } else {
            EXPECT_EQ(Column(db, "SELECT id FROM message"), std::vector<std::string>{"kept"});
        }
    }
}

// A version that cannot be read must not be taken for a missing one. Contact is set to version 1,
// so an open that could read it would create the table anew and lose c1; with the file locked, the
// row has to stay.
TEST_F(DatabaseTest, ALockedDatabaseDropsNothing) {
    {
        LocalDatabases dbs;
        ASSERT_EQ(dbs.OpenUserDb(m_path), 0);
        dbs.UserDb()->Exec("INSERT INTO CallLog (Kelo) VALUES ('1')");
        dbs.UserDb()->Exec("UPDATE configuration SET _value='1' WHERE key='contact'");
        dbs.UserDb()->Exec("INSERT INTO Contact (id, Kelo) VALUES ('c1', '2')");
    }
    // The lock needs a connection of its own, because a connection is not blocked by its own
    // transaction.
    SqliteDB other;
    ASSERT_EQ(other.Open(m_path), 0);
    ASSERT_EQ(other.Exec("BEGIN EXCLUSIVE"), 0);
    {
        LocalDatabases dbs;
        // The result of the open is not checked; what counts is what the file still holds after
        // the lock is released.
        dbs.OpenUserDb(m_path);  // every version query fails: nothing is dropped
    }
    ASSERT_EQ(other.Exec("COMMIT"), 0);
    EXPECT_EQ(Column(other, "SELECT id FROM Contact"), std::vector<std::string>{"c1"});
    EXPECT_EQ(Column(other, "SELECT Kelo FROM CallLog"), std::vector<std::string>{"1"});
}

// Opening another path gives a new SqliteDB object instead of reusing the old one. Whoever still
// holds the old shared pointer can go on using it, and it keeps reading a.db.
TEST_F(DatabaseTest, AnotherUserPathSwitchesTheUserDatabase) {
    LocalDatabases dbs;
    ASSERT_EQ(dbs.OpenUserDb(m_dir + "/a.db"), 0);
    std::shared_ptr<SqliteDB> first = dbs.UserDb();
    first->Exec("INSERT INTO CallLog (Kelo) VALUES ('a')");
    ASSERT_EQ(dbs.OpenUserDb(m_dir + "/b.db"), 0);
    EXPECT_NE(dbs.UserDb(), first);
    EXPECT_TRUE(Column(*dbs.UserDb(), "SELECT Kelo FROM CallLog").empty());
    EXPECT_EQ(Column(*first, "SELECT Kelo FROM CallLog"), std::vector<std::string>{"a"});
}

// Walks a call log through its life: adding, updating, paging with contact names, and deleting.
// The later checks rely on the ids 1 to 5 that the loop hands out in a fresh table.
TEST_F(DatabaseTest, CallLog) {
    LocalDatabases dbs;
    CallLogService calls(dbs);
    CallLogInfo info;
    info.number = "66000002";
    EXPECT_LT(calls.AddCallLog(info), 0);  // no user database yet
    ASSERT_EQ(dbs.OpenUserDb(m_path), 0);
    // c1 supplies the name and user id for an ordinary number. c2 gives 77770001 a stored name,
    // 'Other', that the page must not show.
    dbs.UserDb()->Exec(
        "INSERT INTO Contact (id, Kelo, Name, NickName, HeadUrl, UserId, SyncState) VALUES "
        "('c1', '66000002', '张三', 'zs', 'http://h/1.jpg', 'u2', 0), "
        "('c2', '77770001', 'Other', 'o', '', 'u3', 0)");
    // 66000002 occurs twice, as ids 1 and 3, to show how the page groups calls by number.
    const char* numbers[] = {"66000002", "66000003", "66000002", "77770001", "66000004"};
    int last = 0;
    for (int i = 0; i < 5; ++i) {
        CallLogInfo c;
        c.number = numbers[i];
        c.startTime = 100 + i;
        c.callType = i % 2;
        int id = calls.AddCallLog(c);
        EXPECT_EQ(id, last + 1);
        last = id;
    }
    // Only the end time and duration are filled in. The number in this record is empty, yet row 3
    // must keep its own, as the page below shows.
    CallLogInfo end;
    end.endTime = 500;
    end.duration = 30;
    EXPECT_EQ(calls.UpdateCallLog(3, end), 0);
    EXPECT_EQ(calls.UpdateCallLog(99, end), 0);  // no such row: nothing changes

    std::vector<CallLogInfo> page;
    ASSERT_EQ(calls.GetCallLogPage(page, 0, 10), 0);
    std::vector<std::string> order;
    for (const CallLogInfo& c : page) order.push_back(c.number);
    // One entry per number, the newest call first: ids 5, 4, 3 and 2. Call 1 is hidden behind call
    // 3, which has the same number.
    EXPECT_EQ(order, (std::vector<std::string>{"66000004", "77770001", "66000002", "66000003"}));
    // The service number gets its fixed name even though a contact row exists for it.
    EXPECT_EQ(page[1].name, "Lumavo客服");
    EXPECT_EQ(page[2].id, 3);
    EXPECT_EQ(page[2].duration, 30);
    EXPECT_EQ(page[2].name, "张三");
    EXPECT_EQ(page[2].userId, "u2");
    EXPECT_EQ(page[0].name, "");

    std::vector<CallLogInfo> second;
    // Picks the third entry of the grouped list above, after those of calls 5 and 4.
    ASSERT_EQ(calls.GetCallLogPage(second, 2, 1), 0);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].number, "66000002");
    std::vector<CallLogInfo> beyond;
    EXPECT_EQ(calls.GetCallLogPage(beyond, 10, 5), 0);
    EXPECT_TRUE(beyond.empty());

    std::vector<CallLogInfo> byNumber;
    EXPECT_EQ(calls.GetCallLogsByNumber("66000002", byNumber), 0);
    // The query by number does not group, so calls 1 and 3 both come back.
    EXPECT_EQ(byNumber.size(), 2u);
    EXPECT_EQ(calls.DeleteCallLogsByNumber("66000002"), 0);
    // Call 1 already went with its number, so this deletes nothing and still counts as success.
    EXPECT_EQ(calls.DeleteCallLog(1), 0);
    // Emptied so that the check below sees only the new query's result and not the two earlier
    // rows.
    byNumber.clear();
    EXPECT_EQ(calls.GetCallLogsByNumber("66000002", byNumber), 0);
    EXPECT_TRUE(byNumber.empty());
    EXPECT_EQ(calls.DeleteAllCallLogs(), 0);

    // A failed insert reports its error, never an older id.
    dbs.UserDb()->Exec("DROP TABLE CallLog");
    // SQLite still remembers the last inserted id, here 5, after an insert fails, so the id may be
    // read only when the insert has succeeded.
    EXPECT_LT(calls.AddCallLog(info), 0);
}

}  // namespace
