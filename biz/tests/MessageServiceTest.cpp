// The message service and album sharing against the HTTP double, with the fake agent for the
// short texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "biz/Database/LocalDatabases.h"
#include "biz/Database/SqliteDB.h"
#include "biz/Services/MessageService.h"
#include "biz/Services/MessageStore.h"
#include "biz/Services/ServiceManager.h"
#include "biz/Tools/BizSettings.h"
#include "biz/Tools/StringUtil.h"
#include "biz/include/TalvoBiz.h"
#include "biz/tests/BizTestEnv.h"
#include "biz/tests/NoticeRecorder.h"
#include "platform/image/Image.h"
#include "testing/agent/FakeAgent.h"
#include "testing/http/HttpServiceDouble.h"

namespace {

using lumavo::doubles::FakeAgent;
using lumavo::doubles::HttpServiceDouble;
namespace img = lumavo::image;

// Runs the client's services as one logged-in account, 66000001, and judges an operation by the
// traces it leaves: requests kept by the double, calls kept by the agent, database rows, log
// lines, notices and files on disk. The fixture builds a home folder named after the test, starts
// the services, logs in and waits for the login's own message fetches, so later request counts
// start from a known state. Incoming messages are queued at the double first and announced
// afterwards by a posted notice. Much of the work ends on other threads, so tests wait for a
// request, notice or log line before reading its effects.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The double, the agent and the recorder are members, so they outlive TearDown: services that are
// still shutting down there can reach them.
class MessageServiceTest : public ::testing::Test {
protected:
    // The order matters: HOME is replaced before the services start, the accounts exist before the
    // login, and the recorder is registered before the login whose notice it must catch. A fatal
    // failure here skips the test body, but TearDown still runs.
    void SetUp() override {
        m_dir = biztest::UseFreshHome(::testing::UnitTest::GetInstance()->current_test_info()->name());
        const char* home = std::getenv("HOME");
        // getenv gives null when HOME is unset, and a std::string must not be built from null.
        m_savedHome = home ? home : "";
        // HOME is a subfolder, so helper files put directly into m_dir, such as tmp.png, stay out
        // of home/data and home/Pictures, whose contents the tests check.
        setenv("HOME", (m_dir + "/home").c_str(), 1);
        ASSERT_EQ(InitServices(), 0);
        biztest::PointServicesAt(m_double.BaseUrl());
        auto own = HttpServiceDouble::MakeAccount("66000001", "13800138001", "pw1");
        own.nickname = "我";
        own.headUrl = "http://h/head/";
        m_double.AddAccount(own);
        // Only these three contacts exist at the double. 66000005 and 66000009 are used by tests
        // but have no account, and the relations test counts on a search finding just three users.
        for (const char* number : {"66000002", "66000003", "66000004"}) {
            m_double.AddAccount(HttpServiceDouble::MakeAccount(number, "", "pw"));
        }
        m_notices.RegisterAll(*GetNoticeSvc());
        m_messages = GetMessageSvc();
        ASSERT_NE(m_messages, nullptr);
        ASSERT_EQ(GetAccountSvc()->Login("13800138001", "pw1", 0, 0), 0);
        // A 0 from Login is not taken as the end of the login; the notice is.
        ASSERT_NE(m_notices.Wait(NOTICE_LOGIN_SUCCESS), nullptr);
        // The login's fetches of new cards and pictures.
        ASSERT_TRUE(WaitForService(HttpServiceDouble::kMessagePath, "getNewMsgs", 2));
    }
    // The services stop first, so none of their threads still runs while the settings and HOME are
    // put back. The settings need the reset because a test may change them for the whole process.
    void TearDown() override {
        UnInitServices();
        biztest::ResetServiceSettings();
        setenv("HOME", m_savedHome.c_str(), 1);
    }

