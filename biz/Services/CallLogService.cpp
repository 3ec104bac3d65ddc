/*
 * Keeps the call history with one SQL statement per method, the values bound as parameters. Rows
 * come back as text and pass through one converter that both readers share. The history page is
 * built from each number's newest call, with the contact's names and picture looked up alongside.
 */
#include "biz/Services/CallLogService.h"

#include <cstdlib>

#include "biz/Database/LocalDatabases.h"
#include "biz/Tools/StringUtil.h"

namespace {

// strtoll stops at the first character that is no digit, so an empty cell reads as 0.
int32_t CellNumber(const SqlTable& t, int r, int c) {
    return static_cast<int32_t>(std::strtoll(t.Text(r, c).c_str(), nullptr, 10));
}

// Columns: id, Kelo, CallType, StartTime, EndTime, Duration.
CallLogInfo CallFromRow(const SqlTable& t, int r) {
    // Both SELECTs must start with these six columns in this order; the page query adds its own
    // from index 6.
    CallLogInfo info;
    info.id = CellNumber(t, r, 0);
    info.number = t.Text(r, 1);
    info.callType = CellNumber(t, r, 2);
    info.startTime = CellNumber(t, r, 3);
    info.endTime = CellNumber(t, r, 4);
    info.duration = CellNumber(t, r, 5);
    return info;
}

}  // namespace

bool CallLogService::IsServiceLine(const std::string& number) {
    return number == "77770000" || number == "77770001" || number == "77770002";
}

int CallLogService::AddCallLog(const CallLogInfo& info) {
    int64_t rowId = 0;
    int rc = m_databases.UserDb()->Insert(
        "INSERT INTO CallLog (Kelo, CallType, StartTime, EndTime, Duration) VALUES (?, ?, ?, ?, ?)",
        {info.number, int64_t{info.callType}, int64_t{info.startTime}, int64_t{info.endTime},
         int64_t{info.duration}},
        rowId);
    // The sign tells the outcome: a new row's id on success, a negative code on failure, so an rc
    // of 5 becomes -5 and -1 stays -1.
    return rc == 0 ? static_cast<int>(rowId) : (rc > 0 ? -rc : rc);
}

int CallLogService::UpdateCallLog(int id, const CallLogInfo& info) {
    return m_databases.UserDb()->Exec("UPDATE CallLog SET EndTime=?, Duration=? WHERE id=?",
                                      {int64_t{info.endTime}, int64_t{info.duration}, int64_t{id}});
}

int CallLogService::DeleteCallLog(int id) {
    return m_databases.UserDb()->Exec("DELETE FROM CallLog WHERE id=?", {int64_t{id}});
}

int CallLogService::DeleteCallLogsByNumber(const std::string& number) {
    // Removes the number's whole history; deleting only its newest row by id would bring its next
    // older call into the page.
    return m_databases.UserDb()->Exec("DELETE FROM CallLog WHERE Kelo=?", {number});
}

int CallLogService::GetCallLogsByNumber(const std::string& number, std::vector<CallLogInfo>& list) {
    SqlTable t;
    int rc = m_databases.UserDb()->Query(
        "SELECT id, Kelo, CallType, StartTime, EndTime, Duration FROM CallLog WHERE Kelo=? "
        "ORDER BY id",
        {number}, t);
    for (int r = 0; rc == 0 && r < t.rows; ++r) list.push_back(CallFromRow(t, r));
    return rc;
}

int CallLogService::GetCallLogPage(std::vector<CallLogInfo>& list, int offset, int count) {
    SqlTable t;
    // With ids 1 (A), 2 (B), 3 (A) the inner SELECT keeps 3 and 2, so offset 1 and count 1 give
    // B's call. The LIMIT 1 lookups keep one row per call even when several contacts share the
    // number.
    int rc = m_databases.UserDb()->Query(
        "SELECT c.id, c.Kelo, c.CallType, c.StartTime, c.EndTime, c.Duration, "
        "(SELECT NickName FROM Contact WHERE Kelo=c.Kelo LIMIT 1), "
        "(SELECT Name FROM Contact WHERE Kelo=c.Kelo LIMIT 1), "
        "(SELECT HeadUrl FROM Contact WHERE Kelo=c.Kelo LIMIT 1), "
        "(SELECT UserId FROM Contact WHERE Kelo=c.Kelo LIMIT 1) "
        "FROM CallLog c JOIN (SELECT MAX(id) AS last FROM CallLog GROUP BY Kelo) g ON c.id=g.last "
        "ORDER BY c.id DESC LIMIT ? OFFSET ?",
        {int64_t{count}, int64_t{offset}}, t);
    for (int r = 0; rc == 0 && r < t.rows; ++r) {
        CallLogInfo info = CallFromRow(t, r);
        info.nickname = Utf8ToAnsi(t.Text(r, 6));
        info.name = Utf8ToAnsi(t.Text(r, 7));
        info.headUrl = t.Text(r, 8);
        info.userId = t.Text(r, 9);
        list.push_back(std::move(info));
    }
    // Runs after the contact lookup so that the fixed name wins over a stored one.
    for (CallLogInfo& entry : list) {
        if (IsServiceLine(entry.number)) entry.name = "Lumavo客服";
    }
    return rc;
}

int CallLogService::DeleteAllCallLogs() {
    return m_databases.UserDb()->Exec("DELETE FROM CallLog");
}
