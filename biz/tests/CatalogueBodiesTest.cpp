// Golden bodies and addresses of every request kind.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "biz/Protocols/ContactProtocols.h"
#include "biz/Protocols/FileProtocols.h"
#include "biz/Protocols/MessageProtocols.h"
#include "biz/Protocols/OrderProtocols.h"
#include "biz/Protocols/PassportProtocols.h"
#include "biz/Protocols/ProtocolCheckUpdate.h"
#include "biz/Protocols/ProtocolGetServiceParameters.h"
#include "biz/Protocols/ProtocolLogin.h"
#include "biz/Tools/BizSettings.h"

namespace {

// MD5 of "abc" in hex. Kinds 4 and 26 are given the password abc and must send this digest, while
// kinds 2, 11 and 12 are expected to carry the password as it was set.
const char* const kMd5Abc = "900150983cd24fb0d6963f7d28e17f72";

// One row of the table: a label shown on failure, a factory for a filled-in request and the exact
// bytes GetParams must return. The label starts with the request kind, so "22 card" is one
// operation of kind 22.
struct BodyCase {
    const char* name;
    std::function<std::unique_ptr<ProtocolBase>()> make;
    std::string body;
};

// Turns a fill function for the concrete type T into a factory that hides T, so requests of
// different classes fit in one array. T is named by the caller and Fill is deduced. The delegate
// is null because the bodies are only built here and no reply is parsed.
template <typename T, typename Fill>
std::function<std::unique_ptr<ProtocolBase>()> Make(Fill fill) {
    return [fill] {
        auto p = std::make_unique<T>(nullptr);
        fill(*p);
        return std::unique_ptr<ProtocolBase>(std::move(p));
    };
}

// The contact whose JSON form is kContactJson; the two have to change together. For example userId
// U1 becomes contactUserId inside keloInfos, and headUrl u ends up in an array inside
// extendProperties.
ContactInfo SampleContact(const char* id) {
    ContactInfo c;
    c.id = id;
    c.createTime = 5;
    c.headUrl = "u";
    c.userId = "U1";
    c.keloNumber = "66000002";
    c.name = "李四";
    c.nickname = "n";
    c.phone = "13800138001";
    c.timeStamp = "1700";
    return c;
}

// Keys stand in alphabetical order, not in the order SampleContact assigns them. createTime is a
// bare number but timestamp is text, and isDeleted is written as 0 although the sample does not
// set it.
const std::string kContactJson =
    "{\"contactId\":\"C1\",\"createTime\":5,\"extendProperties\":[{\"headUrl\":[\"u\"]}],"
    "\"isDeleted\":0,\"keloInfos\":[{\"contactUserId\":\"U1\",\"keloNumber\":\"66000002\"}],"
    "\"name\":\"李四\",\"nickName\":\"n\",\"phones\":[{\"mobile\":[{\"number\":\"13800138001\"}]}],"
    "\"timestamp\":\"1700\"}";

// Builds a message request for one operation number. The same fields are filled whatever the
// operation, so the expected body also shows which ones it leaves out: operation 0 sends neither
// sender nor receiver. The numbers are per class: 2 is a trust request for ProtocolContactMessage
// but a fetch of new pictures for ProtocolAlbumMessage.
template <typename T>
auto MessageOp(int op) {
    return Make<T>([op](T& p) {
        p.m_accessToken = "T1";
        p.m_operation = op;
        p.m_sender = "66000001";
        p.m_receiver = "66000002";
        p.m_folderId = "F1";
        p.m_msgId = "M1";
        // if constexpr drops the other branch at compile time, so T needs only the member its own
        // branch names.
        if constexpr (std::is_same_v<T, ProtocolContactMessage>) {
            p.m_body = "http://h/card.vcf";
        } else {
            p.m_images = {"a.jpg", "b.jpg"};
        }
    });
}

TEST(RequestCatalogue, BodiesOfEveryKind) {
    // The rows compare whole strings, so key order, field order and the newline after each params
    // value count. The token's place differs by kind: after params in kind 8, before it in kind
    // 18, inside it in kind 19.
    const BodyCase cases[] = {
        {"1", Make<ProtocolActivateAccount>([](auto& p) {
             p.m_keloNumber = "66000001";
             p.m_activateCode = "1234";
         }),
         "service=activateAccount&params={\"activateCode\":\"1234\",\"keloNumber\":\"66000001\"}\n"},
        {"2", Make<ProtocolRegisterAccount>([](auto& p) {
             p.m_password = "pa&ss=1";
             p.m_account = "13800138000";
             p.m_keloNumber = "66000001";
         }),
         "service=registerAccount&params={\"account\":\"13800138000\",\"imei\":\"pcNumber\","
         "\"keloNumber\":\"66000001\",\"password\":\"pa&ss=1\"}\n"},
        {"3", Make<ProtocolSendActivateCode>([](auto& p) { p.m_keloNumber = "66000001"; }),
         "service=reSendActivateCode&params={\"keloNumber\":\"66000001\"}\n"},
        {"4", Make<ProtocolLogin>([](auto& p) {
             // Kind 4 is a plain form without service or params, and the password leaves only as
             // its digest.
             p.m_account = "13800138000";
             p.m_password = "abc";
         }),
         std::string("account=13800138000&password=") + kMd5Abc + "&responseType=token&imei=pcNumber"},
        {"6", Make<ProtocolGetKeloNumberList>([](auto& p) { p.m_count = 10; }),
         "service=getKeloNumberList&params={\"imei\":\"pcNumber\",\"num\":10}\n"},
        {"7", Make<ProtocolGetAccount>([](auto& p) { p.m_accessToken = "T1"; }),
         "service=getAllUserInfo&accessToken=T1"},
        {"8", Make<ProtocolSetAccount>([](auto& p) {
             p.m_accessToken = "T1";
             p.m_nickname = "张三";
             p.m_gender = "男";
         }),
         "service=setAccountAttr&params={\"gender\":\"男\",\"nickname\":\"张三\"}\n&accessToken=T1"},
        {"9 empty", Make<ProtocolSearchAccount>([](auto&) {}), "service=searchAccount&params=null\n"},
        {"9 one with comma", Make<ProtocolSearchAccount>([](auto& p) { p.m_keloNumbers = "66000001,"; }),
         "service=searchAccount&params={\"keloNumbers\":[\"66000001\"]}\n"},
        {"9 three", Make<ProtocolSearchAccount>([](auto& p) { p.m_keloNumbers = "1,22,333,4"; }),
         "service=searchAccount&params={\"keloNumbers\":[\"1\",\"22\",\"333\"]}\n"},
        {"9 one", Make<ProtocolSearchAccount>([](auto& p) {
             // With no comma the whole text counts as one number. uid and securityNumber each
             // become a one-element array, and their keys are missing from the rows above that
             // leave them unset.
             p.m_keloNumbers = "66000001";
             p.m_uid = "u1";
             p.m_securityNumber = "s1";
         }),
         "service=searchAccount&params={\"keloNumbers\":[\"66000001\"],\"securityNumbers\":[\"s1\"],"
         "\"uids\":[\"u1\"]}\n"},
        {"10", Make<ProtocolSendCodeForResetPwd>([](auto& p) { p.m_account = "13800138000"; }),
         "service=sendCodeForResetPwd&params={\"account\":\"13800138000\"}\n"},
        {"11", Make<ProtocolResetPassword>([](auto& p) {
             p.m_account = "13800138000";
             p.m_verificationCode = "5678";
             p.m_newPassword = "new";
         }),
         "service=resetPassword&params={\"account\":\"13800138000\",\"newPassword\":\"new\","
         "\"verificationCode\":\"5678\"}\n"},
        {"12", Make<ProtocolChangePassword>([](auto& p) {
             p.m_newPassword = "new";
             p.m_accessToken = "T1";
         }),
         "service=changePassword&params={\"newPassword\":\"new\"}\n&accessToken=T1"},
        {"13", Make<ProtocolGetServiceParameters>([](auto& p) {
             p.m_mac = "10-00-00-00-00-xx";
             p.m_devModel = "PC-Test";
         }),
         "params={\"devModel\":\"PC-Test\",\"mac\":\"10-00-00-00-00-xx\"}\n"},
        {"14 plain", Make<ProtocolSetAttrApp>([](auto& p) {
             // country and province are written as empty strings, while education, favTags and
             // workExperience have no key as long as they are unset.
             p.m_accessToken = "T1";
             p.m_headUrl = "http://h/1.jpg";
             p.m_introduction = "hi";
         }),
         "service=setAttrApp&params={\"country\":\"\",\"headUrl\":\"http://h/1.jpg\","
         "\"introduction\":\"hi\",\"province\":\"\"}\n&accessToken=T1"},
        {"14 json members", Make<ProtocolSetAttrApp>([](auto& p) {
             // These members hold JSON as text and are parsed before they go in: education becomes
             // a real object and favTags a real array, not quoted strings. Text that does not
             // parse, as in workExperience, is left out and the rest of the body is still built.
             p.m_accessToken = "T1";
             p.m_education = "{\"x\":1}";
             p.m_favTags = "[\"a\"]";
             p.m_workExperience = "not json";
         }),
         "service=setAttrApp&params={\"country\":\"\",\"education\":{\"x\":1},\"favTags\":[\"a\"],"
         "\"headUrl\":\"\",\"introduction\":\"\",\"province\":\"\"}\n&accessToken=T1"},
        {"15 first", Make<ProtocolDownloadContacts>([](auto& p) { p.m_accessToken = "T1"; }),
         "service=downloadContactsData&accessToken=T1&params={\"hasDelete\":\"0\",\"maxNum\":\"2000\","
         "\"startLineNo\":\"1\"}\n"},
        {"15 since", Make<ProtocolDownloadContacts>([](auto& p) {
             // A time stamp changes two things: hasDelete goes from 0 to 1 and timestamp is added.
             // It is written as a floating-point number, hence the .0, whereas the other values
             // are quoted.
             p.m_accessToken = "T1";
             p.m_timeStamp = "1700000000123";
         }),
         "service=downloadContactsData&accessToken=T1&params={\"hasDelete\":\"1\",\"maxNum\":\"2000\","
         "\"startLineNo\":\"1\",\"timestamp\":1700000000123.0}\n"},
        {"16", Make<ProtocolUploadFile>([](auto& p) { p.m_filePath = "/tmp/a b.jpg"; }), "/tmp/a b.jpg"},
        {"17", Make<ProtocolDownloadFile>([](auto& p) {
             // For file transfers GetParams returns the local path, not a request body; kind 16
             // above even keeps the blank in it. The source URL does not show up here.
             p.m_sourceUrl = "http://127.0.0.1/files/x";
             p.m_filePath = "/tmp/x";
         }),
         "/tmp/x"},
        {"18", Make<ProtocolUploadContacts>([](auto& p) {
             // The same id twice gives two array entries; the request does not remove duplicates.
             p.m_accessToken = "T1";
             p.m_contacts = {SampleContact("C1"), SampleContact("C1")};
         }),
         "service=uploadContactsData&accessToken=T1&params={\"contacts\":[" + kContactJson + "," +
             kContactJson + "]}\n"},
        {"19", Make<ProtocolQueryOrderList>([](auto& p) {
             p.m_accessToken = "T1";
             p.m_productId = "Service002";
         }),
         "service=queryOrderList&params={\"accessToken\":\"T1\",\"productIdList\":[\"Service002\"]}\n"},
        {"20", Make<ProtocolRecharge>([](auto& p) {
             p.m_accessToken = "T1";
             p.m_cardNumber = "C1";
             p.m_productId = "Service002";
         }),
         "accessToken=T1&cardNumber=C1&productId=Service002"},
        {"21", Make<ProtocolCheckUpdate>([](auto& p) { p.m_ownVersion = "1.0.0"; }),
         "params={\"devModel\":\"PC-Test\",\"mac\":\"10-00-00-00-00-xx\",\"softVerList\":[{\"softName\":"
         "\"Brisolo_PC\",\"softVerNum\":\"1.0.0\"}]}\n"},
        {"22 login", MessageOp<ProtocolContactMessage>(0), "service=login&app=Contacts&accessToken=T1"},
        {"22 card", MessageOp<ProtocolContactMessage>(1),
         "service=sendMessage&type=vcard&params={\"msg\":{\"body\":[\"http://h/card.vcf\"],\"receivers\":"
         "[\"66000002\"],\"sender\":\"66000001\",\"title\":\"66000001_好友请求\"}}\n&app=Contacts&"
         "accessToken=T1"},
        {"22 trust", MessageOp<ProtocolContactMessage>(2),
         "service=sendMessage&type=multitrust&params={\"msg\":{\"receivers\":[\"66000002\"],\"sender\":"
         "\"66000001\",\"title\":\"66000001\"}}\n&app=Contacts&accessToken=T1"},
        {"22 new cards", MessageOp<ProtocolContactMessage>(3),
         "service=getNewMsgs&type=vcard&app=Contacts&accessToken=T1"},
        {"22 show", MessageOp<ProtocolContactMessage>(4),
         "service=showMessage&params={\"folderId\":\"F1\",\"msgId\":\"M1\"}\n&app=Contacts&accessToken=T1"},
        {"22 read", MessageOp<ProtocolContactMessage>(5),
         "service=setMsgStatus&params={\"folderId\":\"F1\",\"msgIds\":[\"M1\"],\"readStatus\":\"true\"}\n"
         "&app=Contacts&accessToken=T1"},
        {"22 new trusts", MessageOp<ProtocolContactMessage>(6),
         "service=getNewMsgs&type=multitrust&app=Contacts&accessToken=T1"},
        {"23 login", MessageOp<ProtocolAlbumMessage>(0), "service=login&app=FamilyAlbum&accessToken=T1"},
        {"23 pictures", MessageOp<ProtocolAlbumMessage>(1),
         "service=sendMessage&type=picture&params={\"msg\":{\"body\":[\"a.jpg\",\"b.jpg\"],\"receivers\":"
         "[\"66000002\"],\"sender\":\"66000001\",\"title\":{\"msgInfo\":\"来自PC客户端\",\"sender\":"
         "\"66000001\"}}}\n&app=FamilyAlbum&accessToken=T1"},
        {"23 new", MessageOp<ProtocolAlbumMessage>(2),
         "service=getNewMsgs&type=picture&app=FamilyAlbum&accessToken=T1"},
        {"23 show", MessageOp<ProtocolAlbumMessage>(3),
         "service=showMessage&params={\"folderId\":\"F1\",\"msgId\":\"M1\"}\n&app=FamilyAlbum&"
         "accessToken=T1"},
        {"23 read", MessageOp<ProtocolAlbumMessage>(4),
         "service=setMsgStatus&params={\"folderId\":\"F1\",\"msgIds\":[\"M1\"],\"readStatus\":\"true\"}\n"
         "&app=FamilyAlbum&accessToken=T1"},
        {"24", Make<ProtocolQueryActivityList>([](auto& p) { p.m_accessToken = "T1"; }),
         "service=queryActivityList&&accessToken=T1&params={\"type\":3}\n"},
        {"25", Make<ProtocolParticipateActivity>([](auto& p) {
             p.m_accessToken = "T1";
             p.m_activityId = "A1";
         }),
         "service=participateActivity&accessToken=T1&params={\"activityId\":\"A1\"}\n"},
        {"26", Make<ProtocolBindKeloNumber>([](auto& p) {
             p.m_keloNumber = "66000001";
             p.m_account = "13800138000";
             p.m_password = "abc";
         }),
         std::string("service=bindKeloNumber&params={\"account\":\"13800138000\",\"keloNumber\":"
                     "\"66000001\",\"password\":\"") +
             kMd5Abc + "\"}\n"},
    };
    for (const BodyCase& c : cases) {
        std::unique_ptr<ProtocolBase> p = c.make();
        EXPECT_EQ(p->GetParams(), c.body) << "kind " << c.name;
        // Building must not change the request. If GetParams stored the digest back into
        // m_password, for instance, the second body of kind 4 would hold the digest of a digest.
        EXPECT_EQ(p->GetParams(), c.body) << "kind " << c.name << ", built again";
    }
}

// Checks where GetUrl takes an address from: first from the settings alone, then with service
// parameters on top. An address from the parameters that is not acceptable falls back to the one
// built from the settings.
TEST(RequestCatalogue, AddressesComeFromSettingsAndServiceParameters) {
    BizSettings settings;
    settings.passportHost = "https://passport.example.com";
    settings.userCenterHost = "http://127.0.0.1:81";
    settings.mainHost = "http://main.example.com";  // plain http to a remote host: not taken
    settings.terminalHost = "https://terminal.example.com:8443";
    settings.uploadHost = "https://up.example.com";
    BizSettings::Set(settings);
    ServiceAddresses::Set({});

    // The requests are made once and asked again after the second Set, so GetUrl has to look the
    // address up at each call and not keep one from construction.
    ProtocolGetAccount account(nullptr);
    ProtocolLogin login(nullptr);
    ProtocolDownloadContacts contacts(nullptr);
    ProtocolCheckUpdate update(nullptr);
    ProtocolGetServiceParameters parameters(nullptr);
    ProtocolUploadFile upload(nullptr);
    EXPECT_EQ(account.GetUrl() + account.GetUrlSuffix(),
              "https://passport.example.com/RovikPassportV2/passportService?");
    EXPECT_EQ(login.GetUrl(), "http://127.0.0.1:81/RovikUserCenterV2/auth/authorize");
    EXPECT_EQ(contacts.GetUrl(), "");  // unset host: fails as no reply
    EXPECT_EQ(update.GetUrl(),
              "https://terminal.example.com:8443/tuvikv2/softwareVersion/downloadSoftware");
    EXPECT_EQ(upload.GetUrl() + upload.GetUrlSuffix(), "https://up.example.com/dfs_upload/KeloPhotoUpload");

    ServiceAddressSet addresses;
    // A full address replaces host and path together, so nothing of the built-in passport path
    // remains in the result.
    addresses.passport = "https://p2.example.com/pp";
    addresses.login = "http://evil.example.com/login";  // would carry credentials in clear: ignored
    addresses.contact = "http://127.0.0.1:90/c";
    // A path without a host cannot serve as an address, so the update URL stays the one from
    // terminalHost.
    addresses.update = "/softwareVersion/downloadSoftware";
    ServiceAddresses::Set(addresses);
    EXPECT_EQ(account.GetUrl(), "https://p2.example.com/pp");
    EXPECT_EQ(login.GetUrl(), "http://127.0.0.1:81/RovikUserCenterV2/auth/authorize");
    EXPECT_EQ(contacts.GetUrl(), "http://127.0.0.1:90/c");
    EXPECT_EQ(update.GetUrl(),
              "https://terminal.example.com:8443/tuvikv2/softwareVersion/downloadSoftware");
    EXPECT_EQ(parameters.GetUrl(),
              "https://terminal.example.com:8443/osmir2/parameter/getServiceParameters");
    // Both stores are shared by the whole process. The checks above are EXPECT, which lets the
    // test run on after a failure, so this reset is still reached.
    ServiceAddresses::Set({});
    BizSettings::Set(BizSettings());
}

}  // namespace