    // Counts the matching requests since the test began, the login's included, so callers add what
    // was there before. If 5 requests are in and one of 2 wanted matches, it waits for a total of
    // 6 and counts again. As the wait is for a total, a request that slips in after the snapshot
    // is not missed. False means that no further request came.
    bool WaitForService(const std::string& path, const std::string& service, size_t count) {
        for (;;) {
            const auto all = m_double.Requests();
            size_t n = 0;
            for (const auto& r : all) n += r.path == path && r.Service() == service;
            if (n >= count) return true;
            if (!m_double.WaitForRequests(all.size() + 1)) return false;
        }
    }
    // Picks by the form field "type" of the request, not by a type inside the message, and keeps
    // the double's order, so index 0 is the earliest match.
    std::vector<HttpServiceDouble::Request> Sent(const std::string& type) {
        std::vector<HttpServiceDouble::Request> out;
        for (auto& r : m_double.RequestsTo(HttpServiceDouble::kMessagePath, "sendMessage")) {
            if (r.form["type"] == type) out.push_back(r);
        }
        return out;
    }
    SqliteDB& Db() { return *ServiceManager::Instance()->GetDatabases()->UserDb(); }
    // EXPECT is used because ASSERT needs a function returning void. After a failed query the test
    // goes on with whatever the table holds, so check the row count before reading cells.
    SqlTable Rows(const char* sql, std::vector<SqlValue> params = {}) {
        SqlTable table;
        EXPECT_EQ(Db().Query(sql, params, table), SQLITE_OK);
        return table;
    }
    std::string UserFolder() const { return m_dir + "/home/data/66000001"; }
    // friendState decides what SendMessage does with the target: 2 sends a card, 1 and 3 send a
    // "multitrust" answer, and 0 is refused with -2.
    static ContactInfo Target(const std::string& number, int friendState) {
        ContactInfo c;
        c.keloNumber = number;
        c.friendState = friendState;
        return c;
    }
    // Writes straight into the table, without request or notice, so a test can choose the times
    // and read states itself. The ASSERT leaves only this helper; the calling test carries on.
    void AddRow(const std::string& id, const std::string& sender, const std::string& receiver,
                const std::string& type, const std::string& body, const std::string& title,
                int readStatus, const std::string& time) {
        MessageInfo m;
        m.msgId = m.folderId = id;
        m.sender = sender;
        m.receiver = receiver;
        m.type = type;
        m.body = body;
        m.title = title;
        m.readStatus = readStatus;
        m.time = time;
        m.isDownLoad = 1;
        ASSERT_EQ(MessageStore::Insert(Db(), m), SQLITE_OK);
    }
    // Makes a one-colour picture with three bytes per pixel, so 4 by 4 needs 48 bytes of pixels.
    // The cast comes first so that the product is computed in size_t, not int. Each call
    // overwrites the same temporary file, and only the returned bytes are kept.
    std::string PngBytes(int width, int height) {
        img::RgbImage image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3, 90)};
        const std::string path = m_dir + "/tmp.png";
        EXPECT_TRUE(img::SaveImageFile(path, image, img::ImageFormat::Png));
        return FileBytes(path);
    }
    // The agent's short-text notice.
    void WakeUp(const char* text) { GetNoticeSvc()->PostNotice(NOTICE_AGENT_MESSAGE, new Notice(24, text)); }
    // A message waiting at the double, announced by a short text.
    void Deliver(const std::string& type, Json::Value msg, const char* wakeUp) {
        // Queued before the wake-up, since the fetch that the notice starts could otherwise find
        // nothing.
        m_double.AddMessage("66000001", type, std::move(msg));
        WakeUp(wakeUp);
    }

    biztest::LogLines m_log;
    HttpServiceDouble m_double;
    FakeAgent m_agent;
    biztest::NoticeRecorder m_notices;
    // Borrowed from the service layer: usable between InitServices and UnInitServices, and not
    // released here.
    IMessageService* m_messages = nullptr;
    std::string m_dir;
    std::string m_savedHome;
};

