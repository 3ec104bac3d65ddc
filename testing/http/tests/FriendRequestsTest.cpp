// A friend request through the double at the protocol level, as two clients make it: a new
// account finds B and sends its card, B reads the request and accepts with a trust message, and
// each side's contact upload makes the other a contact.
#include <gtest/gtest.h>

#include "testing/http/HttpServiceDouble.h"
#include "testing/http/tests/ServiceClient.h"

namespace {

using lumavo::doubles::HttpServiceDouble;
using lumavo::doubles::testing::JsonObject;
using lumavo::doubles::testing::ServiceClient;

class FriendRequestsTest : public ::testing::Test {
protected:
    FriendRequestsTest() {
        auto b = HttpServiceDouble::MakeAccount("66000002", "13800138002", "pw-b");
        b.nickname = "小贝";
        b.headUrl = "http://h/files/b.jpg";
        service.AddAccount(b);
        // The new account, registered and activated as a user does it.
        client.Passport("getKeloNumberList", JsonObject({{"imei", "pcNumber"}, {"num", 1}}));
        client.Passport("registerAccount", JsonObject({{"account", "13900139000"},
                                                       {"imei", "pcNumber"},
                                                       {"keloNumber", "66000001"},
                                                       {"password", HttpServiceDouble::Md5Text("pw-n")}}));
        client.Passport("activateAccount",
                        JsonObject({{"activateCode", service.CodeSentTo("66000001")}, {"keloNumber", "66000001"}}));
        tokenN = client.TokenFor("13900139000", "pw-n");
        tokenB = client.TokenFor("66000002", "pw-b");
    }
    Json::Value SendCard(const std::string& url) {
        Json::Value msg = JsonObject({{"receivers", Json::Value(Json::arrayValue)},
                                      {"sender", "66000001"},
                                      {"title", "66000001_好友请求"}});
        msg["body"].append(url);
        msg["receivers"].append("66000002");
        return client.ContactMessage(
            "service=sendMessage&type=vcard&params=" + ServiceClient::Compact(JsonObject({{"msg", msg}})), tokenN);
    }
    Json::Value NewMessages(const std::string& type, const std::string& token) {
        const Json::Value reply = client.ContactMessage("service=getNewMsgs&type=" + type, token);
        EXPECT_EQ(reply["status"].asInt(), 0);
        return reply["msgs"];
    }
    void MarkRead(const std::string& msgId, const std::string& token) {
        Json::Value p = JsonObject({{"folderId", "inbox"}, {"msgIds", Json::Value(Json::arrayValue)}, {"readStatus", "true"}});
        p["msgIds"].append(msgId);
        const Json::Value reply = client.ContactMessage("service=setMsgStatus&params=" + ServiceClient::Compact(p), token);
        EXPECT_EQ(reply["status"].asInt(), 0);
    }
    // Uploads `owner`'s contact for `number` (as the client adds a friend) and returns the stored one.
    Json::Value AddFriend(const std::string& token, const std::string& id, const std::string& number,
                          const std::string& name) {
        Json::Value c = JsonObject({{"contactId", id}, {"isDeleted", 0}, {"name", name}, {"nickName", name}});
        c["keloInfos"].append(JsonObject({{"contactUserId", "uid" + number}, {"keloNumber", number}}));
        Json::Value list(Json::arrayValue);
        list.append(c);
        const Json::Value reply = client.Contacts("uploadContactsData", JsonObject({{"contacts", list}}), token);
        EXPECT_EQ(reply["status"].asString(), "1");
        return reply["contacts"][0];
    }
    Json::Value ContactsSince(const std::string& token, double stamp) {
        return client.Contacts("downloadContactsData",
                               JsonObject({{"hasDelete", "1"},
                                           {"maxNum", "2000"},
                                           {"startLineNo", "1"},
                                           {"timestamp", stamp}}),
                               token)["contacts"];
    }

