// LocalDatabases: the account database (data/account.db) and the logged-in user's database
// (data/<number>/user.db) with its schema and versions.
//
// Threads: any thread. The user database is handed out as a shared handle, so a statement that
// runs while a login of another account switches the file finishes on the file it started on.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "biz/Database/SqliteDB.h"

class LocalDatabases {
public:
    static constexpr int kSchemaVersion = 2;
    static constexpr const char* kAccountTable =
        "CREATE TABLE Account (id INTEGER PRIMARY KEY AUTOINCREMENT, Kelo TEXT, SecurityNumber "
        "TEXT, Password TEXT, IsRemember TEXT, IsAutoLogin TEXT, LoginTime TEXT)";
    static constexpr const char* kConfigurationTable =
        "CREATE TABLE configuration (key TEXT , _value TEXT)";

    LocalDatabases();
    ~LocalDatabases();
    LocalDatabases(const LocalDatabases&) = delete;
    LocalDatabases& operator=(const LocalDatabases&) = delete;

    SqliteDB& AccountDb() { return *m_accountDb; }
    // The current user database (never null; not open before a login).
    std::shared_ptr<SqliteDB> UserDb() const;

    // Opens account.db and creates its Account table (an existing table is fine).
    int OpenAccountDb(const std::string& path);
    // Opens user.db at path and brings its tables to the current version. Another path than the
    // open one replaces it (a login as another account). SQLite's result of the open.
    int OpenUserDb(const std::string& path);
    // The version stored for key; false (nothing known) when the query fails.
    static bool GetTableVersion(SqliteDB& db, const char* key, int& version);
    // Drops and creates the five data tables.
    static int RecreateUserTables(SqliteDB& db);
    void Close();

private:
    static int UpgradeTables(SqliteDB& db);

    std::unique_ptr<SqliteDB> m_accountDb;
    mutable std::mutex m_userLock;
    std::shared_ptr<SqliteDB> m_userDb;  // guarded by m_userLock
    std::string m_userPath;              // guarded by m_userLock
};