// Follows an invitation through its stages: card file, upload, message with the upload's address,
// short text, database row. Having seen the message request, the test can check the card and the
// upload without another wait; the short text comes later and gets its own.
TEST_F(MessageServiceTest, InvitationSendsTheCardThenTheMessage) {
    EXPECT_EQ(m_messages->SendMessage("sender", "", Target("66000002", 2)), -1);  // no card yet
    EXPECT_EQ(m_messages->SendMessage("", "张三", Target("66000002", 2)), -2);
    EXPECT_EQ(m_messages->SendMessage("ui", "张三", Target("", 2)), -2);

    // The control character inside the name must not reach the card: the N and FN lines below hold
    // the two characters without it.
    EXPECT_EQ(m_messages->SendMessage("ui", "张\x01三", Target("66000002", 2)), 0);
    ASSERT_TRUE(WaitForService(HttpServiceDouble::kMessagePath, "sendMessage", 1));
    const std::string card = FileBytes(UserFolder() + "/vcard/MyInformation.vcf");
    EXPECT_EQ(card,
              "BEGIN:VCARD\r\nVERSION:3.0\r\nN:张三\r\nFN:张三\r\nX-VIDEO:66000001_uid66000001\r\n"
              "X-NICKNAME:我\r\nX-HEADURL:http://h/head/uid66000001\r\nEND:VCARD\r\n");
    const auto uploads = m_double.RequestsTo(HttpServiceDouble::kUploadPath);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].parts.at(0).content, card);
    const auto cards = Sent("vcard");
    ASSERT_EQ(cards.size(), 1u);
    const Json::Value msg = cards[0].Params()["msg"];
    EXPECT_EQ(msg["receivers"][0].asString(), "66000002");
    EXPECT_EQ(msg["sender"].asString(), "66000001");
    const std::string url = msg["body"][0].asString();
    // rfind with start position 0 can match only at the beginning, so this is a prefix test. The
    // part after the last slash is then the name under which the double stored the file.
    EXPECT_EQ(url.rfind(m_double.BaseUrl() + "/files/", 0), 0u);
    EXPECT_EQ(m_double.FileOf(url.substr(url.rfind('/') + 1)), card);
    ASSERT_TRUE(m_agent.WaitForCalls("SendShortMsg", 1));
    EXPECT_EQ(m_agent.CallsTo("SendShortMsg")[0].args,
              (std::vector<std::string>{"66000002", "SM3:视频邀请", "16"}));
    SqlTable rows = Rows("SELECT receiver, title, body, readStatus, isDownLoad, length(id) FROM message "
                         "WHERE type='send_msg'");
    // One row only: the three refused calls at the top left none behind.
    ASSERT_EQ(rows.rows, 1);
    EXPECT_EQ(rows.Text(0, 0), "66000002");
    EXPECT_EQ(rows.Text(0, 1), "发送好友邀请");
    EXPECT_EQ(rows.Text(0, 2), "发送邀请");
    EXPECT_EQ(rows.Text(0, 3), "1");
    EXPECT_EQ(rows.Text(0, 4), "1");
    EXPECT_EQ(rows.Text(0, 5), "32");

    // The answers to an invitation, by relation.
    EXPECT_EQ(m_messages->SendMessage("sender", "", Target("66000003", 1)), 0);
    EXPECT_EQ(m_messages->SendMessage("sender", "", Target("66000004", 3)), 0);
    EXPECT_EQ(m_messages->SendMessage("sender", "", Target("66000005", 0)), -2);
    ASSERT_TRUE(WaitForService(HttpServiceDouble::kMessagePath, "sendMessage", 3));
    const auto trusts = Sent("multitrust");
    ASSERT_EQ(trusts.size(), 2u);
    EXPECT_EQ(trusts[0].Params()["msg"]["title"].asString(), "66000001");
    ASSERT_TRUE(m_agent.WaitForCalls("SendShortMsg", 3));
    // Entry 0 is the invitation's short text, so 1 is the first of the two answers.
    EXPECT_EQ(m_agent.CallsTo("SendShortMsg")[1].args[1], "SM4:接受邀请");
    EXPECT_EQ(Rows("SELECT id FROM message WHERE type='send_msg'").rows, 4);  // also for state 0
}

TEST_F(MessageServiceTest, UnwritableCardUploadsNothing) {
    std::filesystem::remove_all(UserFolder() + "/vcard");
    // A plain file now has the folder's name, so no card can be created beneath it. The temporary
    // stream is closed at the end of this statement, before SendMessage runs.
    std::ofstream(UserFolder() + "/vcard") << "a file";
    EXPECT_EQ(m_messages->SendMessage("ui", "n", Target("66000002", 2)), -1);
    EXPECT_TRUE(m_double.RequestsTo(HttpServiceDouble::kUploadPath).empty());
}

