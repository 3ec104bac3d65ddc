/*
 * Opens the account database and the user's database and keeps the user's tables at the current
 * schema version. OpenUserDb prepares a new connection aside: a new file gets its version rows and
 * tables in one transaction, an existing one has its outdated tables recreated, and then the
 * shared handle is swapped under m_userLock. Versions live in the configuration table, one key per
 * data table. Recreating a table discards its rows.
 */
#include "biz/Database/LocalDatabases.h"

#include <cstdlib>

namespace {

struct UserTable {
    const char* versionKey;
    const char* drop;
    const char* create;
};

// In the order of the version rows.
const UserTable kUserTables[] = {
    {"contact", "DROP TABLE Contact",
     "CREATE TABLE Contact (id TEXT PRIMARY KEY , Kelo TEXT, Name TEXT,NickName TEXT,Phone TEXT, "
     "HeadUrl TEXT,      CreateTime LONG,TimeStamp TEXT ,IsDeleted INTEGER , FriendState INTEGER "
     ",SyncState INTEGER ,UserId TEXT)"},
    {"calllog", "DROP TABLE CallLog",
     "CREATE TABLE CallLog (id INTEGER PRIMARY KEY AUTOINCREMENT, Kelo TEXT, CallType INTEGER, "
     "StartTime LONG, EndTime LONG, Duration LONG)"},
    {"message", "DROP TABLE message",
     "CREATE TABLE message (id TEXT PRIMARY KEY ,folderId TEXT,sender TEXT , receiver TEXT , "
     "title TEXT , type TEXT ,body TEXT ,     readStatus INTEGER , time TEXT,isDownLoad)"},
    {"albumtask", "DROP TABLE albumTask",
     "CREATE TABLE albumTask (id INTEGER PRIMARY KEY AUTOINCREMENT ,imagesInfo TEXT , sender TEXT "
     ",    receviver TEXT,sendeStatus INTEGER ,timeStamp LONG)"},
    {"activity", "DROP TABLE Activity",
     "CREATE TABLE Activity (id TEXT PRIMARY KEY, activity_id TEXT, type TEXT, mark TEXT, desc "
     "TEXT, url TEXT, extendStr TEXT, createtime TEXT, initialtime TEXT, expiredtime TEXT, isOpe "
     "TEXT)"},
};

// The order in which the tables are recreated.
const int kRecreateOrder[] = {1, 0, 2, 3, 4};

// If the drop fails for another reason than a missing table, the create meets the table still
// there and fails, so the caller gets an error.
int RecreateTable(SqliteDB& db, const UserTable& table) {
    db.Exec(table.drop);  // a missing table is fine
    return db.Exec(table.create);
}

// The configuration table has no unique constraint on key, so an INSERT alone would add a second
// row. An existing key is therefore looked up first and updated.
int SetVersionRow(SqliteDB& db, const char* key) {
    SqlTable rows;
    int rc = db.Query("SELECT _value FROM configuration WHERE key=?", {std::string(key)}, rows);
    if (rc != SQLITE_OK) return rc;
    const std::string version = std::to_string(LocalDatabases::kSchemaVersion);
    if (rows.rows > 0)
        return db.Exec("UPDATE configuration SET _value=? WHERE key=?", {version, std::string(key)});
    return db.Exec("INSERT INTO configuration (key, _value) VALUES (?, ?)",
                   {std::string(key), version});
}

}  // namespace

LocalDatabases::LocalDatabases()
    : m_accountDb(std::make_unique<SqliteDB>()), m_userDb(std::make_shared<SqliteDB>()) {}

LocalDatabases::~LocalDatabases() {
    Close();
}

// Returns a copy of the handle made under the lock. The copy keeps its connection alive after
// OpenUserDb has swapped in another one.
std::shared_ptr<SqliteDB> LocalDatabases::UserDb() const {
    std::lock_guard<std::mutex> guard(m_userLock);
    return m_userDb;
}

int LocalDatabases::OpenAccountDb(const std::string& path) {
    int rc = m_accountDb->Open(path);
    if (rc == SQLITE_OK) m_accountDb->Exec(kAccountTable);
    return rc;
}

