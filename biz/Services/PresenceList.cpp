/*
 * Keeps one list of presence entries for the whole process, with each access under its lock.
 */
#include "biz/Services/PresenceList.h"

#include <algorithm>

PresenceList& PresenceList::Instance() {
    static PresenceList* list = new PresenceList();  // outlives every static object
    return *list;
}

// Adds without looking for duplicates, so a number reported twice has two entries until
// RemoveResource drops both.
void PresenceList::Append(const std::vector<PresenceInfo>& entries) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_entries.insert(m_entries.end(), entries.begin(), entries.end());
}

void PresenceList::RemoveResource(const std::string& number) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const PresenceInfo& p) { return p.resource == number; }),
                    m_entries.end());
}

// Callers get a snapshot, which later changes do not touch.
std::vector<PresenceInfo> PresenceList::Copy() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_entries;
}