TEST_F(MessageServiceTest, TwoQuickInvitationsGoEachToItsTarget) {
    // The delay keeps the first upload open while the second invitation starts, so the two
    // overlap. A target remembered once for the whole service, instead of per upload, would send
    // both cards to the same number.
    m_double.SetScript(HttpServiceDouble::kUploadPath, HttpServiceDouble::Delayed(std::chrono::milliseconds(200)));
    EXPECT_EQ(m_messages->SendMessage("ui", "a", Target("66000002", 2)), 0);
    EXPECT_EQ(m_messages->SendMessage("ui", "b", Target("66000003", 2)), 0);
    ASSERT_TRUE(WaitForService(HttpServiceDouble::kMessagePath, "sendMessage", 2));
    // A set, because either upload may finish first. Two cards to one number would leave a single
    // element and fail the comparison.
    std::set<std::string> receivers;
    for (const auto& r : Sent("vcard")) receivers.insert(r.Params()["msg"]["receivers"][0].asString());
    EXPECT_EQ(receivers, (std::set<std::string>{"66000002", "66000003"}));
}

TEST_F(MessageServiceTest, UploadWithoutUrlGivesNotice50) {
    HttpServiceDouble::Script noUrl;
    // The reply is well-formed, {"ok":1}, but carries no address, so the missing address is the
    // one thing that can stop the card.
    noUrl.reply = Json::Value(Json::objectValue);
    (*noUrl.reply)["ok"] = 1;
    m_double.SetScript(HttpServiceDouble::kUploadPath, noUrl);
    EXPECT_EQ(m_messages->SendMessage("ui", "a", Target("66000002", 2)), 0);
    // Waiting for the notice first gives the check below its meaning: before it, no card would
    // have been sent simply because the upload was still running.
    ASSERT_NE(m_notices.Wait(NOTICE_UPLOAD_FILE_NO_URL), nullptr);
    EXPECT_TRUE(Sent("vcard").empty());
}

TEST_F(MessageServiceTest, ReceivedCardsAreStoredReadAndFetchedOnce) {
    m_double.AddFile("c2.vcf", "BEGIN:VCARD\r\nX-VIDEO:66000002_uid2\r\nEND:VCARD\r\n");
    m_double.AddFile("c3.vcf", "BEGIN:VCARD\r\nX-VIDEO:66000009_uid9\r\nEND:VCARD\r\n");
    auto card = [this](const std::string& id, const std::string& sender, const std::string& file) {
        Json::Value msg;
        msg["msgId"] = id;
        msg["sender"] = sender;
        msg["type"] = "Contacts_vcard";
        msg["title"] = sender + "_好友请求";
        // The body is a string that contains a JSON array, not an array itself. Once the card is
        // read, the stored row has the X-VIDEO value in its place.
        msg["body"] = "[\"" + m_double.BaseUrl() + "/files/" + file + "\"]";
        return msg;
    };
    // Queued without a wake-up, so the single short text sent with v2 has to bring in both cards.
    m_double.AddMessage("66000001", "vcard", card("v1", "66000002", "c2.vcf"));
    Deliver("vcard", card("v2", "66000003", "c3.vcf"), "SM3:视频邀请");  // a card naming another number
    ASSERT_TRUE(m_log.WaitFor("[SetMessage] msgId:v1, ret:0"));
    ASSERT_TRUE(m_log.WaitFor("[SetMessage] msgId:v2, ret:-1"));
    EXPECT_NE(m_notices.Wait(NOTICE_NEW_MESSAGE, 1), nullptr);  // one each
    SqlTable rows = Rows("SELECT id, body, isDownLoad, title FROM message ORDER BY id");
    ASSERT_EQ(rows.rows, 2);
    EXPECT_EQ(rows.Text(0, 1), "66000002_uid2");
    EXPECT_EQ(rows.Text(0, 2), "1");
    EXPECT_EQ(rows.Text(0, 3), "66000002_好友请求");
    // v2's card names 66000009 while its sender is 66000003. The message is still stored, but
    // stays marked as not downloaded.
    EXPECT_EQ(rows.Text(1, 2), "0");
    // The local file name is the MD5 of the card's whole address, not the name the sender gave it.
    EXPECT_TRUE(std::filesystem::exists(UserFolder() + "/vcard/" +
                                        MD5String(m_double.BaseUrl() + "/files/c2.vcf") + ".vcf"));
    ASSERT_TRUE(WaitForService(HttpServiceDouble::kMessagePath, "setMsgStatus", 2));

    // A card that arrives read is stored as it is: no mark, no fetch.
    Json::Value read = card("v3", "66000004", "c2.vcf");
    // The flag arrives as the text "true" and is stored as 1.
    read["readStatus"] = "true";
    Deliver("vcard", read, "SM3");
    ASSERT_TRUE(m_log.WaitFor("收到66000004的名片"));  // logged after the reply was stored
    EXPECT_EQ(Rows("SELECT readStatus, isDownLoad FROM message WHERE id='v3'").Text(0, 0), "1");

    // The same message again: notice 45, but neither marked read nor fetched again.
    const size_t before = m_log.Count("收到66000002的名片");
    const size_t notices = m_notices.Count(NOTICE_NEW_MESSAGE);
    m_double.AddMessage("66000001", "vcard", card("v1", "66000002", "c2.vcf"));
    WakeUp("SM3");
    ASSERT_TRUE(m_log.WaitForCount("收到66000002的名片", before + 1));
    EXPECT_NE(m_notices.Wait(NOTICE_NEW_MESSAGE, notices), nullptr);
    // Both counts stay at the two caused by v1 and v2: neither v3, which arrived read, nor the
    // repeated v1 added a request.
    EXPECT_EQ(m_double.RequestsTo(HttpServiceDouble::kMessagePath, "setMsgStatus").size(), 2u);
    EXPECT_EQ(m_double.RequestsTo(HttpServiceDouble::kMessagePath, "showMessage").size(), 2u);
}

