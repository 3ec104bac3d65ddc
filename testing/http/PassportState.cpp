// The passport services of the double: registration and activation, the offer of free numbers,
// account search, password reset and change, number binding, and the own profile.
#include <cstdio>

#include "testing/http/ReplyFields.h"
#include "testing/http/ServiceState.h"

namespace lumavo::doubles {

namespace {

// Passport requests are split by service name: those a client needs before it has a token run
// first, the others act on the account its token names. Register, ResendActivationCode and
// SendResetCode keep the code from SendCode in the account, and Activate and ResetPassword compare
// it and then clear it, so each code works once. Accounts sit in a map keyed by number, which is
// why giving an account another number means erasing and inserting it again. Refusals are ordinary
// replies with a negative status text.
const char kPhoneTaken[] = "该手机号码已被注册";
const char kNumberTaken[] = "该视频号已被注册";
const char kNoSuchNumber[] = "该视频号不存在";
const char kNoSuchAccount[] = "该帐号不存在";
const char kWrongActivationCode[] = "激活码错误";
const char kWrongResetCode[] = "验证码错误";
const char kWrongPassword[] = "帐号或密码错误";
const char kMissingValue[] = "参数错误";

}  // namespace

Json::Value HttpServiceDouble::State::Passport(const Request& r) {
    const std::string service = r.Service();
    const Json::Value p = r.Params();
    if (service == "registerAccount") return Register(p);
    if (service == "activateAccount") return Activate(p);
    if (service == "reSendActivateCode") return ResendActivationCode(p);
    if (service == "getKeloNumberList") return NumberList(p);
    if (service == "searchAccount") return Search(p);
    if (service == "sendCodeForResetPwd") return SendResetCode(p);
    if (service == "resetPassword") return ResetPassword(p);
    if (service == "bindKeloNumber") return Bind(p);
    // From here on a token is required. The check precedes the last name tests, so an unknown
    // service without a valid token is answered -1000, not -1.
    Account* a = ByToken(r);
    if (!a) return StatusReply("-1000", "accessToken失效");
    if (service == "getAllUserInfo") return UserInfo(*a);
    if (service == "setAccountAttr") return SetAttributes(*a, p);
    if (service == "setAttrApp") return SetAppAttributes(*a, p);
    if (service == "changePassword") {
        const std::string password = TextMember(p, "newPassword");
        if (password.empty()) return StatusReply("-1", kMissingValue);
        a->password = password;
        return StatusReply("0");
    }
    return StatusReply("-1", "未知的服务");
}

std::string HttpServiceDouble::State::SendCode(const std::string& to) {
    std::uniform_int_distribution<int> digits(0, 999999);
    // A reference into the map, so assigning it below records the code for this receiver. For a
    // first code the entry is created empty and the first draw is accepted.
    std::string& last = codesSent[to];
    std::string code;
    // Draws again until the code differs from the last one sent to this receiver, so a resend can
    // be told from the earlier code. Leading zeros are kept: a draw of 42 becomes "000042".
    do {
        char text[8];
        std::snprintf(text, sizeof(text), "%06d", digits(random));
        code = text;
    } while (code == last);
    last = code;
    if (codeSink) codeSink(to, code);
    return code;
}

Json::Value HttpServiceDouble::State::Register(const Json::Value& p) {
    const std::string number = TextMember(p, "keloNumber");
    const std::string phone = TextMember(p, "account");
    const std::string password = TextMember(p, "password");
    if (number.empty() || phone.empty() || password.empty()) return StatusReply("-1", kMissingValue);
    // The phone is tested before the number, so a request where both are taken gets -64.
    if (ByLogin(phone)) return StatusReply("-64", kPhoneTaken);
    if (accounts.count(number)) return StatusReply("-63", kNumberTaken);
    // MakeAccount hashes a clear password, but the request already carries the MD5 text. The
    // password is therefore passed empty and set directly afterwards, or it would be hashed twice.
    Account a = MakeAccount(number, phone, "");
    a.password = password;
    a.activated = false;
    a.activationCode = SendCode(number);
    accounts[number] = a;
    if (newAccountOrder) orders[number].push_back(newAccountOrder(number));
    Json::Value v = StatusReply("0");
    v["user"] = UserObject(a);
    v["user"]["password"] = a.password;
    return v;
}

Json::Value HttpServiceDouble::State::Activate(const Json::Value& p) {
    auto it = accounts.find(TextMember(p, "keloNumber"));
    if (it == accounts.end()) return StatusReply("-2", kNoSuchNumber);
    Account& a = it->second;
    // The empty test matters once a code is used: without it, an empty activateCode would equal
    // the cleared one and be accepted.
    if (a.activationCode.empty() || a.activationCode != TextMember(p, "activateCode"))
        return StatusReply("-3", kWrongActivationCode);
    a.activated = true;
    a.activationCode.clear();  // used
    Json::Value v = StatusReply("0");
    v["user"] = UserObject(a);
    return v;
}

Json::Value HttpServiceDouble::State::ResendActivationCode(const Json::Value& p) {
    auto it = accounts.find(TextMember(p, "keloNumber"));
    if (it == accounts.end()) return StatusReply("-2", kNoSuchNumber);
    // The new code overwrites the pending one, so the earlier code stops working at once.
    it->second.activationCode = SendCode(it->first);
    return StatusReply("0");
}

Json::Value HttpServiceDouble::State::NumberList(const Json::Value& p) {
    Json::Value v = StatusReply("0");
    Json::Value& list = v["keloNumberInfo"]["keloNumberlist"] = Json::Value(Json::arrayValue);
    const int count = p.isObject() && p["num"].isInt() ? p["num"].asInt() : 0;
    // A missing or non-integer "num" gives an empty list, and one call offers at most 100 numbers.
    for (int i = 0; i < count && i < 100; ++i) {
        std::string number;
        // The counter moves on across calls, so a later call offers other numbers until it wraps
        // after 10000 values; offering reserves nothing. From 41 the next candidate is "66000042",
        // skipped if an account has it. The loop needs at least one free number in this range to
        // end.
        do {
            char text[16];
            std::snprintf(text, sizeof(text), "6600%04d", ++nextNumber % 10000);
            number = text;
        } while (accounts.count(number));
        list.append(number);
    }
    return v;
}

Json::Value HttpServiceDouble::State::Search(const Json::Value& p) const {
    Json::Value v = StatusReply("0");
    Json::Value& users = v["users"] = Json::Value(Json::arrayValue);
    auto wanted = [&p](const char* key, const std::string& have) {
        // An account's empty field never matches, so searching for an empty text does not return
        // every account that lacks a uid or security number.
        if (!p.isObject() || !p[key].isArray() || have.empty()) return false;
        for (const Json::Value& want : p[key]) {
            if (want.isString() && want.asString() == have) return true;
        }
        return false;
    };
    // Walking the accounts rather than the wanted values returns an account once even when several
    // lists name it, in order of number.
    for (const auto& [number, a] : accounts) {
        if (!wanted("keloNumbers", a.keloNumber) && !wanted("securityNumbers", a.securityNumber) &&
            !wanted("uids", a.uid))
            continue;
        Json::Value u = UserObject(a);
        u["nickName"] = a.nickname;
        u["headUrl"] = a.headUrl;
        users.append(u);
    }
    return v;
}

Json::Value HttpServiceDouble::State::SendResetCode(const Json::Value& p) {
    const std::string account = TextMember(p, "account");
    Account* a = ByLogin(account);
    if (!a) return StatusReply("-2", kNoSuchAccount);
    a->resetCode = SendCode(account);
    return StatusReply("0");
}

Json::Value HttpServiceDouble::State::ResetPassword(const Json::Value& p) {
    Account* a = ByLogin(TextMember(p, "account"));
    if (!a) return StatusReply("-2", kNoSuchAccount);
    // The code is checked before the new password, and cleared only on success. A request with the
    // right code but no password gets -1 and can be repeated with the same code.
    if (a->resetCode.empty() || a->resetCode != TextMember(p, "verificationCode"))
        return StatusReply("-3", kWrongResetCode);
    const std::string password = TextMember(p, "newPassword");
    if (password.empty()) return StatusReply("-1", kMissingValue);
    a->password = password;
    a->resetCode.clear();  // used
    Json::Value v = StatusReply("0");
    v["user"] = UserObject(*a);
    return v;
}

// Two forms: a number that is an account gets the account name as its phone; a free number goes
// to the (not yet activated) account of that name, which it activates. Either way the password's
// MD5 text must be the account's.
Json::Value HttpServiceDouble::State::Bind(const Json::Value& p) {
    const std::string number = TextMember(p, "keloNumber");
    const std::string name = TextMember(p, "account");
    const std::string password = TextMember(p, "password");
    if (number.empty() || name.empty() || password.empty()) return StatusReply("-1", kMissingValue);
    auto it = accounts.find(number);
    Account* a = nullptr;
    if (it != accounts.end()) {
        if (it->second.password != password) return StatusReply("-4", kWrongPassword);
        a = &it->second;
        a->phone = name;
    } else {
        Account* named = ByLogin(name);
        if (!named) return StatusReply("-2", kNoSuchAccount);
        if (named->password != password) return StatusReply("-4", kWrongPassword);
        // The copy must come before the erase: named points into the map, and erasing its entry
        // would leave it dangling. The copy also supplies the key to erase and carries the rest of
        // the account over to the new number.
        Account moved = *named;
        accounts.erase(moved.keloNumber);
        moved.keloNumber = number;
        moved.activated = true;
        moved.activationCode.clear();
        // Points at the entry in the map, not at the local copy, which ends with this block while
        // the reply below still reads the account.
        a = &(accounts[number] = moved);
    }
    Json::Value v = StatusReply("0");
    v["user"] = UserObject(*a);
    v["user"]["phone"] = a->phone;
    v["user"]["mobile"] = a->phone;
    v["user"]["mail"] = "";
    return v;
}

Json::Value HttpServiceDouble::State::UserInfo(const Account& a) const {
    Json::Value v = StatusReply("0");
    // The nickname is spelled "nickname" here but "nickName" in Search, and the picture and place
    // fields sit one level deeper, under "appExtend1".
    Json::Value& u = v["userInfo"] = UserObject(a);
    u["nickname"] = a.nickname;
    u["gender"] = a.gender;
    Json::Value& extra = u["appExtend1"];
    extra["headUrl"] = a.headUrl;
    extra["introduction"] = a.introduction;
    extra["country"] = a.country;
    extra["province"] = a.province;
    return v;
}

Json::Value HttpServiceDouble::State::SetAttributes(Account& a, const Json::Value& p) {
    a.gender = TextMember(p, "gender");
    const std::string old = a.nickname;
    a.nickname = TextMember(p, "nickname");
    // ProfileChanged runs after the new nickname is stored and gets the former one as an argument,
    // since the account no longer holds it. Sending the same nickname again does not call it.
    if (a.nickname != old) ProfileChanged(a, old);
    return StatusReply("0");
}

Json::Value HttpServiceDouble::State::SetAppAttributes(Account& a, const Json::Value& p) {
    const std::string old = a.headUrl;
    a.headUrl = TextMember(p, "headUrl");
    // Only the picture changed, so the current nickname is passed as the old one. The call comes
    // before the next three assignments, so at that moment the account still holds its former
    // introduction, country and province.
    if (a.headUrl != old) ProfileChanged(a, a.nickname);
    a.introduction = TextMember(p, "introduction");
    a.country = TextMember(p, "country");
    a.province = TextMember(p, "province");
    return StatusReply("0");
}

}  // namespace lumavo::doubles
