// The user's contacts, kept in the user database and synchronised with the service.
#pragma once

#include <string>
#include <vector>

#include "biz/include/ServiceRecords.h"

class IContactService {
public:
    // 1 when the number is known or is the customer-service number; -1 without a name; else the
    // insert's result. A record without id gets a new one (and SyncState 1, the current time).
    virtual int AddContact(ContactInfo& contact) = 0;
    // Renames and starts a synchronisation.
    virtual int UpdateContactName(const std::string& id, const std::string& name) = 0;
    // Marks the contact deleted until the service confirms it.
    virtual int DeleteContact(const std::string& id) = 0;
    // The customer-service contact, then every contact in step with the service; posts notice 57.
    virtual int GetAllContacts(std::vector<ContactInfo>& list) = 0;
    virtual int Sync() = 0;
    // kind "kelo" or "id": 0 found, -1 not found (or a bad kind), else the database's error.
    virtual int FindContact(const std::string& kind, const std::string& value) = 0;

protected:
    ~IContactService() = default;
};
