/*
 * Runs the SQL of the message table, with every value from the caller passed as a bound parameter.
 * Insert stores a row and SetContent later fills in its body and sets isDownLoad, the flag that
 * the invitation list and the unread count select by. Writes that span several statements share
 * one transaction, and reads hand their rows to a callback.
 */
#include "biz/Services/MessageStore.h"

#include "biz/Database/SqliteDB.h"

namespace MessageStore {

int Insert(SqliteDB& db, const MessageInfo& m) {
    return db.Exec(
        "INSERT INTO message (id, folderId, sender, receiver, title, type, body, readStatus, time, "
        "isDownLoad) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {m.msgId, m.folderId, m.sender, m.receiver, m.title, m.type, m.body,
         int64_t{m.readStatus}, m.time, int64_t{m.isDownLoad}});
}

int InsertAll(SqliteDB& db, const std::vector<MessageInfo>& messages, std::vector<int>& results) {
    results.assign(messages.size(), SQLITE_OK);
    // The lambda answers 0 whatever the single inserts gave, so a duplicate id does not cut the
    // batch short; callers must look at results[i].
    return db.Transaction([&] {
        for (size_t i = 0; i < messages.size(); ++i) results[i] = Insert(db, messages[i]);
        return 0;
    });
}

int SetContent(SqliteDB& db, const std::string& msgId, const MessageInfo& m) {
    return db.Exec("UPDATE message SET body=?, readStatus=?, title=?, isDownLoad=1 WHERE id=?",
                   {m.body, int64_t{m.readStatus}, m.title, msgId});
}

// Appends to rows without clearing it first.
int ReadInvitations(SqliteDB& db, std::vector<InvitationRow>& rows) {
    return db.ForEachRow(
        "SELECT id, body, readStatus, receiver, type, title FROM message WHERE isDownLoad=1 AND "
        "type IN ('send_msg', 'Contacts_multitrust', 'Contacts_vcard') ORDER BY time DESC",
        {}, [&rows](const SqlRow& row) {
            InvitationRow r;
            r.msgId = row.Text(0);
            r.body = row.Text(1);
            r.readStatus = static_cast<int>(row.Int(2));
            r.receiver = row.Text(3);
            r.type = row.Text(4);
            r.title = row.Text(5);
            rows.push_back(std::move(r));
        });
}

int MarkRead(SqliteDB& db, const std::vector<std::string>& msgIds) {
    if (msgIds.empty()) return SQLITE_OK;
    return db.Transaction([&] {
        for (const std::string& id : msgIds) {
            int rc = db.Exec("UPDATE message SET readStatus=1 WHERE id=?", {id});
            // An id without a row updates nothing and still counts as success; a real failure ends
            // the loop, so later ids are not tried.
            if (rc != SQLITE_DONE && rc != SQLITE_OK) return rc;
        }
        return 0;
    });
}

int FirstFrom(SqliteDB& db, const std::string& number, bool& any, bool& firstIsCard) {
    // Both answers are reset first because the callback does not run when no row matches.
    any = false;
    firstIsCard = false;
    return db.ForEachRow(
        "SELECT type FROM message WHERE sender=? AND type IN ('Contacts_multitrust', "
        "'Contacts_vcard') ORDER BY rowid LIMIT 1",
        {number}, [&](const SqlRow& row) {
            any = true;
            firstIsCard = row.Text(0) == "Contacts_vcard";
        });
}

int SentTo(SqliteDB& db, const std::string& number, bool& sent) {
    sent = false;
    return db.ForEachRow("SELECT 1 FROM message WHERE receiver=? AND type='send_msg' LIMIT 1",
                         {number}, [&sent](const SqlRow&) { sent = true; });
}

int UnreadSenders(SqliteDB& db) {
    // COUNT yields one row even when nothing matches, so no unread messages gives 0, not -1.
    int count = -1;
    int rc = db.ForEachRow(
        "SELECT COUNT(DISTINCT sender) FROM message WHERE readStatus=0 AND isDownLoad=1 AND type "
        "IN ('Contacts_multitrust', 'Contacts_vcard')",
        {}, [&count](const SqlRow& row) { count = static_cast<int>(row.Int(0)); });
    return rc == SQLITE_OK ? count : -1;
}

// Everything received from the number goes, whatever its type, but of the rows addressed to it
// only the three invitation types go.
int DeleteWith(SqliteDB& db, const std::string& number) {
    return db.Transaction([&] {
        int rc = db.Exec("DELETE FROM message WHERE sender=?", {number});
        if (rc != SQLITE_OK) return rc;
        return db.Exec(
            "DELETE FROM message WHERE receiver=? AND type IN ('send_msg', 'Contacts_multitrust', "
            "'Contacts_vcard')",
            {number});
    });
}

}  // namespace MessageStore