TEST_F(MessageServiceTest, WakeUpTextsFetchTheFirstMatchingFamily) {
    auto count = [this](const char* type) {
        size_t n = 0;
        for (auto& r : m_double.RequestsTo(HttpServiceDouble::kMessagePath, "getNewMsgs")) {
            n += r.form["type"] == type;
        }
        return n;
    };
    // The login has already fetched cards and pictures, so these starting values are needed to
    // tell the new fetches apart.
    const size_t cards = count("vcard"), pictures = count("picture");
    // SM1 stands first in the text, yet SM3 wins: the order in which the codes are tested decides,
    // not their position. Only cards are fetched, and the picture count below stays as it was.
    WakeUp("xx SM1 SM3");
    WakeUp("SM4:接受邀请");
    ASSERT_TRUE(WaitForService(HttpServiceDouble::kMessagePath, "getNewMsgs", cards + pictures + 2));
    // Notices are delivered one at a time: the trust fetch came after the first one's.
    EXPECT_EQ(count("vcard"), cards + 1);
    EXPECT_EQ(count("picture"), pictures);
    EXPECT_EQ(count("multitrust"), 1u);
}

TEST_F(MessageServiceTest, RelationsInvitationListAndUnreadCount) {
    ContactInfo friendContact;
    friendContact.keloNumber = "66000009";
    friendContact.name = "朋友";
    // 66000009 becomes a contact, which outranks its unread card in row d: its relation is 0.
    ASSERT_GE(GetContactSvc()->AddContact(friendContact), 0);
    AddRow("a", "66000002", "", "Contacts_vcard", "66000002_uid66000002", "66000002_好友请求", 0, "2020-01-01 10:00:00");
    AddRow("b", "66000003", "", "Contacts_multitrust", "", "66000003", 0, "2020-01-02 10:00:00");
    AddRow("c", "", "66000004", "send_msg", "发送邀请", "发送好友邀请", 1, "2020-01-03 10:00:00");
    AddRow("d", "66000009", "", "Contacts_vcard", "x", "t", 0, "2020-01-04 10:00:00");
    AddRow("e", "66000005", "", "Contacts_vcard", "66000005_u", "t", 0, "2020-01-05 10:00:00");
    AddRow("f", "", "66000005", "send_msg", "发送邀请", "发送好友邀请", 1, "2020-01-06 10:00:00");
    // A received card gives 1, a received "multitrust" 3 and a sent invitation 2. 66000005 has a
    // received card and a later sent row and gives 2, which is also the answer for a number
    // without rows, such as 123.
    const std::pair<const char*, int> relations[] = {
        {"66000009", 0}, {"66000002", 1}, {"66000003", 3}, {"66000004", 2}, {"66000005", 2}, {"123", 2},
    };
    for (const auto& [number, relation] : relations) {
        EXPECT_EQ(m_messages->GetRelation(number), relation) << number;
    }
    // Rows a, b, d and e are unread, the contact's card included; the sent rows c and f were added
    // as read.
    EXPECT_EQ(m_messages->GetUnreadCount(), 4);

    EXPECT_EQ(m_messages->GetMessages(), SQLITE_OK);
    ASSERT_TRUE(WaitForService(HttpServiceDouble::kPassportPath, "searchAccount", 1));
    const auto search = m_double.RequestsTo(HttpServiceDouble::kPassportPath, "searchAccount");
    const Json::Value numbers = search.back().Params()["keloNumbers"];
    std::vector<std::string> asked;
    for (const Json::Value& n : numbers) asked.push_back(n.asString());
    // One entry per row, newest first and with repeats kept: f and e both give 66000005, then c, b
    // and a follow. Row d belongs to an existing contact and leaves an empty text in its place.
    EXPECT_EQ(asked, (std::vector<std::string>{"66000005", "66000005", "", "66000004", "66000003",
                                               "66000002"}));
    const Notice* list = m_notices.Wait(NOTICE_FRIEND_REQUESTS);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->users.size(), 3u);  // the double knows 66000002 to 66000004
    ASSERT_EQ(list->contacts.size(), 3u);
    for (const ContactInfo& c : list->contacts) {
        EXPECT_EQ(c.friendState, m_messages->GetRelation(c.keloNumber)) << c.keloNumber;
        EXPECT_EQ(c.userId, "uid" + c.keloNumber);
    }
    // Listing the messages has also marked them as read.
    EXPECT_EQ(m_messages->GetUnreadCount(), 0);
    EXPECT_EQ(m_messages->DeleteMessages("66000005"), SQLITE_OK);
    // Of the six rows, e has the number as sender and f as receiver. Deleting by number takes both
    // and leaves four.
    EXPECT_EQ(Rows("SELECT id FROM message").rows, 4);
}

