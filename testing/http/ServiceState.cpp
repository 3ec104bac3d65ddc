/*
 * Answers requests from in-memory records that the handlers share. Answer takes the lock, picks a
 * handler by exact path and returns its JSON. Login enters a token in the token map, and ByToken
 * later follows that token to the account for orders, recharges and promotions. Recharges use up
 * cards and uploads add files, while the parameter and update replies are built from settings and
 * constants.
 */
#include "testing/http/ServiceState.h"

#include <cstdio>

#include "testing/http/ReplyFields.h"

namespace lumavo::doubles {

Json::Value HttpServiceDouble::State::Answer(const Request& r, const std::string& baseUrl) {
    // Held until the reply is complete. The mutex is not recursive, so a handler must not lock it
    // again.
    std::lock_guard<std::mutex> guard(lock);
    if (r.path == kPassportPath) return Passport(r);
    if (r.path == kLoginPath) return Login(r);
    if (r.path == kContactsPath) return Contacts(r);
    if (r.path == kMessagePath) return Message(r);
    if (r.path == kOrderPath) return Orders(r);
    if (r.path == kRechargePath) return Recharge(r);
    if (r.path == kPromotionPath) return Promotion(r);
    if (r.path == kUploadPath) return Upload(r, baseUrl);
    if (r.path == kParametersPath) return Parameters(baseUrl);
    if (r.path == kUpdatePath) return Update(r);
    return StatusReply("-1", "未知的服务");
}

// The form field wins; the params member is read only when the field is missing or empty. The
// lookup goes from token to number to account, so a token whose account is gone finds nothing. The
// pointer leads into the accounts map: use it under the lock and not after that entry is erased.
HttpServiceDouble::Account* HttpServiceDouble::State::ByToken(const Request& r) {
    std::string token = r.form.count("accessToken") ? r.form.at("accessToken") : std::string();
    if (token.empty()) token = TextMember(r.Params(), "accessToken");
    auto it = tokens.find(token);
    if (it == tokens.end()) return nullptr;
    auto acc = accounts.find(it->second);
    return acc == accounts.end() ? nullptr : &acc->second;
}

HttpServiceDouble::Account* HttpServiceDouble::State::ByLogin(const std::string& account) {
    for (auto& [number, a] : accounts) {
        // An unset phone is skipped, so an empty login name does not match an account without one.
        // If two accounts share a phone, the one with the lower key wins.
        if (number == account || (!a.phone.empty() && a.phone == account)) return &a;
    }
    return nullptr;
}

Json::Value HttpServiceDouble::State::UserObject(const Account& a) const {
    Json::Value u;
    u["uid"] = a.uid;
    u["keloNumber"] = a.keloNumber;
    u["securityNumber"] = a.securityNumber;
    return u;
}

// The password is checked before activation and binding, so only a caller who knows it learns of
// those states. The sent text is compared with the stored one as it is, without hashing. Unlike
// the replies made by StatusReply, the status here is a number.
Json::Value HttpServiceDouble::State::Login(const Request& r) {
    auto field = [&](const char* name) {
        return r.form.count(name) ? r.form.at(name) : std::string();
    };
    Json::Value v;
    Account* a = ByLogin(field("account"));
    // An account without a stored password cannot log in, not even with an empty field.
    if (!a || a->password.empty() || a->password != field("password")) {
        v["status"] = -100;
        v["message"] = "帐号或密码错误";
    } else if (!a->activated) {
        v["status"] = -109;
        v["message"] = "帐号未激活";
    } else if (a->boundElsewhere) {
        v["status"] = -111;
        v["message"] = "该帐号已经跟终端设备绑定,不允许在其他终端上登录";
    } else {
        // A preset token is reused at each login. Otherwise every login adds a new token and
        // leaves the earlier ones in the map, while latestTokens keeps just the newest.
        const std::string token = a->token.empty() ? FreshToken() : a->token;
        tokens[token] = a->keloNumber;
        latestTokens[a->keloNumber] = token;
        if (record) record->AddToken(a->keloNumber, token);
        v["status"] = 0;
        v["message"] = "";
        v["accessToken"] = token;
        v["keloNumber"] = a->keloNumber;
    }
    return v;
}

std::string HttpServiceDouble::State::FreshToken() {
    std::random_device device;  // the system's random source
    std::string token;
    char word[9];
    for (int i = 0; i < 4; ++i) {
        // The padding keeps leading zeros, so 0x1f becomes 0000001f and four words give 32 digits.
        std::snprintf(word, sizeof word, "%08x", static_cast<unsigned>(device()));
        token += word;
    }
    return token;
}

Json::Value HttpServiceDouble::State::Orders(const Request& r) {
    Account* a = ByToken(r);
    if (!a) return StatusReply("-1000", "accessToken失效");
    Json::Value v = StatusReply("0");
    // A double holds whole numbers exactly up to 2^53, far above 1700000000000.
    v["currentTime"] = static_cast<double>(now);
    // Set to an empty array first, so an account without orders gets [] and not null.
    Json::Value& list = v["orderList"] = Json::Value(Json::arrayValue);
    for (const Json::Value& o : orders[a->keloNumber]) list.append(o);
    return v;
}

Json::Value HttpServiceDouble::State::Recharge(const Request& r) {
    if (!ByToken(r)) return StatusReply("9001", "accessToken失效");
    std::string card = r.form.count("cardNumber") ? r.form.at("cardNumber") : std::string();
    auto it = cards.find(card);
    if (it == cards.end()) return StatusReply("5001", "卡号错误");
    Json::Value v = StatusReply("0");
    v["rechargeMoney"] = it->second.money;
    v["currentTime"] = static_cast<double>(now);
    v["newExpireTime"] = static_cast<double>(it->second.expire);
    // A card works once: using it again gives 5001. The erase invalidates the iterator, so the
    // reply is filled before it.
    cards.erase(it);
    return v;
}

Json::Value HttpServiceDouble::State::Promotion(const Request& r) {
    if (!ByToken(r)) return StatusReply("-1000", "accessToken失效");
    if (r.Service() == "queryActivityList") {
        Json::Value v = StatusReply("0");
        Json::Value& list = v["activitytList"] = Json::Value(Json::arrayValue);
        for (const Json::Value& a : activities) list.append(a);
        return v;
    }
    if (r.Service() == "participateActivity") {
        std::string id = TextMember(r.Params(), "activityId");
        for (const Json::Value& a : activities) {
            if (a["activityId"].asString() != id) continue;
            // Success is "1" here, not the "0" of the list query.
            Json::Value v = StatusReply("1");
            v["currentTime"] = static_cast<double>(now);
            v["expireTime"] = a["activityExpireTime"];
            return v;
        }
        return StatusReply("-2", "活动不存在");
    }
    return StatusReply("-1", "未知的服务");
}

Json::Value HttpServiceDouble::State::Upload(const Request& r, const std::string& baseUrl) {
    for (const UploadPart& part : r.parts) {
        if (part.name != "image") continue;
        // The counter is raised first, so the first upload is up1.jpg. The suffix is the same
        // whatever the content.
        std::string name = Numbered("up", static_cast<size_t>(++nextFile)) + ".jpg";
        files[name] = part.content;
        std::string url = baseUrl + kFilesPath + name;
        Json::Value v;
        v["ok"] = 1;
        // One stored file serves all three links; no smaller picture is made.
        v["littleImagePath"] = url;
        v["originalFilePath"] = url;
        v["originalImagePath"] = url;
        return v;
    }
    Json::Value v;
    v["ok"] = 0;
    return v;
}

Json::Value HttpServiceDouble::State::Parameters(const std::string& baseUrl) const {
    auto entry = [](const std::string& url, const std::string& port) {
        Json::Value e;
        e["loginUrl"] = url;
        e["loginPort"] = port;
        // Each entry is JSON written as a text inside the JSON reply, so a reader has to parse it
        // a second time.
        return Json::writeString(Json::StreamWriterBuilder(), e);
    };
    Json::Value v = StatusReply("0");
    Json::Value& list = v["paramList"];
    list["Bootstrap"] = entry(bootstrapAddress, bootstrapPort);
    list["Authorzie"] = entry(baseUrl + kLoginPath, "");
    list["ContactService"] = entry(baseUrl + kContactsPath, "");
    list["passport"] = entry(baseUrl + kPassportPath, "");
    list["QueryOrderList"] = entry(baseUrl + kOrderPath, "");
    list["charge"] = entry(baseUrl + kRechargePath, "");
    list["UpdateService"] = entry(baseUrl + "/tuvikv2", "");
    list["message"] = entry(baseUrl + kMessagePath, "");
    list["KeloActivityService"] = entry(baseUrl + kPromotionPath, "");
    Json::Value phones;
    phones["keloPhone"] = customerNumbers;
    list["CustomerServicePhone"] = Json::writeString(Json::StreamWriterBuilder(), phones);
    return v;
}

Json::Value HttpServiceDouble::State::Update(const Request&) const {
    Json::Value v = StatusReply("0");
    Json::Value soft;
    soft["softVerNum"] = "2.0.0";
    // A path without the base URL, unlike the addresses in Parameters.
    soft["softPath"] = "/files/setup.exe";
    soft["softVerInfo"] = "new";
    soft["softCompatibility"] = "1";
    soft["hashCode"] = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
    // Appending to the missing member turns it into an array.
    v["softVerList"].append(soft);
    return v;
}

}  // namespace lumavo::doubles
