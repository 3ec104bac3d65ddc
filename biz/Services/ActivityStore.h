// The Activity table of the user database: promotions of the service, each stored once, and
// marked claimed (isOpe "1") when the user claimed it or the service refused the claim.
#pragma once

#include <vector>

#include "biz/Database/SqliteDB.h"
#include "biz/include/ServiceRecords.h"

namespace ActivityStore {

// Inserts the records whose activity id the table does not hold yet, in one transaction.
// 0 for an empty list, -1 when the database is not open, else SQLite's result.
int StoreActivities(SqliteDB& db, const std::vector<ActivityInfo>& list);
// The unclaimed promotion with the greatest createtime; empty when none.
ActivityInfo GetNewestActivity(SqliteDB& db);
int MarkActivityClaimed(SqliteDB& db, const std::string& activityId);

}  // namespace ActivityStore