    HttpServiceDouble service;
    ServiceClient client{service.BaseUrl()};
    std::string tokenN, tokenB;
};

TEST_F(FriendRequestsTest, ANewAccountFindsBAsksAndBAccepts) {
    ASSERT_FALSE(tokenN.empty());
    // Found by number and by mobile number, with B's nickname and picture.
    for (const char* field : {"keloNumbers", "securityNumbers"}) {
        Json::Value search(Json::objectValue);
        search[field].append(field == std::string("keloNumbers") ? "66000002" : "13800138002");
        const Json::Value users = client.Passport("searchAccount", search)["users"];
        ASSERT_EQ(users.size(), 1u) << field;
        EXPECT_EQ(users[0]["keloNumber"].asString(), "66000002");
        EXPECT_EQ(users[0]["nickName"].asString(), "小贝");
        EXPECT_EQ(users[0]["headUrl"].asString(), "http://h/files/b.jpg");
    }
    const double start = AddFriend(tokenN, "n-b", "66000002", "小贝")["timestamp"].asDouble();

    // The request, sent twice before B looked: B sees one request, the latest.
    ASSERT_EQ(SendCard("http://h/files/card1.jpg")["status"].asInt(), 0);
    ASSERT_EQ(SendCard("http://h/files/card2.jpg")["status"].asInt(), 0);
    EXPECT_EQ(NewMessages("vcard", tokenN).size(), 0u);  // not the sender's
    const Json::Value cards = NewMessages("vcard", tokenB);
    ASSERT_EQ(cards.size(), 1u);
    const Json::Value card = cards[0]["msg"];
    EXPECT_EQ(card["sender"].asString(), "66000001");
    EXPECT_EQ(card["type"].asString(), "Contacts_vcard");
    EXPECT_EQ(card["title"].asString(), "66000001_好友请求");
    Json::Value body;  // a JSON text of the card's address
    ASSERT_TRUE(Json::Reader().parse(card["body"].asString(), body));
    ASSERT_TRUE(body.isArray());
    ASSERT_EQ(body.size(), 1u);
    EXPECT_EQ(body[0].asString(), "http://h/files/card2.jpg");
    MarkRead(card["msgId"].asString(), tokenB);
    EXPECT_EQ(NewMessages("vcard", tokenB).size(), 0u);
    const Json::Value shown = client.ContactMessage(
        "service=showMessage&params=" +
            ServiceClient::Compact(JsonObject({{"folderId", "inbox"}, {"msgId", card["msgId"]}})),
        tokenB);
    EXPECT_EQ(shown["msg"]["body"], card["body"]);
    // Once read, asking again is a new request.
    ASSERT_EQ(SendCard("http://h/files/card3.jpg")["status"].asInt(), 0);
    const Json::Value again = NewMessages("vcard", tokenB);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_NE(again[0]["msg"]["msgId"], card["msgId"]);

    // B accepts: a trust message to the new account, and the new account as B's contact.
    Json::Value trust = JsonObject({{"receivers", Json::Value(Json::arrayValue)}, {"sender", "66000002"},
                                    {"title", "66000002"}});
    trust["receivers"].append("66000001");
    ASSERT_EQ(client.ContactMessage("service=sendMessage&type=multitrust&params=" +
                                        ServiceClient::Compact(JsonObject({{"msg", trust}})),
                                    tokenB)["status"]
                  .asInt(),
              0);
    const Json::Value trusts = NewMessages("multitrust", tokenN);
    ASSERT_EQ(trusts.size(), 1u);
    EXPECT_EQ(trusts[0]["msg"]["type"].asString(), "Contacts_multitrust");
    EXPECT_EQ(trusts[0]["msg"]["title"].asString(), "66000002");
    AddFriend(tokenB, "b-n", "66000001", "66000001");

    // Each has the other as a contact, with the other's profile, after the stamps seen so far.
    const Json::Value ofB = ContactsSince(tokenB, 0);
    ASSERT_EQ(ofB.size(), 1u);
    EXPECT_EQ(ofB[0]["keloInfos"][0]["keloNumber"].asString(), "66000001");
    EXPECT_GT(ofB[0]["timestamp"].asDouble(), start);
    const Json::Value ofN = ContactsSince(tokenN, 0);
    ASSERT_EQ(ofN.size(), 1u);
    EXPECT_EQ(ofN[0]["nickName"].asString(), "小贝");
    EXPECT_EQ(ofN[0]["extendProperties"][0]["headUrl"][0].asString(), "http://h/files/b.jpg");
}

}  // namespace
