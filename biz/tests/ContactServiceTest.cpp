// The contact service against the HTTP service double.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "biz/Database/LocalDatabases.h"
#include "biz/Services/ContactService.h"
#include "biz/Services/ContactStore.h"
#include "biz/Services/PresenceList.h"
#include "biz/Services/ServiceManager.h"
#include "biz/Tools/BizSettings.h"
#include "biz/include/TalvoBiz.h"
#include "biz/tests/BizTestEnv.h"
#include "testing/http/HttpServiceDouble.h"

namespace {

using lumavo::doubles::HttpServiceDouble;

// Counts notices per type and keeps the presences of the last 57.
class Counter final : public INoticeReceiver {
public:
    // The presences are copied while this receiver still holds the notice, because n must not be
    // touched after Release. Waiters are notified after the lock is dropped, so a woken thread can
    // take it at once.
    void OnNotice(int type, Notice* n) override {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            ++m_counts[type];
            if (type == NOTICE_PRESENCE_LIST) m_presences = n->presences;
        }
        m_changed.notify_all();
        n->Release();
    }
    // Counts run from the start of the fixture, not from this call, so a notice that arrived
    // before the wait still satisfies it. That is why tests ask for 2 after SetUp has already
    // waited for 1. Gives false when ten seconds pass without reaching the count.
    bool WaitFor(int type, int count) {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::seconds(10), [&] { return m_counts[type] >= count; });
    }
    std::vector<PresenceInfo> Presences() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_presences;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::map<int, int> m_counts;
    std::vector<PresenceInfo> m_presences;
};

// Builds one contact in the JSON form the double serves: a keloInfos array with a single entry,
// whose contactUserId is derived from the number, so "66000002" gives "uid66000002".
Json::Value ServerContact(const char* id, const char* number, const char* name, int deleted = 0) {
    Json::Value c;
    c["contactId"] = id;
    c["name"] = name;
    c["nickName"] = "";  // as the account's: the first refresh changes nothing
    c["isDeleted"] = deleted;
    Json::Value kelo;
    kelo["keloNumber"] = number;
    kelo["contactUserId"] = std::string("uid") + number;
    c["keloInfos"].append(kelo);
    return c;
}