TEST_F(MessageServiceTest, EmptyTableSendsNoSearch) {
    // An empty table is a normal result, not an error.
    EXPECT_EQ(m_messages->GetMessages(), SQLITE_OK);
    EXPECT_EQ(m_messages->GetUnreadCount(), 0);
    EXPECT_TRUE(m_double.RequestsTo(HttpServiceDouble::kPassportPath, "searchAccount").empty());
}

TEST_F(MessageServiceTest, SharedAlbums) {
    const std::string a = m_dir + "/a.png", c = m_dir + "/album/c.png";
    std::filesystem::create_directories(m_dir + "/album");
    std::ofstream(a, std::ios::binary) << PngBytes(4, 4);
    std::ofstream(c, std::ios::binary) << PngBytes(4, 4);
    // The missing file stands in the middle, so the third picture shows that uploading goes on
    // after a failure.
    EXPECT_EQ(m_messages->ShareAlbum("66000002", {a, m_dir + "/missing.png", c}), 0);
    EXPECT_EQ(m_messages->ShareAlbum("66000003", {}), 0);
    // Two workers may run the two albums at once: each is reported once.
    const Notice* first = m_notices.Wait(NOTICE_ALBUM_SHARE_RESULT, 0);
    const Notice* second = m_notices.Wait(NOTICE_ALBUM_SHARE_RESULT, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The notices may come in either order, so they are swapped until first belongs to 66000002.
    // Its result 5 means partly uploaded; 0 is the empty album, and 10 further down is a complete
    // one.
    if (first->text != "66000002") std::swap(first, second);
    EXPECT_EQ(first->text, "66000002");
    EXPECT_EQ(first->value, 5);
    EXPECT_EQ(second->text, "66000003");
    EXPECT_EQ(second->value, 0);
    // A partly uploaded album is not announced at all: no picture message and no short text,
    // although two of its pictures are at the double.
    EXPECT_TRUE(Sent("picture").empty());
    EXPECT_EQ(m_agent.CountOf("SendShortMsg"), 0u);
    EXPECT_TRUE(std::filesystem::exists(c));  // a user's own "album" folder is left alone

    std::vector<AlbumTask> tasks;
    EXPECT_EQ(m_messages->ReadAlbumTasks(tasks), SQLITE_OK);
    // Tasks are read back in the order of the ShareAlbum calls, whichever worker finished first.
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0].status, 5);
    ASSERT_EQ(tasks[0].pictures.size(), 3u);
    EXPECT_FALSE(tasks[0].pictures[0].url.empty());
    EXPECT_TRUE(tasks[0].pictures[1].url.empty());
    EXPECT_EQ(tasks[0].pictures[1].imagePath, m_dir + "/missing.png");
    EXPECT_FALSE(tasks[0].pictures[2].url.empty());
    EXPECT_EQ(tasks[1].status, 0);
    // An album without pictures is stored as the JSON text null with a line break, not as an empty
    // array, so code reading this column has to accept null.
    EXPECT_EQ(Rows("SELECT imagesInfo FROM albumTask WHERE id=?", {int64_t{tasks[1].id}}).Text(0, 0),
              "null\n");

    // Every picture uploaded: the picture message, the short text and a "share_album" row.
    EXPECT_EQ(m_messages->ShareAlbum("66000004", {a}), 0);
    const Notice* sent = m_notices.Wait(NOTICE_ALBUM_SHARE_RESULT, 2);
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->value, 10);
    ASSERT_EQ(Sent("picture").size(), 1u);
    // Index 0, because the two earlier albums sent no short text.
    EXPECT_EQ(m_agent.CallsTo("SendShortMsg").at(0).args[1], "SM1:相册分享");
    SqlTable share = Rows("SELECT receiver, title, readStatus FROM message WHERE type='share_album'");
    ASSERT_EQ(share.rows, 1);
    EXPECT_EQ(share.Text(0, 0), "66000004");
    EXPECT_EQ(share.Text(0, 1), "相册分享");
}

