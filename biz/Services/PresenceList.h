// The process-wide presence list: entries of the agent's presence reports in arrival order.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "biz/include/ServiceRecords.h"

class PresenceList {
public:
    static PresenceList& Instance();

    void Append(const std::vector<PresenceInfo>& entries);
    // Removes every entry whose resource is the number.
    void RemoveResource(const std::string& number);
    std::vector<PresenceInfo> Copy() const;

private:
    mutable std::mutex m_lock;
    std::vector<PresenceInfo> m_entries;  // guarded by m_lock
};
