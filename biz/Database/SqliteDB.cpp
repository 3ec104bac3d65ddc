/*
 * Runs SQL on one SQLite connection that threads can share. Exec, Insert, Query, ForEachRow and
 * Transaction all go through Run, which takes a cached prepared statement, binds the values, steps
 * through the rows and resets the statement for its next use. Text parameters pass through
 * AnsiToUtf8, while results come back as the bytes SQLite holds. Before Open and after Close, Run
 * answers -1.
 */
#include "biz/Database/SqliteDB.h"

#include "biz/Tools/StringUtil.h"

// The cells lie in one flat list with the column names as its first row, hence r + 1. With 3
// columns, row 1, column 2 is cell (1 + 1) * 3 + 2 = 8. NULL and positions out of range give an
// empty string.
std::string SqlTable::Text(int r, int c) const {
    size_t index = static_cast<size_t>((r + 1) * columns + c);
    if (r < 0 || c < 0 || c >= columns || index >= cells.size() || !cells[index]) return {};
    return *cells[index];
}

// The view points into SQLite's own memory and ends with the next step or reset, so copy it to
// keep it. The text is fetched before its byte count because fetching may convert the value and
// change its length.
std::string_view SqlRow::Text(int column) const {
    const unsigned char* text = sqlite3_column_text(m_stmt, column);
    if (!text) return {};
    return std::string_view(reinterpret_cast<const char*>(text),
                            static_cast<size_t>(sqlite3_column_bytes(m_stmt, column)));
}

SqliteDB::~SqliteDB() {
    Close();
}

int SqliteDB::Open(const std::string& path) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // An open database stays on its file whatever the path; call Close first to change it.
    if (m_db) return 0;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(AnsiToUtf8(path).c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it must still be closed;
        // closing null does nothing.
        sqlite3_close(db);
        return rc;
    }
    // Waits up to 500 ms for another connection's lock before a statement fails with SQLITE_BUSY.
    sqlite3_busy_timeout(db, 500);
    m_db = db;
    return SQLITE_OK;
}

void SqliteDB::Close() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Statements belong to the connection, so they are finalized first and forgotten; a later Open
    // must not find them in the cache.
    for (auto& [text, stmt] : m_statements) sqlite3_finalize(stmt);
    m_statements.clear();
    if (m_db) sqlite3_close_v2(m_db);
    m_db = nullptr;
}

bool SqliteDB::IsOpened() const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_db != nullptr;
}

int SqliteDB::Exec(const char* statement, const std::vector<SqlValue>& params) {
    return Run(statement, params, nullptr);
}

int SqliteDB::Insert(const char* statement, const std::vector<SqlValue>& params, int64_t& rowId) {
    // Held over both steps, so another thread's insert cannot change the last row id in between.
    // Run locks again, which the recursive mutex allows.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    int rc = Run(statement, params, nullptr);
    if (rc == SQLITE_OK) rowId = sqlite3_last_insert_rowid(m_db);
    return rc;
}

int SqliteDB::Query(const char* statement, const std::vector<SqlValue>& params, SqlTable& table) {
    return Run(statement, params, &table);
}

int SqliteDB::ForEachRow(const char* statement, const std::vector<SqlValue>& params,
                         const std::function<void(const SqlRow&)>& onRow) {
    return Run(statement, params, nullptr, &onRow);
}

// Holds the lock from BEGIN to the end, which keeps other threads' statements out of the
// transaction while body may still use this object. Any result but SQLITE_OK from body rolls back.
// Calls do not nest: SQLite refuses a second BEGIN.
int SqliteDB::Transaction(const std::function<int()>& body) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_db) return -1;
    int rc = Run("BEGIN TRANSACTION", {}, nullptr);
    if (rc != SQLITE_OK) return rc;
    rc = body();
    if (rc != SQLITE_OK) {
        Run("ROLLBACK TRANSACTION", {}, nullptr);
        return rc;
    }
    rc = Run("COMMIT TRANSACTION", {}, nullptr);
    // A failed commit can leave the transaction open, and the next BEGIN would then fail.
    if (rc != SQLITE_OK) Run("ROLLBACK TRANSACTION", {}, nullptr);
    return rc;
}

// On a cache hit rc is not written, so the caller must set it to SQLITE_OK beforehand. Entries
// stay until Close, so pass values as parameters instead of building them into the statement.
sqlite3_stmt* SqliteDB::Prepared(const char* statement, int& rc) {
    auto it = m_statements.find(statement);
    if (it != m_statements.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    rc = sqlite3_prepare_v2(m_db, statement, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) return nullptr;
    if (!stmt) {  // only blanks or a comment
        rc = SQLITE_MISUSE;
        return nullptr;
    }
    m_statements.emplace(statement, stmt);
    return stmt;
}

int SqliteDB::Run(const char* statement, const std::vector<SqlValue>& params, SqlTable* table,
                  const std::function<void(const SqlRow&)>* onRow) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_db) return -1;
    int rc = SQLITE_OK;
    sqlite3_stmt* stmt = Prepared(statement, rc);
    if (!stmt) return rc;
    for (size_t i = 0; i < params.size() && rc == SQLITE_OK; ++i) {
        int index = static_cast<int>(i + 1);
        if (const auto* n = std::get_if<int64_t>(&params[i])) {
            rc = sqlite3_bind_int64(stmt, index, *n);
        } else if (const auto* text = std::get_if<std::string>(&params[i])) {
            std::string utf8 = AnsiToUtf8(*text);
            // SQLITE_TRANSIENT makes SQLite copy the text; utf8 is gone before the statement is
            // stepped.
            rc = sqlite3_bind_text(stmt, index, utf8.data(), static_cast<int>(utf8.size()),
                                   SQLITE_TRANSIENT);
        } else {
            rc = sqlite3_bind_null(stmt, index);
        }
    }
    // Reached, for example, with more values than placeholders. The cached statement must not
    // carry half of its bindings into its next use.
    if (rc != SQLITE_OK) {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        return rc;
    }
    SqlTable result;
    result.columns = sqlite3_column_count(stmt);
    for (int c = 0; c < result.columns; ++c) {
        const char* name = sqlite3_column_name(stmt, c);
        result.cells.emplace_back(name ? name : "");
    }
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        // The callback runs under the lock with the statement in mid-step. It must not run the
        // same statement again, since the cache would hand back this very cursor.
        if (onRow) (*onRow)(SqlRow(stmt));
        if (!table) continue;
        for (int c = 0; c < result.columns; ++c) {
            const unsigned char* text = sqlite3_column_text(stmt, c);
            if (text) {
                result.cells.emplace_back(std::string(reinterpret_cast<const char*>(text),
                                                      static_cast<size_t>(sqlite3_column_bytes(stmt, c))));
            } else {
                result.cells.emplace_back(std::nullopt);
            }
        }
        ++result.rows;
    }
    // Done on errors too: a statement left unreset can keep its read lock on the database, and the
    // next use would find old bindings.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (rc != SQLITE_DONE) return rc;
    // The caller's table is replaced only after the last row was read, so a failed query leaves
    // its former content.
    if (table) *table = std::move(result);
    return SQLITE_OK;
}
