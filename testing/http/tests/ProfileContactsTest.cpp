// The double's profiles at the protocol level: what a user saves comes back in the own account
// information, and friends' contact downloads show it with a moved stamp.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "testing/http/HttpServiceDouble.h"
#include "testing/http/tests/ServiceClient.h"

namespace {

using lumavo::doubles::HttpServiceDouble;
using lumavo::doubles::testing::JsonObject;
using lumavo::doubles::testing::ServiceClient;

// Builds a contact in the service's JSON shape. It leaves nickName unset, so whatever nickname a
// download shows was filled in by the service. The append turns the null keloInfos into a
// one-element array.
Json::Value FriendContact(const std::string& id, const std::string& number, const std::string& name) {
    Json::Value c;
    c["contactId"] = id;
    c["name"] = name;
    c["isDeleted"] = 0;
    Json::Value kelo;
    kelo["keloNumber"] = number;
    kelo["contactUserId"] = "uid" + number;
    c["keloInfos"].append(kelo);
    return c;
}

class ProfileContactsTest : public ::testing::Test {
protected:
    // B holds A and C as contacts, while A and C hold none, so B's downloads are where profile
    // changes become visible. The accounts must be added before TokenFor can log them in.
    ProfileContactsTest() {
        for (const char* number : {"66000001", "66000002", "66000003"})
            service.AddAccount(HttpServiceDouble::MakeAccount(number, "", "pw"));
        // A name equal to the number stands for a contact nobody has renamed: the tests expect it
        // to follow A's nickname, while 老王 must survive C's change.
        service.AddContact("66000002", FriendContact("b-a", "66000001", "66000001"));  // no remark
        service.AddContact("66000002", FriendContact("b-c", "66000003", "老王"));      // a remark
        tokenA = client.TokenFor("66000001", "pw");
        tokenB = client.TokenFor("66000002", "pw");
        tokenC = client.TokenFor("66000003", "pw");
    }
    // B's contacts changed since `stamp` (all of them for 0), by contact id; `stamp` becomes the
    // newest stamp seen.
    std::map<std::string, Json::Value> DownloadB(double& stamp) {
        Json::Value params = JsonObject({{"hasDelete", "0"}, {"maxNum", "2000"}, {"startLineNo", "1"}});
        // Without a timestamp the request asks for the whole list. Any later call sends the newest
        // stamp seen and asks for deletions too.
        if (stamp > 0) {
            params["hasDelete"] = "1";
            params["timestamp"] = stamp;
        }
        const Json::Value reply = client.Contacts("downloadContactsData", params, tokenB);
        EXPECT_EQ(reply["status"].asString(), "1");
        std::map<std::string, Json::Value> out;
        for (const Json::Value& c : reply["contacts"]) {
            out[c["contactId"].asString()] = c;
            // Taking the maximum means the order of the reply doesn't matter, and an empty reply
            // leaves the stamp where it was.
            stamp = std::max(stamp, c["timestamp"].asDouble());
        }
        return out;
    }
    // The picture sits in an array inside the first extendProperties entry. Const access to a
    // missing level gives a null value, so a contact without a picture reads as an empty string.
    static std::string HeadUrl(const Json::Value& contact) {
        return contact["extendProperties"][0]["headUrl"][0].asString();
    }
    std::string SetAttr(const std::string& token, const std::string& nickname) {
        return client.Passport("setAccountAttr", JsonObject({{"gender", "女"}, {"nickname", nickname}}), token)
            ["status"].asString();
    }
    // Each call sends picture and introduction together, so a test that changes only one must
    // repeat the other's current value.
    std::string SetAttrApp(const std::string& token, const std::string& headUrl, const std::string& intro) {
        return client.Passport("setAttrApp",
                               JsonObject({{"country", ""}, {"headUrl", headUrl}, {"introduction", intro},
                                           {"province", ""}}),
                               token)["status"].asString();
    }