class ContactServiceTest : public ::testing::Test {
protected:
    // Every test starts logged in as 66000001 with two contacts already synchronised. The order
    // matters: services start first, then their hosts are pointed at the double, then accounts and
    // contacts are filled in, and only then does the login set off the first sync.
    void SetUp() override {
        biztest::UseFreshHome(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The presence list lives as long as the process: empty, as at load, whatever ran before.
        for (const PresenceInfo& entry : PresenceList::Instance().Copy())
            PresenceList::Instance().RemoveResource(entry.resource);
        ASSERT_EQ(InitServices(), 0);
        BizSettings s;
        s.passportHost = s.userCenterHost = s.mainHost = s.terminalHost = s.uploadHost =
            m_double.BaseUrl();
        BizSettings::Set(s);
        ServiceAddresses::Set({});
        m_double.AddAccount(HttpServiceDouble::MakeAccount("66000001", "13800138000", "pw1"));
        m_double.AddAccount(HttpServiceDouble::MakeAccount("66000002", "13800138002", "pw2"));
        m_double.AddContact("66000001", ServerContact("c2", "66000002", "李四"));
        m_double.AddContact("66000001", ServerContact("c3", "66000003", "王五"));
        // Registered before the login, otherwise the notices of the first sync could pass before
        // anyone counts them.
        for (int type : {NOTICE_LOGIN_SUCCESS, NOTICE_CONTACTS_SYNCED, NOTICE_PRESENCE_LIST})
            GetNoticeSvc()->RegisterReceiver(type, &m_counter);
        m_contacts = GetContactSvc();
        ASSERT_EQ(GetAccountSvc()->Login("13800138000", "pw1", 0, 0), 0);
        ASSERT_TRUE(m_counter.WaitFor(NOTICE_CONTACTS_SYNCED, 1));  // the sync of notice 1
    }
    // Services stop first, while the double and the counter they talk to still exist; both are
    // members and die only after TearDown. The settings are process-wide, so they are put back for
    // the next test.
    void TearDown() override {
        UnInitServices();
        BizSettings::Set(BizSettings());
        ServiceAddresses::Set({});
    }
    std::vector<std::string> Names() {
        std::vector<ContactInfo> list;
        m_contacts->GetAllContacts(list);
        std::vector<std::string> names;
        for (const ContactInfo& c : list) names.push_back(c.name);
        return names;
    }
    // Usable only once the login has opened the user database and until UnInitServices; the
    // reference does not keep the database alive.
    SqliteDB& Db() { return *ServiceManager::Instance()->GetDatabases()->UserDb(); }
    // Reads the row directly, since GetAllContacts leaves out contacts that are not yet
    // synchronised. In these tests 1 marks a local change waiting for upload and 0 a synchronised
    // contact; -1 means there is no such row.
    int SyncStateOf(const std::string& number) {
        SqlTable t;
        Db().Query("SELECT SyncState FROM Contact WHERE Kelo=?", {number}, t);
        return t.rows ? std::atoi(t.Text(0, 0).c_str()) : -1;
    }

    HttpServiceDouble m_double;
    Counter m_counter;
    IContactService* m_contacts = nullptr;
};

// A fresh home has no stored stamp, so the first download carries no timestamp and asks for
// everything. With nothing changed locally, no upload may follow. The list has three names for two
// server contacts because the built-in one is put in front.
TEST_F(ContactServiceTest, LoginSyncDownloadsWithoutUploading) {
    EXPECT_EQ(Names(), (std::vector<std::string>{"Lumavo客服", "李四", "王五"}));
    auto downloads = m_double.RequestsTo(HttpServiceDouble::kContactsPath, "downloadContactsData");
    ASSERT_GE(downloads.size(), 1u);
    EXPECT_FALSE(downloads[0].Params().isMember("timestamp"));
    EXPECT_TRUE(m_double.RequestsTo(HttpServiceDouble::kContactsPath, "uploadContactsData").empty());
    std::string stamp = ContactStore::ReadTimeStamp(Db());
    EXPECT_EQ(stamp, "1700000000002");
    std::vector<ContactInfo> list;
    m_contacts->GetAllContacts(list);
    EXPECT_EQ(list[0].id, ContactService::kBuiltinId);
    // The built-in contact may carry either of two numbers, so both are accepted here, and
    // AddContactTable reads the number from the list instead of fixing one.
    EXPECT_TRUE(list[0].keloNumber == "77770001" || list[0].keloNumber == "77770002");
    EXPECT_EQ(list[0].presence, 0);
    EXPECT_EQ(m_contacts->FindContact("phone", "1"), -1);
    EXPECT_EQ(m_contacts->FindContact("kelo", "66000002"), 0);
    EXPECT_EQ(m_contacts->FindContact("id", "nope"), -1);
}

// The results are 0 for a stored contact, 1 for a number that is already known and -1 for a
// refused one. The built-in contact's number counts as known too.
TEST_F(ContactServiceTest, AddContactTable) {
    struct Case {
        const char* number;
        const char* name;
        int result;
    } cases[] = {
        {"66000002", "again", 1},    // known number
        {"", "service", 1},  // the customer-service number, filled in below
        {"66000005", "", -1},        // no name
        {"66000006", "赵六", 0},
    };
    std::vector<ContactInfo> all;
    m_contacts->GetAllContacts(all);
    for (const Case& c : cases) {
        ContactInfo info;
        // An empty number in the table stands for the built-in contact's, taken from the first
        // entry of the list read before the loop.
        info.keloNumber = *c.number ? c.number : all[0].keloNumber;
        info.name = c.name;
        EXPECT_EQ(m_contacts->AddContact(info), c.result) << c.number;
        if (c.result == -1) {
            EXPECT_EQ(info.id.size(), 32u);  // the id was given before the refusal
        }
    }
    EXPECT_EQ(SyncStateOf("66000006"), 1);
    EXPECT_EQ(Names().size(), 3u);  // not listed until synchronised
}

// Follows a local contact through a whole round: stored with state 1, uploaded by Sync, then
// merged back with state 0, which makes it appear in the list.
TEST_F(ContactServiceTest, SyncUploadsLocalChangesAndMergesThemBack) {
    ContactInfo info;
    info.keloNumber = "66000006";
    info.name = "赵六";
    ASSERT_EQ(m_contacts->AddContact(info), 0);
    m_contacts->Sync();
    ASSERT_TRUE(m_counter.WaitFor(NOTICE_CONTACTS_SYNCED, 2));
    EXPECT_EQ(SyncStateOf("66000006"), 0);
    EXPECT_EQ(Names().back(), "赵六");
    Json::Value stored = m_double.ContactsOf("66000001");
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[2]["name"].asString(), "赵六");
    // This compares text, not numbers; it holds as an order of time because both stamps have 13
    // digits.
    EXPECT_GT(ContactStore::ReadTimeStamp(Db()), "1700000000002");

