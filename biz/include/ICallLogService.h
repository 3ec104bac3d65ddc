// The call history of the logged-in user, kept in its user database. Every operation runs at once
// on the caller's thread and returns the database's result (0 success, -1 before a login).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CallLogInfo {
    int32_t id = 0;
    std::string number;
    std::string nickname;  // page queries only: from the contact of the number
    std::string name;
    std::string headUrl;
    std::string userId;
    int32_t startTime = 0;
    int32_t endTime = 0;
    int32_t duration = 0;
    int32_t callType = 0;
};

class ICallLogService {
public:
    // The new row's id, or the (negative or SQLite) error of the insert.
    virtual int AddCallLog(const CallLogInfo& info) = 0;
    // Sets the end time and duration of the row.
    virtual int UpdateCallLog(int id, const CallLogInfo& info) = 0;
    virtual int DeleteCallLog(int id) = 0;
    virtual int DeleteCallLogsByNumber(const std::string& number) = 0;
    // Appends every call of the number in the table's order.
    virtual int GetCallLogsByNumber(const std::string& number, std::vector<CallLogInfo>& list) = 0;
    // Appends the latest call of each number, newest first, count entries after offset.
    virtual int GetCallLogPage(std::vector<CallLogInfo>& list, int offset, int count) = 0;
    virtual int DeleteAllCallLogs() = 0;
    virtual ~ICallLogService() = default;
};
