/*
 * Holds the SQL for contacts and their sync stamp, working on whichever open database the caller
 * passes, so the calls can also run inside a caller's transaction. SyncState drives the reads: 0
 * selects rows in step with the service, 1 those waiting for upload. Names pass through in the
 * encoding they arrive in; conversion is left to the callers. The stamp lives as one value in the
 * configuration table and is replaced only by a greater one.
 */
#include "biz/Services/ContactStore.h"

#include <cstdlib>

namespace ContactStore {

namespace {

// ContactFromRow reads by position, so a column added or moved here must be changed there too;
// SyncState, for example, is index 10.
const char* const kContactColumns =
    "id, Kelo, Name, NickName, Phone, HeadUrl, CreateTime, TimeStamp, IsDeleted, FriendState, "
    "SyncState, UserId";

ContactInfo ContactFromRow(const SqlTable& t, int r) {
    auto number = [&](int c) { return static_cast<int32_t>(std::strtoll(t.Text(r, c).c_str(), nullptr, 10)); };
    ContactInfo c;
    c.id = t.Text(r, 0);
    c.keloNumber = t.Text(r, 1);
    c.name = t.Text(r, 2);
    c.nickname = t.Text(r, 3);
    c.phone = t.Text(r, 4);
    c.headUrl = t.Text(r, 5);
    c.createTime = number(6);
    c.timeStamp = t.Text(r, 7);
    c.isDeleted = number(8);
    c.friendState = number(9);
    c.syncState = number(10);
    c.userId = t.Text(r, 11);
    return c;
}

bool AllDigits(const std::string& s) {
    // Empty text is not a number, so an empty stamp is compared byte-wise and ranks below any
    // other text.
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

bool StampGreater(const std::string& a, const std::string& b) {
    if (AllDigits(a) && AllDigits(b)) {
        // Strips leading zeros but keeps the last digit: for "000" the search finds nothing and
        // min picks index 2, leaving "0".
        std::string x = a.substr(std::min(a.find_first_not_of('0'), a.size() - 1));
        std::string y = b.substr(std::min(b.find_first_not_of('0'), b.size() - 1));
        // Without leading zeros the longer number is greater, and equal lengths compare digit by
        // digit. So "10" beats "9", "0010" equals "10", and stamps of any length work without
        // overflow.
        return x.size() != y.size() ? x.size() > y.size() : x > y;
    }
    return a > b;
}

int Find(SqliteDB& db, bool byId, const std::string& value) {
    SqlTable t;
    int rc = db.Query(byId ? "SELECT id FROM Contact WHERE id=?" : "SELECT id FROM Contact WHERE Kelo=?",
                      {value}, t);
    if (rc != 0) return rc;
    return t.rows > 0 ? 0 : -1;
}

int Insert(SqliteDB& db, const ContactInfo& c) {
    return db.Exec(
        "INSERT INTO Contact (id, Kelo, Name, NickName, Phone, HeadUrl, CreateTime, TimeStamp, "
        "IsDeleted, FriendState, SyncState, UserId) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {c.id, c.keloNumber, c.name, c.nickname, c.phone, c.headUrl, int64_t{c.createTime},
         c.timeStamp, int64_t{c.isDeleted}, int64_t{c.friendState}, int64_t{c.syncState}, c.userId});
}

// SyncState comes from the record as well, so a merged record decides whether the row still counts
// as changed.
int Update(SqliteDB& db, const ContactInfo& c) {
    return db.Exec(
        "UPDATE Contact SET Kelo=?, Name=?, NickName=?, Phone=?, HeadUrl=?, CreateTime=?, "
        "TimeStamp=?, IsDeleted=?, FriendState=?, SyncState=?, UserId=? WHERE id=?",
        {c.keloNumber, c.name, c.nickname, c.phone, c.headUrl, int64_t{c.createTime}, c.timeStamp,
         int64_t{c.isDeleted}, int64_t{c.friendState}, int64_t{c.syncState}, c.userId, c.id});
}

int Remove(SqliteDB& db, const std::string& id) {
    return db.Exec("DELETE FROM Contact WHERE id=?", {id});
}

int Select(SqliteDB& db, int syncState, std::vector<ContactInfo>& out) {
    SqlTable t;
    // IsDeleted is not filtered, so rows marked as deleted are uploaded too.
    std::string statement = std::string("SELECT ") + kContactColumns + " FROM Contact WHERE SyncState=?";
    int rc = db.Query(statement.c_str(), {int64_t{syncState}}, t);
    for (int r = 0; rc == 0 && r < t.rows; ++r) out.push_back(ContactFromRow(t, r));
    return rc;
}

int ByNumber(SqliteDB& db, const std::string& number, ContactInfo& out) {
    SqlTable t;
    std::string statement =
        std::string("SELECT ") + kContactColumns + " FROM Contact WHERE SyncState=0 AND Kelo=?";
    int rc = db.Query(statement.c_str(), {number}, t);
    if (rc != 0) return rc;
    // out is written only when a row matches; with several, the first is taken.
    if (t.rows == 0) return -1;
    out = ContactFromRow(t, 0);
    return 0;
}

std::string AllNumbers(SqliteDB& db) {
    SqlTable t;
    std::string numbers;
    if (db.Query("SELECT Kelo FROM Contact", {}, t) != 0) return numbers;
    // Two contacts give "100,200,"; a failed query or an empty table gives empty text, and the
    // caller then sends no search.
    for (int r = 0; r < t.rows; ++r) numbers += t.Text(r, 0) + ",";
    return numbers;
}

std::string ReadTimeStamp(SqliteDB& db) {
    SqlTable t;
    if (db.Query("SELECT _value FROM configuration WHERE key='contact_timeStamp'", {}, t) != 0 ||
        t.rows == 0)
        return {};
    return t.Text(t.rows - 1, 0);
}

int SaveTimeStamp(SqliteDB& db, const std::string& stamp) {
    SqlTable t;
    int rc = db.Query("SELECT _value FROM configuration WHERE key='contact_timeStamp'", {}, t);
    if (rc != 0) return rc;
    if (t.rows == 0)
        return db.Exec("INSERT INTO configuration (key, _value) VALUES ('contact_timeStamp', ?)", {stamp});
    // With "9" stored, "10" is written; with "10" stored, "9" is left out and the result is still
    // 0.
    if (!StampGreater(stamp, t.Text(t.rows - 1, 0))) return 0;
    return db.Exec("UPDATE configuration SET _value=? WHERE key='contact_timeStamp'", {stamp});
}

bool ApplyUserInfo(SqliteDB& db, const UserInfo& user) {
    SqlTable t;
    // An empty uid would match every contact whose UserId is stored as empty text.
    if (user.uid.empty() ||
        db.Query("SELECT NickName, HeadUrl FROM Contact WHERE UserId=?", {user.uid}, t) != 0 ||
        t.rows == 0)
        return false;
    bool changed = false;
    if (t.Text(0, 0) != user.nickname) {
        // Counts as a change only when the update succeeded; SyncState 1 queues the new value for
        // upload.
        changed |= db.Exec("UPDATE Contact SET NickName=?, SyncState=1 WHERE UserId=?",
                           {user.nickname, user.uid}) == 0;
    }
    if (t.Text(0, 1) != user.headUrl) {
        changed |= db.Exec("UPDATE Contact SET HeadUrl=?, SyncState=1 WHERE UserId=?",
                           {user.headUrl, user.uid}) == 0;
    }
    return changed;
}

}  // namespace ContactStore
