// ContactService: the user's contacts in the user database, synchronised with the service
// (download of the changes since the stored stamp, upload of local changes, download again), the
// presence list (notice 58 in, notice 57 out) and the contacts' pictures.
//
// Threads: the interface on the caller's thread; replies and notices on the executor workers. The
// sync phase and the refresh mark are atomic; a merge runs in one transaction of the user
// database.
#pragma once

#include <atomic>

#include "biz/Protocols/ContactProtocols.h"
#include "biz/include/IContactService.h"
#include "biz/include/INoticeService.h"

class LocalDatabases;
class SqliteDB;

class ContactService final : public IContactService,
                             public IProtocolDelegate,
                             public INoticeReceiver,
                             public IContactUploadRefusal {
public:
    static constexpr const char* kBuiltinId = "00000000000000000";

    explicit ContactService(LocalDatabases& databases);
    ~ContactService();
    ContactService(const ContactService&) = delete;
    ContactService& operator=(const ContactService&) = delete;

    int AddContact(ContactInfo& contact) override;
    int UpdateContactName(const std::string& id, const std::string& name) override;
    int DeleteContact(const std::string& id) override;
    int GetAllContacts(std::vector<ContactInfo>& list) override;
    int Sync() override;
    int FindContact(const std::string& kind, const std::string& value) override;

    void OnRequestSuccess(int kind, ProtocolBase* request) override;
    void OnRequestFailed(int kind, int code, const char* text) override;
    void OnNotice(int type, Notice* notice) override;
    void DownloadAllContacts() override;
    void MergeContacts(const std::vector<ContactInfo>& contacts) override;

    // For the message service: the contact in step with the service that has the number.
    int GetContactByNumber(const std::string& number, ContactInfo& out);
    // Subscribes to notices 58 and 1 (after construction, outside the manager's lock).
    void RegisterNotices();
    // Unregisters from the hub; called by the manager before the hub goes.
    void Unregister();

private:
    void DownloadContacts(const std::string& stamp);
    int UploadContacts();
    void FinishSync();
    void RefreshContactUserInfo();
    int DownloadContactIcon(const std::string& headUrl, const std::string& userId);
    ContactInfo BuiltinContact() const;
    // Adds a contact inside a running merge (no new id, no stamp rule change).
    int AddContactRow(SqliteDB& db, ContactInfo& contact);

    LocalDatabases& m_databases;
    std::atomic<int> m_syncPhase{0};
    std::atomic<bool> m_refreshPending{true};
    std::atomic<bool> m_registered{false};
};
