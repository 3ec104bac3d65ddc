/*
 * Stores promotions by activity id and hands back the newest one not yet claimed. StoreActivities
 * first collects the ids the table already holds through KnownActivityIds, then inserts the rest,
 * so an existing row is left as it is. That preserves a claim: once MarkActivityClaimed has set
 * isOpe to 1, receiving the same promotion again does not reset it, and GetNewestActivity passes
 * over it. Numbers are bound as decimal text and parsed back by CellInt64.
 */
#include "biz/Services/ActivityStore.h"

#include <cstdlib>
#include <set>
#include <string>

namespace ActivityStore {

namespace {

// The known ids among the list, asked in chunks of bound parameters.
int KnownActivityIds(SqliteDB& db, const std::vector<ActivityInfo>& list, std::set<std::string>& known) {
    // Entry n-1 has n placeholders, so the SQL text stays constant and the ids are bound as
    // parameters.
    static const char* const kQueries[] = {
        "SELECT activity_id FROM Activity WHERE activity_id IN (?)",
        "SELECT activity_id FROM Activity WHERE activity_id IN (?,?)",
        "SELECT activity_id FROM Activity WHERE activity_id IN (?,?,?)",
        "SELECT activity_id FROM Activity WHERE activity_id IN (?,?,?,?)",
        "SELECT activity_id FROM Activity WHERE activity_id IN (?,?,?,?,?)",
        "SELECT activity_id FROM Activity WHERE activity_id IN (?,?,?,?,?,?)",
        "SELECT activity_id FROM Activity WHERE activity_id IN (?,?,?,?,?,?,?)",
        "SELECT activity_id FROM Activity WHERE activity_id IN (?,?,?,?,?,?,?,?)",
    };
    const size_t chunk = sizeof(kQueries) / sizeof(kQueries[0]);
    for (size_t start = 0; start < list.size(); start += chunk) {
        // With 19 records the passes take 8, 8 and 3 ids, the last one using kQueries[2].
        size_t n = std::min(chunk, list.size() - start);
        std::vector<SqlValue> ids;
        for (size_t i = 0; i < n; ++i) ids.emplace_back(list[start + i].activityId);
        SqlTable rows;
        int rc = db.Query(kQueries[n - 1], ids, rows);
        if (rc != 0) return rc;
        for (int r = 0; r < rows.rows; ++r) known.insert(rows.Text(r, 0));
    }
    return 0;
}

// Reads row 0, so the caller must have checked that a row exists; text without a leading number
// gives 0.
int64_t CellInt64(const SqlTable& t, int c) {
    return std::strtoll(t.Text(0, c).c_str(), nullptr, 10);
}

}  // namespace

int StoreActivities(SqliteDB& db, const std::vector<ActivityInfo>& list) {
    // Tested before the empty list, so a closed database gives -1 even with nothing to store.
    if (!db.IsOpened()) return -1;
    if (list.empty()) return 0;
    return db.Transaction([&db, &list] {
        std::set<std::string> known;
        int rc = KnownActivityIds(db, list, known);
        if (rc != 0) return rc;
        for (const ActivityInfo& a : list) {
            // The set also takes in each id as it is handled, so of two records with the same id
            // in one list the first is stored and the second skipped.
            if (!known.insert(a.activityId).second) continue;
            rc = db.Exec(
                "INSERT INTO Activity (activity_id, type, mark, desc, url, extendStr, createtime, "
                "initialtime, expiredtime, isOpe) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {a.activityId, std::to_string(a.orderType), a.activityMark, a.description, a.url,
                 a.extendStr, std::to_string(a.timestamp), std::to_string(a.activityInitialTime),
                 std::to_string(a.activityExpireTime), std::to_string(a.isOpe)});
            if (rc != 0) return rc;
        }
        return 0;
    });
}

ActivityInfo GetNewestActivity(SqliteDB& db) {
    ActivityInfo a;
    SqlTable t;
    // A failed query and an empty result both return the default record, so the caller cannot tell
    // them apart.
    if (db.Query("SELECT activity_id, type, mark, desc, url, extendStr, createtime, initialtime, "
                 "expiredtime, isOpe FROM Activity WHERE isOpe='0' ORDER BY createtime DESC "
                 "LIMIT 1",
                 {}, t) != 0 ||
        t.rows == 0)
        return a;
    a.activityId = t.Text(0, 0);
    a.orderType = static_cast<int32_t>(CellInt64(t, 1));
    a.activityMark = t.Text(0, 2);
    a.description = t.Text(0, 3);
    a.url = t.Text(0, 4);
    a.extendStr = t.Text(0, 5);
    a.timestamp = CellInt64(t, 6);
    a.activityInitialTime = CellInt64(t, 7);
    a.activityExpireTime = CellInt64(t, 8);
    a.isOpe = static_cast<int32_t>(CellInt64(t, 9));
    return a;
}

int MarkActivityClaimed(SqliteDB& db, const std::string& activityId) {
    return db.Exec("UPDATE Activity SET isOpe='1' WHERE activity_id=?", {activityId});
}

}  // namespace ActivityStore
