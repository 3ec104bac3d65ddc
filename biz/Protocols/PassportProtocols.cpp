/*
 * Builds the JSON calls for accounts, passwords, profiles and kelo numbers, and copies their
 * replies into result members. Most calls are a service name plus a JSON object; those acting for
 * a signed-in user add the access token after it. Replies with a "user" object go through
 * ReadUserObject, given a table of keys and target members. Requests without a ReadResults here
 * take nothing from the reply beyond what the base class handles.
 */
#include "biz/Protocols/PassportProtocols.h"

#include <initializer_list>
#include <utility>

#include "biz/Protocols/ServiceRecordReaders.h"
#include "biz/Tools/JsonText.h"
#include "biz/Tools/StringUtil.h"

namespace {

// Reads each key of the "user" object into its member; an absent key gives an empty text.
void ReadUserObject(const Json::Value& root,
                    std::initializer_list<std::pair<const char*, std::string*>> fields) {
    const Json::Value* user = JsonObject(root, "user");
    // Without a "user" object no target is touched, so the results keep their earlier values.
    if (!user) return;
    for (const auto& [key, target] : fields) {
        // Cleared first, so that a key missing from this reply cannot leave the text of an earlier
        // one.
        target->clear();
        JsonReadText(*user, key, *target);
    }
}

}  // namespace

std::string ProtocolActivateAccount::BuildParams() {
    Json::Value p;
    p["activateCode"] = m_activateCode;
    p["keloNumber"] = m_keloNumber;
    return ServiceCallBody("activateAccount", p);
}

void ProtocolActivateAccount::ReadResults(const Json::Value& root, int32_t) {
    // The table holds pointers to members of this object and is used only during the call.
    ReadUserObject(root, {{"uid", &m_resultUid},
                          {"keloNumber", &m_resultKeloNumber},
                          {"securityNumber", &m_resultSecurityNumber}});
}

std::string ProtocolRegisterAccount::BuildParams() {
    Json::Value p;
    p["account"] = m_account;
    // A fixed text: no device value is read for this key, here or in ProtocolGetKeloNumberList.
    p["imei"] = "pcNumber";
    p["keloNumber"] = m_keloNumber;
    p["password"] = m_password;
    return ServiceCallBody("registerAccount", p);
}

void ProtocolRegisterAccount::ReadResults(const Json::Value& root, int32_t) {
    ReadUserObject(root, {{"uid", &m_resultUid},
                          {"keloNumber", &m_resultKeloNumber},
                          {"password", &m_resultPassword}});
}

std::string ProtocolRegisterAccount::FailureText(int32_t status, const std::string& message) {
    // Only -64 has its own text; for other codes the service's message is shown.
    return status == -64 ? std::string("该手机号码已被注册") : message;
}

std::string ProtocolSendActivateCode::BuildParams() {
    Json::Value p;
    p["keloNumber"] = m_keloNumber;
    return ServiceCallBody("reSendActivateCode", p);
}

std::string ProtocolGetKeloNumberList::BuildParams() {
    Json::Value p;
    p["imei"] = "pcNumber";
    p["num"] = m_count;
    return ServiceCallBody("getKeloNumberList", p);
}

void ProtocolGetKeloNumberList::ReadResults(const Json::Value& root, int32_t) {
    const Json::Value* info = JsonObject(root, "keloNumberInfo");
    // The list sits one level down, in keloNumberInfo; if either level is missing, m_numbers stays
    // as it was.
    const Json::Value* list = info ? JsonArray(*info, "keloNumberlist") : nullptr;
    if (!list) return;
    for (const Json::Value& number : *list) {
        // Declared inside the loop because its content is moved away at the end of each round.
        std::string text;
        JsonTextOf(number, text);
        m_numbers.push_back(std::move(text));
    }
}

std::string ProtocolGetAccount::BuildParams() {
    // This call has no JSON params; the token alone selects the user.
    return "service=getAllUserInfo&accessToken=" + m_accessToken;
}

void ProtocolGetAccount::ReadResults(const Json::Value& root, int32_t) {
    if (const Json::Value* info = JsonObject(root, "userInfo")) ParseUserInfo(*info, m_user);
}

std::string ProtocolSetAccount::BuildParams() {
    Json::Value p;
    p["gender"] = m_gender;
    // The key is all lower case here, while the search reply uses "nickName".
    p["nickname"] = m_nickname;
    return ServiceCallBody("setAccountAttr", p) + "&accessToken=" + m_accessToken;
}

