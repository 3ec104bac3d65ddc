/*
 * Turns the service's JSON into the program's records, field by field. A field that is missing or
 * has an unexpected type leaves the record's value as it was, so defaults survive and, where two
 * sources feed one field, the later one that is present wins. The list readers append to the
 * caller's vector and never clear it. Some values are texts that hold JSON themselves and are
 * parsed again here.
 */
#include "biz/Protocols/ServiceRecordReaders.h"

#include <cstdio>

#include "biz/Tools/JsonText.h"

namespace {

// Every element of the member when it is an array (none otherwise).
template <typename Fn>
void ForEachElement(const Json::Value& value, const char* key, Fn fn) {
    if (const Json::Value* array = JsonArray(value, key)) {
        for (const Json::Value& element : *array) fn(element);
    }
}

// Gives a JSON number as text without decimals or exponent: 1400000000000 becomes "1400000000000".
// A missing member, or one that is not a number, gives "0".
std::string WholeNumberText(const Json::Value& value, const char* key) {
    const Json::Value* member = JsonMember(value, key);
    if (!member || !member->isNumeric()) return "0";
    // The largest double has 309 digits before the point, so sign and terminator fit as well.
    char text[400];
    std::snprintf(text, sizeof(text), "%.0lf", member->asDouble());
    return text;
}

}  // namespace

void ParseUserInfo(const Json::Value& value, UserInfo& user) {
    JsonReadText(value, "uid", user.uid);
    JsonReadText(value, "keloNumber", user.keloNumber);
    JsonReadText(value, "securityNumber", user.securityNumber);
    JsonReadText(value, "gender", user.gender);
    JsonReadText(value, "realName", user.nickname);
    // Read after "realName" into the same field, so the nickname wins when both are present and
    // the real name serves otherwise.
    JsonReadText(value, "nickname", user.nickname);
    if (const Json::Value* extend = JsonObject(value, "appExtend1")) {
        JsonReadText(*extend, "headUrl", user.headUrl);
        JsonReadText(*extend, "introduction", user.introduction);
        JsonReadText(*extend, "country", user.country);
        JsonReadText(*extend, "province", user.province);
    }
}

void ParseContactList(const Json::Value& array, std::vector<ContactInfo>& contacts) {
    if (!array.isArray()) return;
    for (const Json::Value& element : array) {
        ContactInfo c;
        JsonReadText(element, "contactId", c.id);
        JsonReadText(element, "name", c.name);
        JsonReadText(element, "nickName", c.nickname);
        c.timeStamp = WholeNumberText(element, "timestamp");
        JsonReadCut32(element, "createTime", c.createTime);
        JsonReadInt32(element, "isDeleted", c.isDeleted);
        // A contact holds one number and one user id, so with several elements the last one that
        // carries a value wins.
        ForEachElement(element, "keloInfos", [&](const Json::Value& info) {
            JsonReadText(info, "keloNumber", c.keloNumber);
            JsonReadText(info, "contactUserId", c.userId);
        });
        // The phone number lies two arrays deep: "phones", then "mobile" inside each of its
        // elements. The last number found is kept.
        ForEachElement(element, "phones", [&](const Json::Value& phone) {
            ForEachElement(phone, "mobile", [&](const Json::Value& mobile) {
                JsonReadText(mobile, "number", c.phone);
            });
        });
        ForEachElement(element, "extendProperties", [&](const Json::Value& extend) {
            ForEachElement(extend, "headUrl",
                           [&](const Json::Value& url) { JsonTextOf(url, c.headUrl); });
        });
        // Added even when fields were missing, so the list has one record per element.
        contacts.push_back(std::move(c));
    }
}

void ParseOrderInfo(const Json::Value& value, OrderInfo& order) {
    JsonReadText(value, "orderId", order.orderId);
    JsonReadText(value, "userId", order.userId);
    JsonReadText(value, "serviceId", order.serviceId);
    JsonReadInt64(value, "orderInitialTime", order.orderInitialTime);
    JsonReadInt64(value, "orderExpireTime", order.orderExpireTime);
}

