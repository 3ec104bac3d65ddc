// SqliteDB: one SQLite connection. Every statement runs under the connection's lock, on
// prepare/bind/step: values travel only as bound parameters, statement texts are the callers'
// literals (prepared once and kept). Texts are UTF-8.
//
// Threads: any thread. The lock is re-entrant, so Transaction can run several statements
// atomically with respect to other users of the connection.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

// A bound value: NULL, an integer or a text.
using SqlValue = std::variant<std::nullptr_t, int64_t, std::string>;

// The rows of a query in the shape of sqlite3_get_table: the first row holds the column names,
// then rows x columns cells (nothing for SQL NULL).
struct SqlTable {
    int rows = 0;
    int columns = 0;
    std::vector<std::optional<std::string>> cells;

    // The cell of data row r (0-based) and column c; empty text for NULL.
    std::string Text(int r, int c) const;
};

// One result row while a query steps; valid only inside the row callback.
class SqlRow {
public:
    explicit SqlRow(sqlite3_stmt* stmt) : m_stmt(stmt) {}
    // The cell's text (empty for NULL); the view lives until the callback returns.
    std::string_view Text(int column) const;
    int64_t Int(int column) const { return sqlite3_column_int64(m_stmt, column); }

private:
    sqlite3_stmt* m_stmt;
};

class SqliteDB {
public:
    SqliteDB() = default;
    ~SqliteDB();
    SqliteDB(const SqliteDB&) = delete;
    SqliteDB& operator=(const SqliteDB&) = delete;

    // 0 when already open; else SQLite's result of opening (the file is created when missing).
    int Open(const std::string& path);
    void Close();
    bool IsOpened() const;

    // -1 when not open; else SQLite's result (SQLITE_OK, or the error of prepare or step).
    int Exec(const char* statement, const std::vector<SqlValue>& params = {});
    // As Exec, and the row id of the insert, read under the same lock.
    int Insert(const char* statement, const std::vector<SqlValue>& params, int64_t& rowId);
    // -1 when not open; else SQLite's result; table filled on SQLITE_OK.
    int Query(const char* statement, const std::vector<SqlValue>& params, SqlTable& table);
    // As Query, handing each row to onRow instead of collecting a table.
    int ForEachRow(const char* statement, const std::vector<SqlValue>& params,
                   const std::function<void(const SqlRow&)>& onRow);
    // Runs body between "BEGIN TRANSACTION" and "COMMIT TRANSACTION" under the lock; a body that
    // returns nonzero rolls back. -1 when not open.
    int Transaction(const std::function<int()>& body);

private:
    int Run(const char* statement, const std::vector<SqlValue>& params, SqlTable* table,
            const std::function<void(const SqlRow&)>* onRow = nullptr);
    // The prepared statement of the text, kept for reuse; null with rc set on failure.
    sqlite3_stmt* Prepared(const char* statement, int& rc);

    mutable std::recursive_mutex m_lock;
    sqlite3* m_db = nullptr;  // guarded by m_lock
    std::unordered_map<std::string, sqlite3_stmt*> m_statements;  // guarded by m_lock
};
