// CallLogService: the CallLog table of the user database. No state of its own; the databases
// belong to the service manager.
#pragma once

#include "biz/include/ICallLogService.h"

class LocalDatabases;

class CallLogService final : public ICallLogService {
public:
    explicit CallLogService(LocalDatabases& databases) : m_databases(databases) {}

    int AddCallLog(const CallLogInfo& info) override;
    int UpdateCallLog(int id, const CallLogInfo& info) override;
    int DeleteCallLog(int id) override;
    int DeleteCallLogsByNumber(const std::string& number) override;
    int GetCallLogsByNumber(const std::string& number, std::vector<CallLogInfo>& list) override;
    int GetCallLogPage(std::vector<CallLogInfo>& list, int offset, int count) override;
    int DeleteAllCallLogs() override;

    // The customer-service lines, named "Lumavo客服" in pages.
    static bool IsServiceLine(const std::string& number);

private:
    LocalDatabases& m_databases;
};