int LocalDatabases::OpenUserDb(const std::string& path) {
    {
        // The same path already open needs no work. The lock is released before the slow opening
        // below, so UserDb() keeps answering with the previous database meanwhile.
        std::lock_guard<std::mutex> guard(m_userLock);
        if (m_userDb->IsOpened() && m_userPath == path) return SQLITE_OK;
    }
    auto db = std::make_shared<SqliteDB>();
    int rc = db->Open(path);
    if (rc == SQLITE_OK) {
        // The statement has no IF NOT EXISTS, so it succeeds only on a file without this table,
        // that is, a new one. On an existing file it fails and the data is left to UpgradeTables.
        if (db->Exec(kConfigurationTable) == SQLITE_OK) {
            // If this transaction is rolled back, the configuration table stays but is empty.
            // UpgradeTables then reads version 0 for the tables and creates them one by one.
            db->Transaction([&db] {
                for (const UserTable& table : kUserTables) {
                    int insert = db->Exec("INSERT INTO configuration (key, _value) VALUES (?, ?)",
                                          {std::string(table.versionKey),
                                           std::to_string(kSchemaVersion)});
                    if (insert != SQLITE_OK) return insert;
                }
                return RecreateUserTables(*db);
            });
        }
        UpgradeTables(*db);
        // Lookups by number (merges, call-log pages, message relations); the tables' own texts stay as they are.
        db->Exec("CREATE INDEX IF NOT EXISTS ContactKelo ON Contact (Kelo)");
        db->Exec("CREATE INDEX IF NOT EXISTS CallLogKelo ON CallLog (Kelo, id)");
        db->Exec("CREATE INDEX IF NOT EXISTS MessageSender ON message (sender)");
        db->Exec("CREATE INDEX IF NOT EXISTS MessageReceiver ON message (receiver)");
    }
    std::lock_guard<std::mutex> guard(m_userLock);
    // After a failed open an unopened database takes the place of the previous one, so the handle
    // is never null, and the empty path lets the next call try again.
    m_userDb = rc == SQLITE_OK ? db : std::make_shared<SqliteDB>();
    m_userPath = rc == SQLITE_OK ? path : std::string();
    return rc;
}

// Takes the last row if a key occurs more than once. A key without a row gives 0, which differs
// from kSchemaVersion and so leads to a rebuild; on false, version is left untouched.
bool LocalDatabases::GetTableVersion(SqliteDB& db, const char* key, int& version) {
    SqlTable rows;
    if (db.Query("SELECT _value FROM configuration WHERE key=?", {std::string(key)}, rows) !=
        SQLITE_OK)
        return false;
    version = rows.rows > 0 ? std::atoi(rows.Text(rows.rows - 1, 0).c_str()) : 0;
    return true;
}

// Stops at the first error and does not undo the tables already recreated; run it inside a
// Transaction, as OpenUserDb does, to get all or nothing.
int LocalDatabases::RecreateUserTables(SqliteDB& db) {
    for (int index : kRecreateOrder) {
        int rc = RecreateTable(db, kUserTables[index]);
        if (rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
}

int LocalDatabases::UpgradeTables(SqliteDB& db) {
    int result = SQLITE_OK;
    for (const UserTable& table : kUserTables) {
        int version = 0;
        // A failed query skips the table, because dropping it on an unknown version would lose
        // data. Any other version, also a higher one, is rebuilt: a stored 1 or 3 both end as 2.
        if (!GetTableVersion(db, table.versionKey, version) || version == kSchemaVersion) continue;
        // Drop, create and version row succeed or roll back together, so a table never carries the
        // new version without the new layout. One table's failure does not stop the rest; the last
        // error is returned.
        int rc = db.Transaction([&db, &table] {
            int step = RecreateTable(db, table);
            return step == SQLITE_OK ? SetVersionRow(db, table.versionKey) : step;
        });
        if (rc != SQLITE_OK) result = rc;
    }
    return result;
}

void LocalDatabases::Close() {
    {
        std::lock_guard<std::mutex> guard(m_userLock);
        // Closes the connection itself, so handles still held elsewhere answer -1 from now on,
        // unlike after a switch of accounts. Lock order is m_userLock first, then the database's
        // own lock.
        m_userDb->Close();
        m_userPath.clear();
    }
    m_accountDb->Close();
}
