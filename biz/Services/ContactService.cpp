/*
 * Runs the contact synchronisation as a chain of requests, each reply starting the next step. Sync
 * downloads and merges, then uploads the rows with SyncState 1; a successful upload triggers a
 * second download, whose reply finishes the run. m_syncPhase tells the two download replies apart.
 * The first finished run also asks for the contacts' current user data, and changes found there
 * start one more run. Local edits only mark rows, and presence notices are gathered and passed on
 * as a full list.
 */
#include "biz/Services/ContactService.h"

#include <optional>

#include "biz/Database/LocalDatabases.h"
#include "biz/Protocols/FileProtocols.h"
#include "biz/Protocols/PassportProtocols.h"
#include "biz/Services/AccessPointService.h"
#include "biz/Services/AccountService.h"
#include "biz/Services/ContactStore.h"
#include "biz/Services/NoticeService.h"
#include "biz/Services/PresenceList.h"
#include "biz/Services/ServiceManager.h"
#include "biz/Tools/BizLog.h"
#include "biz/Tools/HttpClient.h"
#include "biz/Tools/IconPath.h"
#include "biz/Tools/StringUtil.h"

namespace {

// Null while there is no manager, so callers test the result before use.
NoticeService* ContactHub() {
    ServiceManager* manager = ServiceManager::Instance();
    return manager ? manager->GetNoticeService() : nullptr;
}

AccountService* Account() {
    ServiceManager* manager = ServiceManager::Instance();
    return manager ? manager->GetAccountService() : nullptr;
}

std::string AccessToken() {
    AccountService* account = Account();
    return account ? account->GetAccessToken() : std::string();
}

}  // namespace

ContactService::ContactService(LocalDatabases& databases) : m_databases(databases) {}

void ContactService::RegisterNotices() {
    if (NoticeService* hub = ContactHub()) {
        hub->RegisterReceiver(NOTICE_PRESENCE_DATA, this);
        hub->RegisterReceiver(NOTICE_LOGIN_SUCCESS, this);
        // Set only once a hub was found, so Unregister does nothing for a service that never
        // registered.
        m_registered.store(true);
    }
}

ContactService::~ContactService() {
    Unregister();
}

void ContactService::Unregister() {
    // The exchange lets just one call through, since both the manager and the destructor call
    // this.
    if (!m_registered.exchange(false)) return;
    if (NoticeService* hub = ContactHub()) {
        hub->UnregisterReceiver(NOTICE_PRESENCE_DATA, this);
        hub->UnregisterReceiver(NOTICE_LOGIN_SUCCESS, this);
    }
}

// Made afresh on each call rather than read from the table; its number stays empty without an
// access point service.
ContactInfo ContactService::BuiltinContact() const {
    ContactInfo c;
    c.id = kBuiltinId;
    ServiceManager* manager = ServiceManager::Instance();
    if (AccessPointService* access = manager ? manager->GetAccessPointService() : nullptr)
        c.keloNumber = access->GetCustomerServiceNumber();
    c.name = c.nickname = "Lumavo客服";
    c.presence = 0;
    return c;
}

int ContactService::AddContact(ContactInfo& contact) {
    std::shared_ptr<SqliteDB> db = m_databases.UserDb();
    int rc = AddContactRow(*db, contact);
    // The stamp moves only when the row was really inserted; a result of 1 (number already known)
    // or -1 (no name) leaves it alone.
    if (rc == 0) ContactStore::SaveTimeStamp(*db, contact.timeStamp);
    return rc;
}

int ContactService::AddContactRow(SqliteDB& db, ContactInfo& contact) {
    // Comes before an id is made, so a record with a known number goes back to the caller
    // unchanged.
    if (ContactStore::Find(db, false, contact.keloNumber) == 0) return 1;
    ServiceManager* manager = ServiceManager::Instance();
    AccessPointService* access = manager ? manager->GetAccessPointService() : nullptr;
    if (access && !contact.keloNumber.empty() &&
        contact.keloNumber == access->GetCustomerServiceNumber())
        return 1;
    // An empty id marks a contact created here: it gets a GUID and SyncState 1, which makes the
    // next upload include it. A downloaded record brings its own id and keeps its state.
    if (contact.id.empty()) {
        contact.id = CreateGuidString();
        contact.syncState = 1;
        contact.createTime = static_cast<int32_t>(GetCurrentSeconds());
    }
    if (contact.name.empty()) return -1;
    return ContactStore::Insert(db, contact);
}

int ContactService::UpdateContactName(const std::string& id, const std::string& name) {
    // With SyncState 1 the row is queued for upload, and until a merge rewrites it GetAllContacts
    // and GetContactByNumber pass over it.
    int rc = m_databases.UserDb()->Exec("UPDATE Contact SET Name=?, SyncState=1 WHERE id=?", {name, id});
    if (rc == 0) Sync();
    return rc;
}