void ParseActivityInfo(const Json::Value& value, ActivityInfo& a) {
    JsonReadText(value, "activityId", a.activityId);
    JsonReadText(value, "serviceId", a.serviceId);
    JsonReadText(value, "activityMark", a.activityMark);
    JsonReadText(value, "url", a.url);
    JsonReadText(value, "description", a.description);
    JsonReadText(value, "extendStr", a.extendStr);
    JsonReadInt32(value, "orderType", a.orderType);
    JsonReadInt32(value, "orderTime", a.orderTime);
    JsonReadInt64(value, "activityInitialTime", a.activityInitialTime);
    JsonReadInt64(value, "activityExpireTime", a.activityExpireTime);
    JsonReadInt64(value, "timestamp", a.timestamp);
}

void ParseMessageList(const Json::Value& array, std::vector<MessageInfo>& messages) {
    if (!array.isArray()) return;
    for (const Json::Value& element : array) {
        MessageInfo m;
        JsonReadText(element, "folderId", m.folderId);
        // An element without "msg" still gives a record, with only the folder id filled.
        if (const Json::Value* msg = JsonMember(element, "msg")) ParseMessageInfo(*msg, m);
        messages.push_back(std::move(m));
    }
}

void ParseMessageInfo(const Json::Value& value, MessageInfo& m) {
    if (!value.isObject()) return;
    JsonReadText(value, "msgId", m.msgId);
    JsonReadText(value, "sender", m.sender);
    JsonReadText(value, "time", m.time);
    JsonReadText(value, "type", m.type);
    std::string bodyText;
    Json::Value body;
    // The body is a text holding a JSON array. If it is anything else, or the array is empty,
    // m.body is left alone.
    if (JsonReadText(value, "body", bodyText) && !bodyText.empty() &&
        ParseJsonText(bodyText, body) && body.isArray() && !body.empty()) {
        for (const Json::Value& piece : body) {
            std::string text;
            JsonTextOf(piece, text);
            // Pieces are appended to what m.body already holds, so the caller should pass a fresh
            // record.
            m.body += text;
            m.body += ',';
        }
        // Each piece was followed by a comma, so the last comma is the surplus one: "a,b," becomes
        // "a,b". Commas inside the pieces stay.
        m.body.erase(m.body.rfind(','));
    }
    std::string readStatus;
    // Only the exact text "true" counts as read; any other text gives 0, and a missing member
    // changes nothing.
    if (JsonReadText(value, "readStatus", readStatus)) m.readStatus = readStatus == "true" ? 1 : 0;
    if (JsonReadText(value, "title", m.title)) {
        Json::Value title;
        // A title may be plain text or a JSON object in text form. For an object its "sender"
        // replaces the title; plain text stays as received.
        if (ParseJsonText(m.title, title) && title.isObject()) JsonReadText(title, "sender", m.title);
    }
}

void ParsePresenceList(std::string_view text, std::vector<PresenceInfo>& presences) {
    Json::Value root;
    if (!ParseJsonText(text, root) || !root.isArray()) return;
    for (const Json::Value& element : root) {
        PresenceInfo p;
        std::string id, pres;
        if (JsonReadText(element, "id", id) && JsonReadText(element, "pres", pres)) {
            // Splits at the first '_': "1001_pc" gives number "1001" and resource "pc", and
            // "1001_a_b" gives resource "a_b". Without a '_', substr takes the whole id as the
            // number, and the resource is the whole id too.
            size_t cut = id.find('_');
            p.number = id.substr(0, cut);
            p.resource = cut == std::string::npos ? id : id.substr(cut + 1);
            // A presence text that is not a decimal number counts as 0.
            if (!ReadDecimal(pres, p.presence)) p.presence = 0;
        }
        std::string extraText;
        Json::Value extra;
        if (JsonReadText(element, "extraInfo", extraText) && ParseJsonText(extraText, extra)) {
            std::string dev;
            JsonReadText(extra, "dev", dev);
            // Other device names leave the type at its default.
            if (dev == "tuvik") p.deviceType = 1;
            if (dev == "mob") p.deviceType = 2;
            if (dev == "pc") p.deviceType = 3;
        }
        // An entry lacking "id" or "pres" is still added, with those fields at their defaults.
        presences.push_back(std::move(p));
    }
}