std::string ProtocolSearchAccount::BuildParams() {
    Json::Value p;
    // Criteria left empty are omitted from the object, so the service sees only those that were
    // set.
    if (!m_keloNumbers.empty()) {
        Json::Value& numbers = p["keloNumbers"] = Json::Value(Json::arrayValue);
        // Without a comma the whole text is one number.
        if (m_keloNumbers.find(',') == std::string::npos) {
            numbers.append(m_keloNumbers);
        } else {
            size_t start = 0;
            // Each number ends at its comma. "12,34," adds "12" (start 0, comma 2), then "34"
            // (start 3, comma 5), and the search from 6 finds no further comma. Text after the
            // last comma is not added, so a list has to end with one.
            for (size_t comma; (comma = m_keloNumbers.find(',', start)) != std::string::npos;
                 start = comma + 1)
                numbers.append(m_keloNumbers.substr(start, comma - start));
        }
    }
    if (!m_securityNumber.empty()) p["securityNumbers"] = JsonList(m_securityNumber);
    if (!m_uid.empty()) p["uids"] = JsonList(m_uid);
    return ServiceCallBody("searchAccount", p);
}

void ProtocolSearchAccount::ReadResults(const Json::Value& root, int32_t) {
    const Json::Value* users = JsonArray(root, "users");
    if (!users) return;
    for (const Json::Value& element : *users) {
        // Only the five fields below are read; the others keep the defaults of a new UserInfo.
        // Users are appended to m_users.
        UserInfo user;
        JsonReadText(element, "uid", user.uid);
        JsonReadText(element, "securityNumber", user.securityNumber);
        JsonReadText(element, "nickName", user.nickname);
        JsonReadText(element, "headUrl", user.headUrl);
        JsonReadText(element, "keloNumber", user.keloNumber);
        m_users.push_back(std::move(user));
    }
}

std::string ProtocolSendCodeForResetPwd::BuildParams() {
    Json::Value p;
    p["account"] = m_account;
    return ServiceCallBody("sendCodeForResetPwd", p);
}

std::string ProtocolResetPassword::BuildParams() {
    Json::Value p;
    p["account"] = m_account;
    p["newPassword"] = m_newPassword;
    p["verificationCode"] = m_verificationCode;
    return ServiceCallBody("resetPassword", p);
}

void ProtocolResetPassword::ReadResults(const Json::Value& root, int32_t) {
    // Same reply shape as account activation, so the same three keys are read.
    ReadUserObject(root, {{"uid", &m_resultUid},
                          {"keloNumber", &m_resultKeloNumber},
                          {"securityNumber", &m_resultSecurityNumber}});
}

std::string ProtocolChangePassword::BuildParams() {
    Json::Value p;
    p["newPassword"] = m_newPassword;
    return ServiceCallBody("changePassword", p) + "&accessToken=" + m_accessToken;
}

std::string ProtocolSetAttrApp::BuildParams() {
    Json::Value p;
    // These four texts are sent even when empty, unlike the three JSON texts below.
    p["country"] = m_country;
    p["headUrl"] = m_headUrl;
    p["introduction"] = m_introduction;
    p["province"] = m_province;
    // The first entry has to spell out its type: the element type of the list cannot be deduced
    // from the bare braces of the other two.
    for (const auto& [key, text] : {std::pair<const char*, const std::string*>{"education", &m_education},
                                    {"favTags", &m_favTags},
                                    {"workExperience", &m_workExperience}}) {
        Json::Value parsed;
        // Stored as parsed JSON, so a text such as ["a","b"] goes out as an array and not as a
        // quoted string. If a text does not parse, its key is left out and the request is still
        // built.
        if (ParseJsonText(*text, parsed)) p[key] = parsed;
    }
    return ServiceCallBody("setAttrApp", p) + "&accessToken=" + m_accessToken;
}

std::string ProtocolBindKeloNumber::BuildParams() {
    Json::Value p;
    p["account"] = m_account;
    p["keloNumber"] = m_keloNumber;
    // Hashed here, so m_password must hold the password itself; a caller that hashed it already
    // would have it hashed twice.
    p["password"] = MD5String(m_password);
    return ServiceCallBody("bindKeloNumber", p);
}

void ProtocolBindKeloNumber::ReadResults(const Json::Value& root, int32_t) {
    ReadUserObject(root, {{"uid", &m_resultUid},
                          {"keloNumber", &m_resultKeloNumber},
                          {"phone", &m_resultPhone},
                          {"mobile", &m_resultMobile},
                          {"mail", &m_resultMail}});
}
