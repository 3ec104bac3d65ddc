// The double's account services at the protocol level: passwords as MD5 texts from registration,
// reset, change and binding to the login; 6-digit codes; the offer of free numbers; refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "testing/http/HttpServiceDouble.h"
#include "testing/http/tests/ServiceClient.h"
#include "testing/process/ChildProcess.h"

namespace {

using lumavo::doubles::HttpServiceDouble;
using lumavo::doubles::testing::ServiceClient;
const auto Params = lumavo::doubles::testing::JsonObject;

std::string Md5(const std::string& text) { return HttpServiceDouble::Md5Text(text); }

bool SixDigits(const std::string& code) {
    // std::isdigit is undefined for negative values, so the characters are taken as unsigned.
    return code.size() == 6 && std::all_of(code.begin(), code.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Every test starts with a fresh double that holds two activated accounts, and a client that talks
// to it through its base URL. The sink collects each code sent, so a test can check how many went
// out, to whom and in which order, and compare them with CodeSentTo.
class AccountServicesTest : public ::testing::Test {
protected:
    AccountServicesTest() {
        service.AddAccount(HttpServiceDouble::MakeAccount("66000001", "13800138001", "pw-one"));
        service.AddAccount(HttpServiceDouble::MakeAccount("66000002", "13800138002", "pw-two"));
        service.SetCodeSink([this](const std::string& to, const std::string& code) {
            // Sent() reads the list under the same lock, since a code may arrive while the test
            // runs.
            std::lock_guard<std::mutex> guard(sinkLock);
            sent.push_back(to + ":" + code);
        });
    }
    // The status of a passport reply (a text) or of a login reply (a number), as text.
    static std::string StatusOf(const Json::Value& reply) {
        return reply["status"].isString() ? reply["status"].asString()
                                          : std::to_string(reply["status"].asInt());
    }
    // Hashes the clear password once, as a client does. Tests that need another text on the wire
    // call client.Login directly.
    std::string LoginStatus(const std::string& account, const std::string& password) {
        return StatusOf(client.Login(account, Md5(password)));
    }
    // The phone travels as "account" and the chosen number as "keloNumber"; the password goes out
    // as its MD5 text.
    Json::Value Register(const std::string& number, const std::string& phone,
                         const std::string& password) {
        return client.Passport("registerAccount", Params({{"account", phone},
                                                          {"imei", "pcNumber"},
                                                          {"keloNumber", number},
                                                          {"password", Md5(password)}}));
    }
    // Returns a copy made under the lock, so the caller can compare it without holding the lock.
    std::vector<std::string> Sent() {
        std::lock_guard<std::mutex> guard(sinkLock);
        return sent;
    }

    HttpServiceDouble service;
    // Its initializer asks the service for the base URL, so the service must be declared above it.
    ServiceClient client{service.BaseUrl()};
    std::mutex sinkLock;
    std::vector<std::string> sent;  // "to:code", as the sink saw them
};

// Pins down the form of a password on the wire: exactly one MD5 pass. The clear text and a doubly
// hashed text are both refused, as is the right form of another account's password.
TEST_F(AccountServicesTest, CommandLineAccountsLogInWithTheMd5TextOfTheirPassword) {
    const struct {
        const char* account;
        std::string password;  // as sent
        int status;
    } cases[] = {
        {"66000001", Md5("pw-one"), 0},
        {"13800138001", Md5("pw-one"), 0},  // by phone
        {"66000001", "pw-one", -100},       // the clear text is no MD5 text
        {"66000001", Md5(Md5("pw-one")), -100},
        {"66000001", Md5("pw-two"), -100},
        {"66009999", Md5("pw-one"), -100},  // unknown account
        {"", "", -100},
    };
    for (const auto& c : cases) {
        const Json::Value reply = client.Login(c.account, c.password);
        EXPECT_EQ(reply["status"].asInt(), c.status) << c.account << " " << c.password;
        if (c.status == 0) {
            // Number and phone are two names of one account, so both logins report the same
            // number.
            EXPECT_EQ(reply["keloNumber"].asString(), "66000001");
            EXPECT_FALSE(reply["accessToken"].asString().empty());
        } else {
            // An unknown account and a wrong password give the same text, so the reply does not
            // tell which it was.
            EXPECT_EQ(reply["message"].asString(), "帐号或密码错误");
        }
    }
}

// Follows one account from the offered number through registration, refused codes and a resent
// code to its first login. Each step relies on the state the previous one left, so the order
// matters.
TEST_F(AccountServicesTest, RegistrationSendsASixDigitCodeThatActivatesOnce) {
    const std::string number = client.Passport("getKeloNumberList", Params({{"imei", "pcNumber"}, {"num", 1}}))
                                   ["keloNumberInfo"]["keloNumberlist"][0].asString();
    ASSERT_EQ(number, "66000003");  // the first number that is no account
    const Json::Value registered = Register(number, "13900139000", "Secret-42");
    ASSERT_EQ(StatusOf(registered), "0");
    EXPECT_EQ(registered["user"]["keloNumber"].asString(), number);
    EXPECT_EQ(registered["user"]["password"].asString(), Md5("Secret-42"));
    const std::string first = service.CodeSentTo(number);
    EXPECT_TRUE(SixDigits(first)) << first;
    // Exactly one code went out, addressed to the new number and not to the phone.
    EXPECT_EQ(Sent(), std::vector<std::string>{number + ":" + first});
    // The password is right, yet the login is refused, because the account is not activated.
    EXPECT_EQ(LoginStatus("13900139000", "Secret-42"), "-109");

    auto activate = [&](const std::string& code) {
        return client.Passport("activateAccount", Params({{"activateCode", code}, {"keloNumber", number}}));
    };
    // The code is random and could be 000000 itself; choosing 000001 in that case keeps the code
    // wrong in every run.
    const std::string wrong = first == "000000" ? "000001" : "000000";
    EXPECT_EQ(StatusOf(activate(wrong)), "-3");
    EXPECT_EQ(activate(wrong)["message"].asString(), "激活码错误");
    // The first four digits alone are refused: the whole code must match.
    EXPECT_EQ(StatusOf(activate(first.substr(0, 4))), "-3");
    ASSERT_EQ(StatusOf(client.Passport("reSendActivateCode", Params({{"keloNumber", number}}))), "0");
    const std::string second = service.CodeSentTo(number);
    EXPECT_TRUE(SixDigits(second));
    // A new code never equals the one sent last to the same receiver, so this cannot fail by
    // chance.
    EXPECT_NE(second, first);
    EXPECT_EQ(Sent().size(), 2u);
    EXPECT_EQ(StatusOf(activate(first)), "-3");  // stale
    const Json::Value activated = activate(second);
    ASSERT_EQ(StatusOf(activated), "0");
    EXPECT_EQ(activated["user"]["uid"].asString(), "uid" + number);
    // The security number is the phone given at registration.
    EXPECT_EQ(activated["user"]["securityNumber"].asString(), "13900139000");
    EXPECT_EQ(StatusOf(activate(second)), "-3");  // used

    // The stored password is the MD5 text as it arrived: the login sends the same text.
    EXPECT_EQ(LoginStatus("13900139000", "Secret-42"), "0");
    EXPECT_EQ(LoginStatus(number, "Secret-42"), "0");
    // Refusing the double hash shows that registration did not hash the text again.
    EXPECT_EQ(StatusOf(client.Login(number, Md5(Md5("Secret-42")))), "-100");
}

// Accounts 66000001, 66000002 and 66000004 exist, so an offer of three has to step over the last
// one: 66000003, 66000005, 66000006.
TEST_F(AccountServicesTest, TheNumberListOffersOnlyNumbersThatAreNoAccount) {
    service.AddAccount(HttpServiceDouble::MakeAccount("66000004", "", "x"));
    const Json::Value reply = client.Passport("getKeloNumberList", Params({{"imei", "pcNumber"}, {"num", 3}}));
    ASSERT_EQ(StatusOf(reply), "0");
    const Json::Value& list = reply["keloNumberInfo"]["keloNumberlist"];
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].asString(), "66000003");
    EXPECT_EQ(list[1].asString(), "66000005");
    EXPECT_EQ(list[2].asString(), "66000006");
    // A later offer brings new numbers.
    const Json::Value next = client.Passport("getKeloNumberList", Params({{"imei", "pcNumber"}, {"num", 1}}));
    // The three numbers offered before were not registered, yet they are not offered again, so the
    // next one is 66000007.
    EXPECT_EQ(next["keloNumberInfo"]["keloNumberlist"][0].asString(), "66000007");
}

// A second request replaces the first code, and a successful reset uses up the second. Logins in
// between show which password is in force after each attempt.
TEST_F(AccountServicesTest, PasswordResetTakesTheLatestCodeOnce) {
    auto reset = [&](const std::string& code, const std::string& password) {
        return client.Passport("resetPassword", Params({{"account", "13800138001"},
                                                        {"newPassword", Md5(password)},
                                                        {"verificationCode", code}}));
    };
    EXPECT_EQ(StatusOf(reset("123456", "new-one")), "-3");  // no code sent yet
    ASSERT_EQ(StatusOf(client.Passport("sendCodeForResetPwd", Params({{"account", "13800138001"}}))), "0");
    const std::string first = service.CodeSentTo("13800138001");
    EXPECT_TRUE(SixDigits(first));
    ASSERT_EQ(StatusOf(client.Passport("sendCodeForResetPwd", Params({{"account", "13800138001"}}))), "0");
    const std::string second = service.CodeSentTo("13800138001");
    EXPECT_NE(second, first);
    // Codes for a reset go to the name the request used, here the phone and not the number.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"13800138001:" + first, "13800138001:" + second}));

    const Json::Value stale = reset(first, "new-one");
    EXPECT_EQ(StatusOf(stale), "-3");
    EXPECT_EQ(stale["message"].asString(), "验证码错误");
    EXPECT_EQ(LoginStatus("66000001", "pw-one"), "0");  // unchanged
    const Json::Value done = reset(second, "new-one");
    ASSERT_EQ(StatusOf(done), "0");
    // The reset named the phone; the reply gives the number of the account it belongs to.
    EXPECT_EQ(done["user"]["keloNumber"].asString(), "66000001");
    EXPECT_EQ(StatusOf(reset(second, "newer")), "-3");  // used

    // This also shows that the refused attempt with the used code did not store "newer".
    EXPECT_EQ(LoginStatus("13800138001", "new-one"), "0");
    EXPECT_EQ(LoginStatus("13800138001", "pw-one"), "-100");
}

// The account comes from the access token, so the request carries only the new password. As in
// registration, the text is stored as it arrives, which the refused double hash confirms.
TEST_F(AccountServicesTest, PasswordChangeStoresTheNewMd5TextAndRefusesTheOldPassword) {
    const std::string token = client.TokenFor("66000001", "pw-one");
    ASSERT_FALSE(token.empty());
    ASSERT_EQ(StatusOf(client.Passport("changePassword", Params({{"newPassword", Md5("changed-1")}}), token)),
              "0");
    EXPECT_EQ(LoginStatus("66000001", "changed-1"), "0");
    EXPECT_EQ(LoginStatus("66000001", "pw-one"), "-100");
    EXPECT_EQ(StatusOf(client.Login("66000001", Md5(Md5("changed-1")))), "-100");
    // Without a valid token nothing changes.
    const Json::Value refused = client.Passport("changePassword", Params({{"newPassword", Md5("x")}}), "bad");
    EXPECT_EQ(StatusOf(refused), "-1000");
    // The earlier password still works, so the refused request stored nothing.
    EXPECT_EQ(LoginStatus("66000001", "changed-1"), "0");
}

// Covers both uses of binding: moving a waiting account to a free number, and giving a phone to a
// number that already is an account. In both, the password must be that of the account concerned.
TEST_F(AccountServicesTest, BindingGivesAFreeNumberToAWaitingAccountWithItsPassword) {
    auto waiting = HttpServiceDouble::MakeAccount("77000001", "13700137000", "bind-pw");
    // MakeAccount gives an activated account, so the flag is cleared before the account is added.
    waiting.activated = false;
    service.AddAccount(waiting);
    ASSERT_EQ(LoginStatus("13700137000", "bind-pw"), "-109");
    auto bind = [&](const std::string& account, const std::string& number, const std::string& password) {
        return client.Passport("bindKeloNumber",
                               Params({{"account", account}, {"keloNumber", number}, {"password", Md5(password)}}));
    };
    // A wrong password gives -4 and an unknown name -2. Neither takes the number, since the next
    // call can still bind it.
    EXPECT_EQ(StatusOf(bind("13700137000", "66000003", "wrong")), "-4");
    EXPECT_EQ(StatusOf(bind("13700137999", "66000003", "bind-pw")), "-2");
    const Json::Value bound = bind("13700137000", "66000003", "bind-pw");
    ASSERT_EQ(StatusOf(bound), "0");
    EXPECT_EQ(bound["user"]["keloNumber"].asString(), "66000003");
    EXPECT_EQ(bound["user"]["phone"].asString(), "13700137000");
    const Json::Value login = client.Login("13700137000", Md5("bind-pw"));
    // The same login gave -109 before, so binding has activated the account as well.
    EXPECT_EQ(login["status"].asInt(), 0);
    EXPECT_EQ(login["keloNumber"].asString(), "66000003");
    EXPECT_EQ(LoginStatus("77000001", "bind-pw"), "-100");  // the old number is no account now

    // A number that is an account takes the name as its phone, with that account's password.
    EXPECT_EQ(StatusOf(bind("13600136000", "66000002", "pw-one")), "-4");
    ASSERT_EQ(StatusOf(bind("13600136000", "66000002", "pw-two")), "0");
    EXPECT_EQ(LoginStatus("13600136000", "pw-two"), "0");
}

// Runs each refusal as one table row, and checks at the end that none of them sent a code or
// changed the existing account.
TEST_F(AccountServicesTest, RefusalsCarryTheServiceCodeAndAChineseText) {
    // The one registration that succeeds; its code is the single one counted at the end.
    ASSERT_EQ(StatusOf(Register("66000003", "13900139000", "p")), "0");
    // Each row has one cause for its refusal: the first has a taken phone with a free number, the
    // second a free phone with a taken number, and the third lacks only the password. The empty
    // activation code is tried on an account with no code waiting, where it must not count as a
    // match. The last row is sent without a token.
    const struct {
        const char* service;
        Json::Value params;
        const char* status;
        const char* message;
    } cases[] = {
        {"registerAccount",
         Params({{"account", "13800138001"}, {"imei", "pcNumber"}, {"keloNumber", "66000009"}, {"password", Md5("p")}}),
         "-64", "该手机号码已被注册"},
        {"registerAccount",
         Params({{"account", "13900139999"}, {"imei", "pcNumber"}, {"keloNumber", "66000001"}, {"password", Md5("p")}}),
         "-63", "该视频号已被注册"},
        {"registerAccount", Params({{"account", "13900139998"}, {"imei", "pcNumber"}, {"keloNumber", "66000009"}}),
         "-1", "参数错误"},
        {"activateAccount", Params({{"activateCode", "123456"}, {"keloNumber", "66009999"}}), "-2", "该视频号不存在"},
        {"activateAccount", Params({{"activateCode", ""}, {"keloNumber", "66000001"}}), "-3", "激活码错误"},
        {"reSendActivateCode", Params({{"keloNumber", "66009999"}}), "-2", "该视频号不存在"},
        {"sendCodeForResetPwd", Params({{"account", "13999999999"}}), "-2", "该帐号不存在"},
        {"resetPassword", Params({{"account", "13999999999"}, {"newPassword", Md5("p")}, {"verificationCode", "1"}}),
         "-2", "该帐号不存在"},
        {"getAllUserInfo", Json::Value(), "-1000", "accessToken失效"},
    };
    for (const auto& c : cases) {
        const Json::Value reply = client.Passport(c.service, c.params);
        EXPECT_EQ(StatusOf(reply), c.status) << c.service << " " << c.params;
        EXPECT_EQ(reply["message"].asString(), c.message) << c.service;
    }
    EXPECT_EQ(Sent().size(), 1u);  // only the registration's code
    EXPECT_EQ(LoginStatus("13800138001", "pw-one"), "0");  // the taken phone's account is as it was
}

// Runs the real program as a child process, while the tests above hold the double in their own.
// What it prints is the only source for its address and its codes.
TEST(ServiceProgramTest, PrintsEachCodeItSendsOnOneLine) {
    lumavo::doubles::ChildProcess program({LUMAVO_SERVICE_PATH, "--account", "66000001", "13800138001", "pw-one"});
    ASSERT_TRUE(program.Running());
    // The port is known only from this line, so the client cannot be made before it arrives.
    const std::string base = program.WaitForPrefix("http://127.0.0.1:");
    ASSERT_FALSE(base.empty());
    ServiceClient client(base);
    ASSERT_EQ(client.Passport("sendCodeForResetPwd", Params({{"account", "13800138001"}}))["status"].asString(), "0");
    // The program flushes its output after each code, so the line arrives at once and not when a
    // buffer fills.
    const std::string line = program.WaitForPrefix("SMS code for ");
    const std::string head = "SMS code for 13800138001: ";
    // The prefix is tested first: on a shorter line, substr could throw.
    EXPECT_TRUE(line.rfind(head, 0) == 0 && SixDigits(line.substr(head.size()))) << line;
    // Sending a reset code alone leaves the old password in force.
    EXPECT_EQ(client.Login("13800138001", Md5("pw-one"))["status"].asInt(), 0);
    // A stop request ends the serving loop and main returns normally, hence exit code 0.
    EXPECT_EQ(program.Terminate(), 0);
}

}  // namespace
