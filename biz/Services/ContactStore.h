// The Contact table and the contact time stamp of the user database. Every value is bound.
#pragma once

#include <string>
#include <vector>

#include "biz/Database/SqliteDB.h"
#include "biz/include/ServiceRecords.h"

namespace ContactStore {

// 0 when a row matches, -1 when none, else the database's error. column: "Kelo" or "id".
int Find(SqliteDB& db, bool byId, const std::string& value);
int Insert(SqliteDB& db, const ContactInfo& c);
// Rewrites every column of the row with the record's id.
int Update(SqliteDB& db, const ContactInfo& c);
int Remove(SqliteDB& db, const std::string& id);
// Rows with the given SyncState, in the table's order.
int Select(SqliteDB& db, int syncState, std::vector<ContactInfo>& out);
// The row with SyncState 0 and that number.
int ByNumber(SqliteDB& db, const std::string& number, ContactInfo& out);
// Every Kelo number of the table, each followed by ",".
std::string AllNumbers(SqliteDB& db);
// "contact_timeStamp"; empty when absent.
std::string ReadTimeStamp(SqliteDB& db);
// a > b for stamps: as numbers when both are decimal texts, else byte-wise.
bool StampGreater(const std::string& a, const std::string& b);
// Stores the stamp unless it is not greater than the stored one.
int SaveTimeStamp(SqliteDB& db, const std::string& stamp);
// Sets NickName and HeadUrl of the rows of userId that differ, with SyncState 1; true when any.
bool ApplyUserInfo(SqliteDB& db, const UserInfo& user);

}  // namespace ContactStore