int ContactService::DeleteContact(const std::string& id) {
    std::shared_ptr<SqliteDB> db = m_databases.UserDb();
    // The row is only marked here so that the deletion can be uploaded; MergeContacts removes it
    // when a downloaded record with this id has isDeleted 1.
    db->Exec("UPDATE Contact SET IsDeleted=1, SyncState=1 WHERE id=?", {id});
    SqlTable t;
    // Deleting the contact's messages belongs to the message service, which is not built yet.
    return db->Query("SELECT Kelo FROM Contact WHERE id=? AND SyncState=1 AND IsDeleted=1", {id}, t);
}

int ContactService::GetAllContacts(std::vector<ContactInfo>& list) {
    // Added before the query, so the list holds this entry even when the database fails.
    list.push_back(BuiltinContact());
    int rc = m_databases.UserDb()->ForEachRow(
        "SELECT id, Kelo, Name, NickName, Phone, HeadUrl, UserId FROM Contact WHERE SyncState=0",
        {}, [&](const SqlRow& row) {
            ContactInfo& out = list.emplace_back();
            out.id = row.Text(0);
            out.keloNumber = row.Text(1);
            out.name = Utf8ToAnsi(row.Text(2));
            out.nickname = Utf8ToAnsi(row.Text(3));
            out.phone = row.Text(4);
            out.headUrl = row.Text(5);
            out.userId = row.Text(6);
            // Starts one background download per row; the result is ignored because a contact
            // without a picture URL simply gets -1.
            DownloadContactIcon(out.headUrl, out.userId);
        });
    auto* notice = new Notice(0, std::string());
    notice->presences = PresenceList::Instance().Copy();
    ServiceManager::Post(NOTICE_PRESENCE_LIST, notice);
    return rc;
}

int ContactService::FindContact(const std::string& kind, const std::string& value) {
    if (kind.empty() || value.empty()) return -1;
    // An unknown kind gives -1, the same value Find returns when no row matches.
    if (kind != "kelo" && kind != "id") return -1;
    return ContactStore::Find(*m_databases.UserDb(), kind == "id", value);
}

int ContactService::GetContactByNumber(const std::string& number, ContactInfo& out) {
    int rc = ContactStore::ByNumber(*m_databases.UserDb(), number, out);
    if (rc == 0) {
        // ByNumber hands out the names as stored, in UTF-8.
        out.name = Utf8ToAnsi(out.name);
        out.nickname = Utf8ToAnsi(out.nickname);
    }
    return rc;
}

int ContactService::Sync() {
    // Must be reset before the request goes out: the reply arrives on a worker, and if it still
    // saw 1 it would finish the run without uploading.
    m_syncPhase.store(0);
    DownloadContacts(ContactStore::ReadTimeStamp(*m_databases.UserDb()));
    return 0;
}

void ContactService::DownloadContacts(const std::string& stamp) {
    auto* request = new ProtocolDownloadContacts(this);
    request->m_accessToken = AccessToken();
    request->m_timeStamp = stamp;
    HttpClient::SendRequest(request, new RequestHolder(), HTTP_POST);
}

void ContactService::DownloadAllContacts() {
    // Leaves m_syncPhase as it is, so the phase of the last run decides what follows the merge.
    DownloadContacts(std::string());
}

int ContactService::UploadContacts() {
    std::vector<ContactInfo> changed;
    ContactStore::Select(*m_databases.UserDb(), 1, changed);
    // With no local changes there is no second download, so the run ends here with the same steps
    // as FinishSync, and -1 says that no upload was sent.
    if (changed.empty()) {
        if (m_refreshPending.exchange(false)) RefreshContactUserInfo();
        ServiceManager::Post(NOTICE_CONTACTS_SYNCED, new Notice(0, std::string()));
        return -1;
    }
    auto* request = new ProtocolUploadContacts(this);
    request->m_accessToken = AccessToken();
    for (ContactInfo& c : changed) {
        c.name = Utf8ToAnsi(c.name);
        c.nickname = Utf8ToAnsi(c.nickname);
    }
    request->m_contacts = std::move(changed);
    HttpClient::SendRequest(request, new RequestHolder(), HTTP_POST);
    return 0;
}

void ContactService::FinishSync() {
    // The mark starts as true and is never set again, so the user data is asked for once in the
    // service's life. This also keeps the run started by its reply from asking again.
    if (m_refreshPending.exchange(false)) RefreshContactUserInfo();
    // Subscribing to the contacts' presence belongs to the SIP-client service, not built yet.
    ServiceManager::Post(NOTICE_CONTACTS_SYNCED, new Notice(0, std::string()));
}

