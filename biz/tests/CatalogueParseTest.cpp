// Reading the replies of the request kinds.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "biz/Protocols/ContactProtocols.h"
#include "biz/Protocols/FileProtocols.h"
#include "biz/Protocols/MessageProtocols.h"
#include "biz/Protocols/OrderProtocols.h"
#include "biz/Protocols/PassportProtocols.h"
#include "biz/Protocols/ProtocolCheckUpdate.h"
#include "biz/Protocols/ProtocolGetServiceParameters.h"
#include "biz/Protocols/ProtocolLogin.h"

namespace {

// Records the one callback of a Parse.
class Recorder : public IProtocolDelegate {
public:
    void OnRequestSuccess(int kind, ProtocolBase* request) override {
        ++calls;
        success = true;
        this->kind = kind;
        this->request = request;
    }
    void OnRequestFailed(int kind, int code, const char* text) override {
        ++calls;
        success = false;
        this->kind = kind;
        this->code = code;
        this->text = text;
    }
    int calls = 0;
    bool success = false;
    int kind = 0;
    int code = 0;
    std::string text;
    ProtocolBase* request = nullptr;
};

// Parses reply with a fresh request of type T and returns it with the recorder.
template <typename T>
struct Parsed {
    // Parsing happens in the constructor, so a test reads the result from recorder and request
    // right away. fill runs first, for kinds whose reading depends on what was asked. The request
    // holds a pointer to recorder, which ties the two to this object: it must not be copied.
    explicit Parsed(const std::string& reply, std::function<void(T&)> fill = {}) : request(&recorder) {
        if (fill) fill(request);
        HttpResponseBuffer buffer(reply);
        request.Parse(&buffer);
    }
    Recorder recorder;
    T request;
};

TEST(RequestParse, CommonReplyRules) {
    // One kind stands in for the shared rules. Success needs a status that reads as 0, as number
    // or text. Leading digits are enough, so 12ab gives code 12; broken JSON gives -1. The
    // server's message is passed on if it could be read, and an empty reply gets a fixed network
    // text instead.
    struct Case {
        const char* reply;
        bool success;
        int code;
        const char* text;
    } cases[] = {
        {"", false, -1, "HTTP请求失败，请检查网络连接"},
        {"service unavailable", false, -1, ""},
        {"{\"status\":\"0\"}", true, 0, ""},
        {"{\"message\":\"only a message\"}", false, -1, "only a message"},
        {"{\"status\":\"abc\",\"message\":\"m\"}", false, -1, "m"},  // no digits: not a success
        {"{\"status\":\"12ab\",\"message\":\"x\"}", false, 12, "x"},
        {"{\"status\":0}", true, 0, ""},                     // a number where a text is expected
        {"{\"status\":[0],\"message\":\"w\"}", false, -1, "w"},  // wrong type reads as absent
        {"{\"status\":\"0\",\"message\":5}", true, 0, ""},
        {"{\"status\":null,\"message\":null}", false, -1, ""},
        {"[1,2]", false, -1, ""},
        {"{\"status\":\"0\"", false, -1, ""},
    };
    for (const Case& c : cases) {
        Parsed<ProtocolSendActivateCode> p(c.reply);
        EXPECT_EQ(p.recorder.calls, 1) << c.reply;
        EXPECT_EQ(p.recorder.success, c.success) << c.reply;
        EXPECT_EQ(p.recorder.kind, 3) << c.reply;
        if (!c.success) {
            EXPECT_EQ(p.recorder.code, c.code) << c.reply;
            EXPECT_EQ(p.recorder.text, c.text) << c.reply;
        }
    }
    ProtocolSendActivateCode noDelegate(nullptr);
    HttpResponseBuffer buffer("{\"status\":\"0\"}");
    // With no delegate there is nobody to tell; these two calls pass by returning, the second
    // without even a buffer.
    noDelegate.Parse(&buffer);
    noDelegate.Parse(nullptr);
    Recorder r;
    ProtocolSendActivateCode deep(&r);
    // Arrays nested 50,000 deep, 100,000 characters in all: the parser has to give up with an
    // ordinary failure and not exhaust the stack.
    HttpResponseBuffer nested(std::string(50000, '[') + std::string(50000, ']'));
    deep.Parse(&nested);
    EXPECT_FALSE(r.success);
    // success starts as false, so this line is what proves the failure callback ran: code starts
    // at 0.
    EXPECT_EQ(r.code, -1);
}

TEST(RequestParse, AccountReplies) {
    // A code the kind knows replaces the server's message, here x, with its own text.
    Parsed<ProtocolRegisterAccount> refused("{\"status\":\"-64\",\"message\":\"x\"}");
    EXPECT_EQ(refused.recorder.code, -64);
    EXPECT_EQ(refused.recorder.text, "该手机号码已被注册");
    Parsed<ProtocolActivateAccount> activated(
        "{\"status\":\"0\",\"user\":{\"uid\":\"u\",\"keloNumber\":\"66\"}}");
    EXPECT_TRUE(activated.recorder.success);
    EXPECT_EQ(activated.request.m_resultUid, "u");
    EXPECT_EQ(activated.request.m_resultKeloNumber, "66");
    EXPECT_EQ(activated.request.m_resultSecurityNumber, "");

    Parsed<ProtocolLogin> login("{\"status\":0,\"accessToken\":\"tok\",\"keloNumber\":\"66\"}");
    EXPECT_TRUE(login.recorder.success);
    EXPECT_EQ(login.request.m_accessToken, "tok");
    EXPECT_EQ(login.request.m_keloNumber, "66");
    // The reply carries a token, but a refused login must not leave it in the request.
    Parsed<ProtocolLogin> bound("{\"status\":-111,\"message\":\"x\",\"accessToken\":\"tok\"}");
    EXPECT_EQ(bound.recorder.code, -111);
    EXPECT_EQ(bound.recorder.text, "该帐号已经跟终端设备绑定,不允许在其他终端上登录");
    EXPECT_EQ(bound.request.m_accessToken, "");
    // Success does not guarantee a token: a caller has to check for an empty one.
    Parsed<ProtocolLogin> noToken("{\"status\":0}");
    EXPECT_TRUE(noToken.recorder.success);
    EXPECT_EQ(noToken.request.m_accessToken, "");
    Parsed<ProtocolLogin> inactive("{\"status\":\"-109\",\"message\":\"inactive\"}");
    EXPECT_EQ(inactive.recorder.code, -109);

    // The 5 is not a text but keeps its place as an empty string, so the list still has three
    // entries.
    Parsed<ProtocolGetKeloNumberList> numbers(
        "{\"status\":\"0\",\"keloNumberInfo\":{\"keloNumberlist\":[\"660001\",\"660002\",5]}}");
    EXPECT_EQ(numbers.request.m_numbers, (std::vector<std::string>{"660001", "660002", ""}));

    Parsed<ProtocolGetAccount> account(
        "{\"status\":\"0\",\"userInfo\":{\"uid\":\"u\",\"realName\":\"R\",\"nickname\":\"N\","
        "\"appExtend1\":{\"headUrl\":\"h\",\"province\":\"p\"}}}");
    EXPECT_EQ(account.request.m_user.nickname, "N");
    EXPECT_EQ(account.request.m_user.headUrl, "h");
    EXPECT_EQ(account.request.m_user.province, "p");

    // The 7 is no object, yet it counts as a third user. The nickname key is nickName in this
    // reply but nickname in the account reply above.
    Parsed<ProtocolSearchAccount> search(
        "{\"status\":\"0\",\"users\":[{\"uid\":\"a\",\"nickName\":\"A\",\"keloNumber\":\"1\"},"
        "{\"uid\":\"b\",\"headUrl\":\"hb\"},7]}");
    ASSERT_EQ(search.request.m_users.size(), 3u);
    EXPECT_EQ(search.request.m_users[0].nickname, "A");
    EXPECT_EQ(search.request.m_users[1].headUrl, "hb");

    Parsed<ProtocolBindKeloNumber> bind(
        "{\"status\":\"0\",\"user\":{\"uid\":\"u\",\"keloNumber\":\"66\",\"phone\":\"138\","
        "\"mobile\":\"139\",\"mail\":\"m@x\"}}");
    EXPECT_EQ(bind.request.m_resultMobile, "139");
    EXPECT_EQ(bind.request.m_resultMail, "m@x");
}

TEST(RequestParse, ServiceParameters) {
    // Each member of paramList is a text that itself holds JSON, hence the double escaping, and is
    // parsed on its own: passport does not parse and stays empty while the others are read. The
    // key Authorzie is matched in this spelling.
    Parsed<ProtocolGetServiceParameters> p(
        "{\"status\":\"0\",\"paramList\":{"
        "\"Bootstrap\":\"{\\\"loginUrl\\\":\\\"10.1.1.1\\\",\\\"loginPort\\\":\\\"8600#udp\\\"}\","
        "\"Authorzie\":\"{\\\"loginUrl\\\":\\\"https://a/auth\\\",\\\"loginPort\\\":\\\"80#x\\\"}\","
        "\"passport\":\"not json\","
        "\"UpdateService\":\"{\\\"loginUrl\\\":\\\"https://u/tuvik\\\"}\","
        "\"CustomerServicePhone\":\"{\\\"keloPhone\\\":\\\"77770001#77770002\\\"}\"}}");
    EXPECT_TRUE(p.recorder.success);
    const ServiceParameters& s = p.request.m_parameters;
    EXPECT_EQ(s.bootstrapAddress, "10.1.1.1");
    // The bootstrap port is cut at the #, so 8600#udp gives 8600, but the authorize port below
    // keeps 80#x whole.
    EXPECT_EQ(s.bootstrapPort, "8600");
    EXPECT_EQ(s.authorizeAddress, "https://a/auth");
    EXPECT_EQ(s.authorizePort, "80#x");
    EXPECT_EQ(s.passportAddress, "");
    EXPECT_EQ(s.updateAddress, "https://u/tuvik");
    EXPECT_EQ(s.customerServiceNumbers, (std::vector<std::string>{"77770001", "77770002"}));
}

// A contact service that records the refusal calls of a contact upload.
class ContactRecorder final : public Recorder, public IContactUploadRefusal {
public:
    // Being both delegate and refusal interface lets one object receive the result callback and
    // the refusal calls. The calls are counted or their contacts copied, so the test can look
    // afterwards.
    void DownloadAllContacts() override { ++downloads; }
    void MergeContacts(const std::vector<ContactInfo>& contacts) override { merged.push_back(contacts); }
    int downloads = 0;
    std::vector<std::vector<ContactInfo>> merged;
};

TEST(RequestParse, ContactReplies) {
    // For this download status 1 means success and 0 is a failure, unlike the common rule. The
    // numeric timestamp becomes text with all 13 digits, and of the two keloInfos the second gives
    // the number.
    Parsed<ProtocolDownloadContacts> download(
        "{\"status\":\"1\",\"contacts\":[{\"contactId\":\"c1\",\"timestamp\":1700000000123,"
        "\"keloInfos\":[{\"keloNumber\":\"1\"},{\"keloNumber\":\"2\",\"contactUserId\":\"u2\"}]}]}");
    EXPECT_TRUE(download.recorder.success);
    ASSERT_EQ(download.request.m_contacts.size(), 1u);
    EXPECT_EQ(download.request.m_contacts[0].timeStamp, "1700000000123");
    EXPECT_EQ(download.request.m_contacts[0].keloNumber, "2");
    Parsed<ProtocolDownloadContacts> zero("{\"status\":\"0\"}");
    EXPECT_FALSE(zero.recorder.success);

    // What an upload does with each answer: 1 takes the service's contacts over, -1003 asks for a
    // full download, and -5 merges the contacts the service sent, if there are some.
    struct Case {
        const char* reply;
        int downloads;
        int merges;
        bool success;
    } cases[] = {
        {"{\"status\":\"1\",\"contacts\":[{\"contactId\":\"s\"}]}", 0, 0, true},
        {"{\"status\":\"-1003\"}", 1, 0, false},
        {"{\"status\":\"-5\",\"contacts\":[{\"contactId\":\"s\"}]}", 0, 1, false},
        {"{\"status\":\"-5\"}", 0, 0, false},  // without the service's contacts nothing merges
        {"", 0, 0, false},
    };
    for (const Case& c : cases) {
        ContactRecorder service;
        ProtocolUploadContacts upload(&service);
        ContactInfo mine;
        mine.id = "mine";
        upload.m_contacts = {mine};
        HttpResponseBuffer buffer(c.reply);
        upload.Parse(&buffer);
        EXPECT_EQ(service.downloads, c.downloads) << c.reply;
        ASSERT_EQ(static_cast<int>(service.merged.size()), c.merges) << c.reply;
        if (c.merges) {
            EXPECT_EQ(service.merged[0][0].id, "s");
        }
        EXPECT_EQ(service.success, c.success) << c.reply;
        // A refusal call comes on top of the usual callback, not in place of it.
        EXPECT_EQ(service.calls, 1);
        if (c.success) {
            EXPECT_EQ(upload.m_contacts[0].id, "s");
        }
    }
}

TEST(RequestParse, FileReplies) {
    // ok may be text or number. Blanks are taken out of the address: a b.jpg becomes ab.jpg.
    Parsed<ProtocolUploadFile> text("{ \"ok\" : \"1\", \"littleImagePath\":\"http://h/a b.jpg\" }");
    EXPECT_TRUE(text.recorder.success);
    EXPECT_EQ(text.request.m_url, "http://h/ab.jpg");
    // originalFilePath wins when all three addresses are present.
    Parsed<ProtocolUploadFile> both(
        "{\"ok\":1,\"littleImagePath\":\"l\",\"originalFilePath\":\"o\",\"originalImagePath\":\"i\"}");
    EXPECT_EQ(both.request.m_url, "o");
    // fill sets the category before parsing; for album the original image is chosen over the
    // little one.
    Parsed<ProtocolUploadFile> album(
        "{\"ok\":1,\"littleImagePath\":\"l\",\"originalImagePath\":\"i\"}",
        [](ProtocolUploadFile& p) { p.m_category = "album"; });
    EXPECT_EQ(album.request.m_url, "i");
    Parsed<ProtocolUploadFile> refused("{\"ok\":0}");
    EXPECT_FALSE(refused.recorder.success);
    // The code is 0 even though the upload failed, so only the callback tells the outcome.
    EXPECT_EQ(refused.recorder.code, 0);
    EXPECT_FALSE(refused.recorder.text.empty());
    Parsed<ProtocolUploadFile> noOk("{\"status\":\"1\"}");
    EXPECT_EQ(noOk.recorder.code, -1);

    Parsed<ProtocolDownloadFile> file("{\"message\":\"成功\",\"status\":0,\"file\":\"C:\\\\data\\\\a.jpg\"}");
    EXPECT_TRUE(file.recorder.success);
    EXPECT_EQ(file.request.m_resultPath, "C:/data/a.jpg");
    // The status decides, whatever the message says: it reads 成功 (success) in both replies.
    Parsed<ProtocolDownloadFile> missing("{\"message\":\"成功\",\"status\":-1,\"file\":\"/x\"}");
    EXPECT_EQ(missing.recorder.code, -1);
}

TEST(RequestParse, OrderRechargePromotionAndUpdateReplies) {
    // currentTime loses its fraction by truncation: 123.9 at the end gives 123, not 124. These
    // times exceed 32 bits, so the fields need a wider type.
    Parsed<ProtocolQueryOrderList> orders(
        "{\"status\":\"0\",\"currentTime\":1700000000123.9,\"orderList\":[{\"orderId\":\"o1\","
        "\"orderExpireTime\":1800000000000},{\"orderId\":\"o2\"}]}");
    EXPECT_EQ(orders.request.m_currentTime, 1700000000123);
    ASSERT_EQ(orders.request.m_orders.size(), 2u);
    EXPECT_EQ(orders.request.m_orders[0].orderExpireTime, 1800000000000);
    EXPECT_EQ(orders.request.m_orders[1].orderExpireTime, 0);

    // Of these codes 5002 is the one that keeps the server's text. The texts for 1000 and 9000
    // differ in one character, 他 and 它, so the two rows cannot share one.
    struct Case {
        const char* status;
        const char* text;
    } texts[] = {{"5002", "server text"}, {"9001", "accessToken失效"}, {"1000", "其他错误"},
                 {"9000", "其它错误"},     {"5001", "卡号错误"},       {"7001", "密码错误"}};
    for (const Case& c : texts) {
        Parsed<ProtocolRecharge> r(std::string("{\"status\":\"") + c.status +
                                   "\",\"message\":\"server text\"}");
        EXPECT_EQ(r.recorder.text, c.text) << c.status;
    }
    Parsed<ProtocolRecharge> charged(
        "{\"status\":\"0\",\"rechargeMoney\":30,\"currentTime\":1,\"newExpireTime\":2e12}");
    EXPECT_EQ(charged.request.m_rechargeMoney, 30);
    EXPECT_EQ(charged.request.m_newExpireTime, 2000000000000);

    // The list is read under the key activitytList; under activityList, as tried next, the reply
    // still succeeds but gives no activities.
    Parsed<ProtocolQueryActivityList> list(
        "{\"status\":\"0\",\"activitytList\":[{\"activityId\":\"a1\",\"orderType\":2,"
        "\"activityExpireTime\":5}]}");
    ASSERT_EQ(list.request.m_activities.size(), 1u);
    EXPECT_EQ(list.request.m_activities[0].orderType, 2);
    EXPECT_EQ(list.request.m_activities[0].isOpe, 0);
    Parsed<ProtocolQueryActivityList> misspelt("{\"status\":\"0\",\"activityList\":[{}]}");
    EXPECT_TRUE(misspelt.recorder.success);
    EXPECT_TRUE(misspelt.request.m_activities.empty());
    Parsed<ProtocolParticipateActivity> claimed("{\"status\":\"1\",\"currentTime\":3,\"expireTime\":4}");
    EXPECT_TRUE(claimed.recorder.success);
    EXPECT_EQ(claimed.request.m_expireTime, 4);

    // Both entries fold into one result: the second overwrites the version with 2 and adds the
    // path, but it has no hashCode, so h1 from the first stays.
    Parsed<ProtocolCheckUpdate> update(
        "{\"status\":\"0\",\"softVerList\":[{\"softVerNum\":\"1\",\"hashCode\":\"h1\"},"
        "{\"softVerNum\":\"2\",\"softPath\":\"p\"}]}");
    EXPECT_EQ(update.request.m_newVersion, "2");
    EXPECT_EQ(update.request.m_hashCode, "h1");
    EXPECT_EQ(update.request.m_downloadPath, "p");
}

TEST(RequestParse, MessageReplies) {
    // body and title are texts that may hold JSON. An array is joined with commas, so ["a","b"]
    // gives a,b; plain is no JSON and gives an empty body; of the title object the sender is
    // taken. readStatus true becomes 1. The single msg beside the msgs list goes to m_message.
    Parsed<ProtocolContactMessage> list(
        "{\"status\":0,\"msgs\":[{\"folderId\":\"f\",\"msg\":{\"msgId\":\"1\",\"type\":\"vcard\","
        "\"body\":\"[\\\"a\\\",\\\"b\\\"]\",\"readStatus\":\"true\"}},{\"msg\":{\"msgId\":\"2\","
        "\"body\":\"plain\",\"title\":\"{\\\"msgInfo\\\":\\\"x\\\",\\\"sender\\\":\\\"66\\\"}\"}}],"
        "\"msg\":{\"msgId\":\"3\"}}");
    EXPECT_TRUE(list.recorder.success);
    ASSERT_EQ(list.request.m_messages.size(), 2u);
    EXPECT_EQ(list.request.m_messages[0].folderId, "f");
    EXPECT_EQ(list.request.m_messages[0].body, "a,b");
    EXPECT_EQ(list.request.m_messages[0].readStatus, 1);
    EXPECT_EQ(list.request.m_messages[1].type, "");
    EXPECT_EQ(list.request.m_messages[1].body, "");
    EXPECT_EQ(list.request.m_messages[1].title, "66");
    EXPECT_EQ(list.request.m_message.msgId, "3");
    Parsed<ProtocolAlbumMessage> text("{\"status\":\"0\"}");  // a text where a number is stated
    EXPECT_TRUE(text.recorder.success);
}

}  // namespace