    // A rename goes up by itself.
    std::vector<ContactInfo> list;
    m_contacts->GetAllContacts(list);
    // The indexes differ by one: list[0] is the built-in contact, which the server does not hold,
    // so list[1] here is entry 0 there. No Sync call follows, so the third notice can only come
    // from the rename itself.
    ASSERT_EQ(m_contacts->UpdateContactName(list[1].id, "老李"), 0);
    ASSERT_TRUE(m_counter.WaitFor(NOTICE_CONTACTS_SYNCED, 3));
    EXPECT_EQ(m_double.ContactsOf("66000001")[0]["name"].asString(), "老李");
}

// A sync downloads first and uploads afterwards. The waiting contact 66000006 gives each sync
// something to upload, and both refusals must leave it waiting.
TEST_F(ContactServiceTest, RefusedUploads) {
    ContactInfo info;
    info.keloNumber = "66000006";
    info.name = "赵六";
    m_contacts->AddContact(info);

    // -1003: a full download follows (no time stamp).
    HttpServiceDouble::Script full;
    full.status = "-1003";
    // The key is the path, "#" and the method name, so only uploads are refused while downloads on
    // the same path are still answered normally.
    m_double.SetScript(std::string(HttpServiceDouble::kContactsPath) + "#uploadContactsData", full);
    size_t before = m_double.RequestsTo(HttpServiceDouble::kContactsPath, "downloadContactsData").size();
    m_contacts->Sync();
    ASSERT_TRUE(m_counter.WaitFor(NOTICE_CONTACTS_SYNCED, 2));
    auto downloads = m_double.RequestsTo(HttpServiceDouble::kContactsPath, "downloadContactsData");
    // Two downloads for one Sync: the usual one with the stored stamp, then the full one that the
    // -1003 sets off without it.
    ASSERT_EQ(downloads.size(), before + 2);
    EXPECT_TRUE(downloads[before].Params().isMember("timestamp"));
    EXPECT_FALSE(downloads[before + 1].Params().isMember("timestamp"));

    // Another refusal merges the service's contacts only when it carries them.
    Json::Value reply;
    reply["status"] = "-5";
    reply["contacts"].append(ServerContact("c9", "66000009", "服务端"));
    reply["contacts"][0]["timestamp"] = 1800000000000.0;
    HttpServiceDouble::Script withContacts;
    withContacts.reply = reply;
    m_double.SetScript(std::string(HttpServiceDouble::kContactsPath) + "#uploadContactsData", withContacts);
    // The collector must exist before Sync, or the awaited line could be missed. It is a local and
    // dies before TearDown runs, which is why the test stops the services itself at its end;
    // TearDown then calls UnInitServices a second time.
    biztest::LogLines log;
    m_contacts->Sync();
    ASSERT_TRUE(log.WaitFor("上传联系人数据失败 code:-5"));  // logged after the merge
    EXPECT_EQ(m_contacts->FindContact("kelo", "66000009"), 0);
    EXPECT_EQ(SyncStateOf("66000006"), 1);  // still waiting for the service
    UnInitServices();  // no worker logs into the collector any more

}