// Of the five entries two are real pictures. The others fail in different ways: content that is no
// picture, an extension that is none, and an address that is not on the web.
TEST_F(MessageServiceTest, ReceivedAlbumIsFiledInPictures) {
    m_double.AddFile("p1.png", PngBytes(300, 600));
    m_double.AddFile("p2.PNG", PngBytes(40, 20));
    m_double.AddFile("fake.png", "MZ not a picture");
    m_double.AddFile("run.exe", "MZ program");
    const std::string base = m_double.BaseUrl() + "/files/";
    Json::Value msg;
    msg["msgId"] = "p";
    msg["sender"] = "66000002";
    msg["type"] = "FamilyAlbum_picture";
    msg["body"] = "[\"" + base + "p1.png\",\"" + base + "p2.PNG\",\"" + base + "fake.png\",\"" +
                  base + "run.exe\",\"file:///etc/passwd.png\"]";
    Deliver("picture", msg, "SM1:相册分享");
    // The message as a whole returns 0 even though three entries are turned down; they show up
    // only in their own records.
    ASSERT_TRUE(m_log.WaitFor("[SetMessage] msgId:p, ret:0"));

    std::vector<AlbumTask> tasks;
    ASSERT_EQ(m_messages->ReadAlbumTasks(tasks), SQLITE_OK);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0].status, -5);
    EXPECT_EQ(tasks[0].sender, "66000002");
    EXPECT_EQ(tasks[0].receiver, "66000001");
    ASSERT_EQ(tasks[0].pictures.size(), 5u);
    const std::string pictures = m_dir + "/home/Pictures/";
    const std::string p1 = MD5String(base + "p1.png");
    EXPECT_EQ(tasks[0].pictures[0].imagePath, pictures + p1 + ".png");
    EXPECT_EQ(tasks[0].pictures[0].smallIcon, UserFolder() + "/album/" + p1 + "-smallIcon.png");
    // The capital extension of p2.PNG is accepted, and the filed copy gets it in lower case.
    EXPECT_EQ(tasks[0].pictures[1].imagePath, pictures + MD5String(base + "p2.PNG") + ".png");
    int width = 0, height = 0;
    ASSERT_TRUE(img::ReadImageInfo(tasks[0].pictures[0].smallIcon, nullptr, &width, &height));
    // The 300 by 600 picture is reduced by four on both sides, to 75 by 150, which keeps its
    // shape.
    EXPECT_EQ(width, 75);
    EXPECT_EQ(height, 150);
    EXPECT_FALSE(std::filesystem::exists(UserFolder() + "/album/" + p1 + ".png"));  // moved
    // Entries that were turned down keep their address but get no path, so the album still lists
    // all five.
    for (size_t i = 2; i < 5; ++i) {
        EXPECT_TRUE(tasks[0].pictures[i].imagePath.empty()) << i;
        EXPECT_FALSE(tasks[0].pictures[i].url.empty()) << i;
    }
    size_t inPictures = 0;
    for (const auto& entry : std::filesystem::directory_iterator(pictures)) {
        (void)entry;
        ++inPictures;
    }
    EXPECT_EQ(inPictures, 2u);
    for (const auto& entry : std::filesystem::directory_iterator(UserFolder() + "/album")) {
        EXPECT_NE(entry.path().extension(), ".exe");
        EXPECT_EQ(entry.path().string().find("fake"), std::string::npos);
    }
}