    // Must stay declared before the client, whose initializer calls BaseUrl() on it.
    HttpServiceDouble service;
    ServiceClient client{service.BaseUrl()};
    std::string tokenA, tokenB, tokenC;
};

TEST_F(ProfileContactsTest, TheOwnInformationReturnsWhatWasLastSaved) {
    ASSERT_EQ(SetAttr(tokenA, "小安"), "0");
    ASSERT_EQ(SetAttrApp(tokenA, "http://h/files/up1.jpg", "第一句"), "0");
    ASSERT_EQ(SetAttrApp(tokenA, "http://h/files/up1.jpg", "今天很开心"), "0");
    // Null params go out as the JSON text null; the token alone tells the service whose
    // information is wanted.
    const Json::Value info = client.Passport("getAllUserInfo", Json::Value(), tokenA)["userInfo"];
    EXPECT_EQ(info["keloNumber"].asString(), "66000001");
    EXPECT_EQ(info["nickname"].asString(), "小安");
    EXPECT_EQ(info["gender"].asString(), "女");
    EXPECT_EQ(info["appExtend1"]["introduction"].asString(), "今天很开心");
    EXPECT_EQ(info["appExtend1"]["headUrl"].asString(), "http://h/files/up1.jpg");
    // Another account's information is its own.
    const Json::Value other = client.Passport("getAllUserInfo", Json::Value(), tokenC)["userInfo"];
    EXPECT_EQ(other["nickname"].asString(), "");
    EXPECT_EQ(other["appExtend1"]["introduction"].asString(), "");
}

TEST_F(ProfileContactsTest, AProfileChangeReachesTheFriendsNextContactDownload) {
    double stamp = 0;
    std::map<std::string, Json::Value> all = DownloadB(stamp);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all["b-a"]["nickName"].asString(), "");
    // Asking from the newest stamp must leave out the contact that carries exactly that stamp,
    // otherwise each download would repeat the last change.
    EXPECT_EQ(DownloadB(stamp).size(), 0u);  // nothing new

    // The steps build on each other: the third changes only the nickname and still expects up1.jpg
    // from the second. Reordering them means changing the expected values.
    const struct {
        const char* step;
        std::function<std::string()> change;
        const char* name;      // of B's contact for A afterwards
        const char* nickName;
        const char* headUrl;
    } steps[] = {
        {"nickname", [&] { return SetAttr(tokenA, "小安"); }, "小安", "小安", ""},
        {"picture", [&] { return SetAttrApp(tokenA, "http://h/files/up1.jpg", ""); }, "小安", "小安",
         "http://h/files/up1.jpg"},
        {"nickname again", [&] { return SetAttr(tokenA, "安安"); }, "安安", "安安", "http://h/files/up1.jpg"},
    };
    for (const auto& s : steps) {
        // DownloadB overwrites the stamp, so the old value is kept for the comparison below.
        const double before = stamp;
        ASSERT_EQ(s.change(), "0") << s.step;
        std::map<std::string, Json::Value> changed = DownloadB(stamp);
        // One contact, not two: A's change must not move the stamp of B's contact for C.
        ASSERT_EQ(changed.size(), 1u) << s.step;
        const Json::Value& a = changed["b-a"];
        EXPECT_GT(a["timestamp"].asDouble(), before) << s.step;
        EXPECT_EQ(a["name"].asString(), s.name) << s.step;
        EXPECT_EQ(a["nickName"].asString(), s.nickName) << s.step;
        EXPECT_EQ(HeadUrl(a), s.headUrl) << s.step;
    }
    // Saving the same profile again, or only an introduction, changes no contact.
    ASSERT_EQ(SetAttr(tokenA, "安安"), "0");
    // Same picture as before, so the introduction is the only difference.
    ASSERT_EQ(SetAttrApp(tokenA, "http://h/files/up1.jpg", "签名"), "0");
    EXPECT_EQ(DownloadB(stamp).size(), 0u);
}

TEST_F(ProfileContactsTest, ARemarkNameStaysWhileTheNicknameFollows) {
    double stamp = 0;
    // Called only to move the stamp past the contacts set up by the fixture, so the next download
    // holds just C's change.
    DownloadB(stamp);
    ASSERT_EQ(SetAttr(tokenC, "王大"), "0");
    std::map<std::string, Json::Value> changed = DownloadB(stamp);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed["b-c"]["name"].asString(), "老王");
    EXPECT_EQ(changed["b-c"]["nickName"].asString(), "王大");

    // A contact B uploads shows the friend as the friend is now, whatever B sent.
    Json::Value upload = FriendContact("b-a2", "66000001", "小A");
    // A stale nickname the service must replace. A's nickname is changed before the upload, so the
    // reply can show 阿安 only if it comes from the profile.
    upload["nickName"] = "old";
    ASSERT_EQ(SetAttr(tokenA, "阿安"), "0");
    Json::Value list(Json::arrayValue);
    list.append(upload);
    const Json::Value reply = client.Contacts("uploadContactsData", JsonObject({{"contacts", list}}), tokenB);
    ASSERT_EQ(reply["status"].asString(), "1");
    EXPECT_EQ(reply["contacts"][0]["nickName"].asString(), "阿安");
    // The uploaded name differs from the number, so it counts as a remark and is kept.
    EXPECT_EQ(reply["contacts"][0]["name"].asString(), "小A");
}

}  // namespace