// A deleted record must remove the contact it names and, with it, that contact's presence. A
// deleted record for an unknown id must not create a row.
TEST_F(ContactServiceTest, DeletedRecordsAndPresence) {
    auto* presence = new Notice(0, std::string());
    PresenceInfo p;
    p.number = "66000002";
    p.resource = "66000002";
    p.presence = 2;
    presence->presences = {p};
    // The posted presence data goes through the presence list, which answers with a
    // NOTICE_PRESENCE_LIST; the counter keeps its content.
    GetNoticeSvc()->PostNotice(NOTICE_PRESENCE_DATA, presence);
    ASSERT_TRUE(m_counter.WaitFor(NOTICE_PRESENCE_LIST, 1));
    ASSERT_EQ(m_counter.Presences().size(), 1u);

    std::vector<ContactInfo> merged;
    ContactInfo known;
    known.id = "c2";
    known.keloNumber = "66000002";
    known.isDeleted = 1;
    known.timeStamp = "1700000000009";
    ContactInfo unknown = known;
    unknown.id = "cX";
    unknown.keloNumber = "66000077";
    // MergeContacts is called on the class itself, so the merge runs directly in this thread with
    // no server reply involved. Both records carry the stamp 1700000000009, which is stored
    // although neither leaves a contact behind.
    static_cast<ContactService*>(m_contacts)->MergeContacts({known, unknown});
    EXPECT_EQ(m_contacts->FindContact("id", "c2"), -1);
    EXPECT_EQ(m_contacts->FindContact("id", "cX"), -1);
    EXPECT_EQ(ContactStore::ReadTimeStamp(Db()), "1700000000009");
    std::vector<ContactInfo> list;
    m_contacts->GetAllContacts(list);
    // The count is 2 because the posted presence already gave the first list notice. The new list
    // is empty, since 66000002 is no longer a contact.
    ASSERT_TRUE(m_counter.WaitFor(NOTICE_PRESENCE_LIST, 2));
    EXPECT_TRUE(m_counter.Presences().empty());
}

// The steps build on each other, starting from the stamp the login sync stored. "999" is the
// telling one: as text it sorts after "1700000000009", as a number it is far smaller, so a plain
// text comparison would let it through. An empty stamp leaves the stored one alone.
TEST_F(ContactServiceTest, TheStampOnlyGrows) {
    struct Step {
        const char* stamp;
        const char* stored;
    } steps[] = {{"1700000000009", "1700000000009"},
                 {"999", "1700000000009"},
                 {"1700000000008", "1700000000009"},
                 {"1800000000000", "1800000000000"},
                 {"", "1800000000000"}};
    for (const Step& s : steps) {
        ContactStore::SaveTimeStamp(Db(), s.stamp);
        EXPECT_EQ(ContactStore::ReadTimeStamp(Db()), s.stored) << s.stamp;
    }
}

// Contacts and call logs are served from the local database, so reading and adding work while the
// double is unreachable; only Sync needs the server.
TEST_F(ContactServiceTest, OfflineChangesWaitForTheService) {
    m_double.SetUnreachable(true);
    EXPECT_EQ(Names().size(), 3u);
    std::vector<CallLogInfo> page;
    CallLogInfo call;
    call.number = "66000002";
    EXPECT_EQ(GetCallLogSvc()->AddCallLog(call), 1);
    EXPECT_EQ(GetCallLogSvc()->GetCallLogPage(page, 0, 20), 0);
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page[0].name, "李四");

    ContactInfo info;
    info.keloNumber = "66000006";
    info.name = "赵六";
    ASSERT_EQ(m_contacts->AddContact(info), 0);
    // The double also counts requests it does not answer, so one more request shows that the
    // offline sync was tried.
    size_t before = m_double.Requests().size();
    m_contacts->Sync();  // the download fails: nothing more happens
    ASSERT_TRUE(m_double.WaitForRequests(before + 1));
    EXPECT_EQ(SyncStateOf("66000006"), 1);

    m_double.SetUnreachable(false);
    // The contact added offline is still in state 1, so an ordinary Sync picks it up once the
    // server answers; the server then holds its two contacts and this one.
    m_contacts->Sync();
    ASSERT_TRUE(m_counter.WaitFor(NOTICE_CONTACTS_SYNCED, 2));
    EXPECT_EQ(SyncStateOf("66000006"), 0);
    EXPECT_EQ(m_double.ContactsOf("66000001").size(), 3u);

}

}  // namespace
