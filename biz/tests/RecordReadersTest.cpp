/*
 * Feeds literal JSON to the service record readers and checks what ends up in the plain structs
 * and vectors. Records are reused between parses on purpose, which shows that a missing, mistyped
 * or out-of-range key leaves the earlier value in place. The list readers get arrays with odd
 * elements to show that one bad entry does not cost the others.
 */
#include <gtest/gtest.h>

#include "biz/Protocols/ServiceRecordReaders.h"
#include "biz/Tools/JsonText.h"

namespace {

Json::Value Json(const char* text) {
    // Non-fatal on purpose: gtest's ASSERT macros need a void function, and this one returns a
    // value.
    Json::Value v;
    EXPECT_TRUE(ParseJsonText(text, v)) << text;
    return v;
}

TEST(ServiceRecords, UserInfoNicknameOrderAndMissingExtend) {
    UserInfo user;
    user.headUrl = "kept";
    // With no nickname key the real name is taken; the next parse shows that nickname wins when
    // both are there.
    ParseUserInfo(Json(R"({"uid":"u","realName":"R","gender":"1","keloNumber":"66"})"), user);
    EXPECT_EQ(user.nickname, "R");
    EXPECT_EQ(user.headUrl, "kept");
    ParseUserInfo(Json(R"({"realName":"R","nickname":"N","appExtend1":{"country":"CN","headUrl":7}})"),
                  user);
    EXPECT_EQ(user.nickname, "N");
    EXPECT_EQ(user.country, "CN");
    EXPECT_EQ(user.headUrl, "kept");  // wrong type reads as absent
    ParseUserInfo(Json("[1]"), user);  // not an object: nothing
    EXPECT_EQ(user.uid, "u");
}

TEST(ServiceRecords, ContactListKeepsTheLastEntryOfEachArray) {
    std::vector<ContactInfo> contacts;
    ParseContactList(Json(R"([
        {"contactId":"c1","name":"n","nickName":"nn","createTime":4294967297,"isDeleted":1,
         "timestamp":1700000000123,
         "keloInfos":[{"keloNumber":"1","contactUserId":"u1"},{"keloNumber":"2","contactUserId":"u2"}],
         "phones":[{"mobile":[{"number":"a"},{"number":"b"}]}],
         "extendProperties":[{"headUrl":["h1","h2"]}]},
        {"contactId":"c2","keloInfos":"wrong"},
        5])"),
                     contacts);
    // Even the bare 5 yields a record, so positions in the vector match positions in the array.
    ASSERT_EQ(contacts.size(), 3u);
    const ContactInfo& c = contacts[0];
    EXPECT_EQ(c.timeStamp, "1700000000123");
    // 4294967297 is 2^32 + 1, so only the low 32 bits remain.
    EXPECT_EQ(c.createTime, 1);
    EXPECT_EQ(c.isDeleted, 1);
    EXPECT_EQ(c.keloNumber, "2");
    EXPECT_EQ(c.userId, "u2");
    EXPECT_EQ(c.phone, "b");
    EXPECT_EQ(c.headUrl, "h2");
    EXPECT_EQ(c.presence, 1);
    EXPECT_EQ(c.deviceType, 1);
    EXPECT_EQ(contacts[1].timeStamp, "0");
    EXPECT_EQ(contacts[1].keloNumber, "");
}

TEST(ServiceRecords, OrdersAndActivities) {
    OrderInfo order;
    ParseOrderInfo(Json(R"({"orderId":"o","orderInitialTime":1.9,"orderExpireTime":"x"})"), order);
    EXPECT_EQ(order.orderId, "o");
    // The fraction is cut, not rounded: 1.9 gives 1.
    EXPECT_EQ(order.orderInitialTime, 1);
    EXPECT_EQ(order.orderExpireTime, 0);
    ActivityInfo activity;
    ParseActivityInfo(Json(R"({"activityId":"a","orderType":3,"orderTime":12,"timestamp":9e15,
                              "activityMark":"m","description":"d","extendStr":"e","url":"u"})"),
                      activity);
    EXPECT_EQ(activity.orderTime, 12);
    EXPECT_EQ(activity.timestamp, 9000000000000000);
    EXPECT_EQ(activity.description, "d");
    ParseActivityInfo(Json(R"({"orderType":1e300,"timestamp":1e300})"), activity);
    EXPECT_EQ(activity.orderType, 3);  // out of range reads as absent
    EXPECT_EQ(activity.timestamp, 9000000000000000);
}

TEST(ServiceRecords, PresenceList) {
    std::vector<PresenceInfo> list;
    ParsePresenceList(R"([
        {"id":"66000001_abc","pres":"2"},
        {"id":"66000002","pres":"3","extraInfo":"{\"dev\":\"pc\"}"},
        {"id":"66000003_x","pres":"1","extraInfo":"{\"dev\":\"mob\"}"},
        {"pres":"4"},
        {"id":"9","pres":"busy","extraInfo":"not json"}])",
                      list);
    ASSERT_EQ(list.size(), 5u);
    // The id splits at the underscore; without one, number and resource both hold the whole id, as
    // in the second entry.
    EXPECT_EQ(list[0].number, "66000001");
    EXPECT_EQ(list[0].resource, "abc");
    EXPECT_EQ(list[0].presence, 2);
    EXPECT_EQ(list[0].deviceType, 1);
    EXPECT_EQ(list[1].number, "66000002");
    EXPECT_EQ(list[1].resource, "66000002");
    EXPECT_EQ(list[1].deviceType, 3);
    EXPECT_EQ(list[2].deviceType, 2);
    EXPECT_EQ(list[3].number, "");
    // An entry without an id still takes a slot, but its "4" is not taken over.
    EXPECT_EQ(list[3].presence, 1);
    EXPECT_EQ(list[4].presence, 0);
    ParsePresenceList("not json", list);
    // Neither broken text nor an object in place of the array clears or extends the list.
    ParsePresenceList(R"({"id":"1"})", list);
    EXPECT_EQ(list.size(), 5u);
}

}  // namespace