// One album message makes the client fetch no more pictures than an album of ours holds, and no
// more bytes than an album may take; the stored row keeps every entry, those not fetched by their
// address only, and one log line tells how many were not fetched.
TEST_F(MessageServiceTest, AFloodedAlbumIsCutAtItsPicturesAndItsBytes) {
    // All files share these bytes, so the byte limit can be worked out as a number of pictures.
    const std::string png = PngBytes(4, 4);
    auto url = [&](const std::string& id, size_t i) {
        return m_double.BaseUrl() + "/files/" + id + std::to_string(i) + ".png";
    };
    // The id must differ between calls: it names the files at the double and is what the awaited
    // log line is found by.
    auto deliver = [&](const std::string& id, size_t count) {
        std::string body;
        for (size_t i = 0; i < count; ++i) {
            m_double.AddFile(id + std::to_string(i) + ".png", png);
            // The first entry opens the array and later ones add a comma; the closing bracket is
            // added below. Two entries give ["…0.png","…1.png"].
            body += std::string(body.empty() ? "[" : ",") + "\"" + url(id, i) + "\"";
        }
        Json::Value msg;
        msg["msgId"] = id;
        msg["sender"] = "66000002";
        msg["type"] = "FamilyAlbum_picture";
        msg["body"] = body + "]";
        Deliver("picture", msg, "SM1:相册分享");
        return m_log.WaitFor("[SetMessage] msgId:" + id + ", ret:0");
    };
    // Per stored entry: whether its picture was filed; every entry must keep its address.
    auto filed = [&](size_t task, const std::string& id) {
        std::vector<AlbumTask> tasks;
        EXPECT_EQ(m_messages->ReadAlbumTasks(tasks), SQLITE_OK);
        std::vector<bool> out;
        // A task index past the end yields an empty list, so the caller's comparison fails instead
        // of reading outside the vector.
        if (task < tasks.size())
            for (const AlbumPicture& p : tasks[task].pictures) {
                // out grows by one per picture, so its size is the index of the entry being
                // checked.
                EXPECT_EQ(p.url, url(id, out.size()));
                out.push_back(!p.imagePath.empty());
            }
        return out;
    };

    const size_t most = MessageService::kMaxAlbumPictures;
    ASSERT_TRUE(deliver("many", most + 2));
    // The expected text spells out 64 and 66, so a change to kMaxAlbumPictures has to be followed
    // here.
    EXPECT_TRUE(m_log.Contains("album of 66000002: 2 of 66 pictures not fetched, beyond 64 pictures or " +
                               std::to_string(BizSettings::Current()->maxAlbumBytes) + " bytes"));
    std::vector<bool> many(most, true);
    many.insert(many.end(), {false, false});
    EXPECT_EQ(filed(0, "many"), many);

    BizSettings settings = *BizSettings::Current();
    // Room for two and a half pictures: at 100 bytes each the limit would be 250, so two fit with
    // 200 and a third would reach 300. Entries 2 and 3 are therefore left out.
    settings.maxAlbumBytes = static_cast<uint32_t>(png.size() * 5 / 2);
    BizSettings::Set(settings);
    ASSERT_TRUE(deliver("big", 4));
    EXPECT_TRUE(m_log.Contains("album of 66000002: 2 of 4 pictures not fetched, beyond 64 pictures or " +
                               std::to_string(settings.maxAlbumBytes) + " bytes"));
    EXPECT_EQ(filed(1, "big"), (std::vector<bool>{true, true, false, false}));
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir + "/home/Pictures")) {
        (void)entry;
        ++files;
    }
    // 64 pictures from the first album and 2 from the second. Files are named after their address,
    // so equal contents do not overwrite each other.
    EXPECT_EQ(files, most + 2);
    // The picture that went over the limit must not leave a file behind in the download folder
    // either.
    for (const size_t i : {2, 3})
        EXPECT_FALSE(std::filesystem::exists(UserFolder() + "/album/" + MD5String(url("big", i)) + ".png")) << i;
}

}  // namespace