void ContactService::MergeContacts(const std::vector<ContactInfo>& contacts) {
    if (contacts.empty()) return;
    std::shared_ptr<SqliteDB> db = m_databases.UserDb();
    db->Transaction([&] {
        // The stamp only grows, so the greatest stamp of the applied records is stored once.
        std::optional<std::string> newest;
        auto applied = [&newest](const std::string& stamp) {
            if (!newest || ContactStore::StampGreater(stamp, *newest)) newest = stamp;
        };
        // Copied because AddContactRow takes a record it may change.
        for (ContactInfo record : contacts) {
            int found = ContactStore::Find(*db, true, record.id);
            // A known id is removed or rewritten, and an unknown one is added unless it is already
            // deleted. Any other result of Find is a database error and skips the record.
            if (found == 0 && record.isDeleted == 1) {
                PresenceList::Instance().RemoveResource(record.keloNumber);
                ContactStore::Remove(*db, record.id);
                applied(record.timeStamp);
            } else if (found == 0) {
                ContactStore::Update(*db, record);
                applied(record.timeStamp);
            } else if (found == -1 && record.isDeleted == 0) {
                // A record that AddContactRow turns down does not count towards the newest stamp.
                if (AddContactRow(*db, record) == 0) applied(record.timeStamp);
            }
        }
        if (newest) ContactStore::SaveTimeStamp(*db, *newest);
        return 0;
    });
}

void ContactService::RefreshContactUserInfo() {
    std::string numbers = ContactStore::AllNumbers(*m_databases.UserDb());
    if (numbers.empty()) return;
    auto* search = new ProtocolSearchAccount(this);
    search->m_keloNumbers = numbers;
    HttpClient::SendRequest(search, new RequestHolder(), HTTP_POST);
}

int ContactService::DownloadContactIcon(const std::string& headUrl, const std::string& userId) {
    if (headUrl.empty()) return -1;
    ServiceManager* manager = ServiceManager::Instance();
    AccountService* account = Account();
    std::string number = account ? account->LoggedInNumber() : std::string();
    // The number becomes part of the path, so it has to pass IsFolderNumber before any folder is
    // made.
    if (!manager || !IsFolderNumber(number)) return -1;
    std::string folder = manager->DataFolder() + number + "/icon";
    if (!EnsureWritableFolder(folder)) return -1;
    auto* download = new ProtocolDownloadFile(this);
    download->m_sourceUrl = headUrl;
    download->m_filePath = IconFilePath(folder, userId, headUrl);
    HttpClient::SendRequest(download, new RequestHolder(), HTTP_DOWNLOAD_FILE);
    return 0;
}

void ContactService::OnRequestSuccess(int kind, ProtocolBase* request) {
    switch (kind) {
        case 15:
            MergeContacts(static_cast<ProtocolDownloadContacts*>(request)->m_contacts);
            // Reads the phase and moves it on in one step: the first reply sees 0 and uploads, the
            // second sees 1 and finishes.
            if (m_syncPhase.exchange(1) == 0) {
                UploadContacts();
            } else {
                FinishSync();
            }
            break;
        // The stamp is read again because the merge may have raised it since the first download.
        case 18: DownloadContacts(ContactStore::ReadTimeStamp(*m_databases.UserDb())); break;
        case 9: {
            bool changed = false;
            std::shared_ptr<SqliteDB> db = m_databases.UserDb();
            // The |= form still calls ApplyUserInfo for every user after one has changed; || would
            // stop there.
            for (const UserInfo& user : static_cast<ProtocolSearchAccount*>(request)->m_users)
                changed |= ContactStore::ApplyUserInfo(*db, user);
            // The changed rows now have SyncState 1 and need a run to upload them.
            if (changed) Sync();
            break;
        }
        case 17: {
            auto* notice = new Notice(0, std::string());
            notice->extra = static_cast<ProtocolDownloadFile*>(request)->m_resultPath;
            ServiceManager::Post(NOTICE_CONTACT_ICON_DOWNLOADED, notice);
            break;
        }
        default: break;
    }
}

// A failed download or upload ends the run without NOTICE_CONTACTS_SYNCED; the next Sync begins
// again at phase 0.
void ContactService::OnRequestFailed(int kind, int code, const char*) {
    if (kind == 15) BIZ_LOG("下载联系人失败 code:%d", code);
    if (kind == 18) BIZ_LOG("上传联系人数据失败 code:%d", code);
}

void ContactService::OnNotice(int type, Notice* notice) {
    if (type == NOTICE_PRESENCE_DATA) {
        PresenceList::Instance().Append(notice->presences);
        // The delivered record may have other holders: a fresh one goes out as 57.
        auto* list = new Notice(notice->code, notice->text);
        list->presences = PresenceList::Instance().Copy();
        ServiceManager::Post(NOTICE_PRESENCE_LIST, list);
    } else if (type == NOTICE_LOGIN_SUCCESS) {
        Sync();
    }
    // Gives up this receiver's hold on the notice for every type, so it has to stay after the last
    // use of its fields.
    notice->Release();
}
