// The HTTP service double and the presence double joined by the account record: the token a
// login gives a registered account is a presence credential, and friendships made through the
// service (each has the other as a contact) reach the presence friend lists while both accounts
// are online.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "testing/accountrecord/AccountRecord.h"
#include "testing/http/HttpServiceDouble.h"
#include "testing/http/tests/ServiceClient.h"
#include "testing/presence/PresenceServerDouble.h"
#include "testing/process/ChildProcess.h"
#include "testing/supernode/SuperNodeDouble.h"

namespace {

namespace fs = std::filesystem;
using lumavo::doubles::HttpServiceDouble;
using lumavo::doubles::PresenceServerDouble;
using lumavo::doubles::SuperNodeDouble;
using lumavo::doubles::testing::JsonObject;
using lumavo::doubles::testing::ServiceClient;

const char kNew[] = "66000003";

class PresenceRecordTest : public ::testing::Test {
protected:
    PresenceRecordTest() {
        const char* base = std::getenv("LUMAVO_TEST_TMP");
        folder = fs::path(base ? base : "/tmp") / ("presence-record-" + std::to_string(getpid()));
        fs::create_directories(folder);
        record = (folder / "accounts.record").string();
        presence.FollowRecord(record);
        auto a = HttpServiceDouble::MakeAccount("66000001", "13800138001", "pw-a");
        a.token = "token66000001";
        service.AddAccount(a);
        service.SetNewAccountOrders([](const std::string& number) {
            return JsonObject({{"orderId", "order-" + number}, {"serviceId", "Service002"}});
        });
    }
    ~PresenceRecordTest() override { fs::remove_all(folder); }

    void SetUp() override {
        ASSERT_TRUE(service.SetAccountRecord(record));
        ASSERT_TRUE(presence.Ready());
        ASSERT_TRUE(peers.Ready());
    }
    // Registers and activates the new account as its registration window does.
    void RegisterNew() {
        client.Passport("registerAccount", JsonObject({{"account", "13900139000"},
                                                       {"imei", "pcNumber"},
                                                       {"keloNumber", kNew},
                                                       {"password", HttpServiceDouble::Md5Text("pw-n")}}));
        ASSERT_EQ(client.Passport("activateAccount",
                                  JsonObject({{"activateCode", service.CodeSentTo(kNew)}, {"keloNumber", kNew}}))
                      ["status"].asString(),
                  "0");
    }
    // Sends "UCS<kind><json><credential>" from the peer node `node`; the text as presence read it.
    PresenceServerDouble::Text Send(int node, int kind, const std::string& json, const std::string& credential) {
        const size_t before = presence.Count(kind);
        peers.SendCustomMessage(node, "127.0.0.1", presence.Port(),
                                "UCS" + std::to_string(kind) + json + credential, 0, "UCService");
        EXPECT_TRUE(presence.WaitFor(kind, before + 1));
        return presence.Texts().back();
    }
    bool LogIn(int node, const std::string& token) {
        return Send(node, 8, R"({"id":"x","msgId":0,"extraInfo":"pc"})", token).credential_ok;
    }
    void Publish(int node, const std::string& number, int pres, const std::string& token) {
        Send(node, 1, R"({"id":")" + number + R"(","pres":)" + std::to_string(pres) + R"(,"extraInfo":"pc"})", token);
    }
    // Makes or deletes the owner's contact of `number` through the contact service.
    void Contact(const std::string& token, const std::string& number, int deleted = 0) {
        Json::Value c = JsonObject({{"contactId", "c-" + number}, {"isDeleted", deleted}, {"name", number}});
        c["keloInfos"].append(JsonObject({{"contactUserId", "uid" + number}, {"keloNumber", number}}));
        Json::Value list(Json::arrayValue);
        list.append(c);
        ASSERT_EQ(client.Contacts("uploadContactsData", JsonObject({{"contacts", list}}), token)["status"].asString(),
                  "1");
    }
    // The texts presence sent to `number` since `from` (an index into its messages).
    std::vector<std::string> SentTo(const std::string& number, size_t from = 0) {
        std::vector<std::string> texts;
        const auto messages = presence.Messages();
        for (size_t i = from; i < messages.size(); ++i)
            if (messages[i].number == number) texts.push_back(messages[i].text);
        return texts;
    }
    // Waits until presence has sent `number` a text since `from`; the texts sent it since then.
    std::vector<std::string> SentToSoon(const std::string& number, size_t from) {
        for (size_t count = from + 1; presence.WaitSent(count); ++count)
            if (!SentTo(number, from).empty()) return SentTo(number, from);
        return {};
    }
    static std::string State(const std::string& number, int pres) {
        return R"(UCS0{"presence":[{"id":")" + number + R"(","pres":")" + std::to_string(pres) +
               R"(","extraInfo":"pc"}]})";
    }

    fs::path folder;
    std::string record;
    HttpServiceDouble service;
    ServiceClient client{service.BaseUrl()};
    PresenceServerDouble presence;
    SuperNodeDouble peers;  // its nodes speak to presence as the accounts' agents
};

TEST_F(PresenceRecordTest, TheTokenARegisteredAccountsLoginGaveIsAPresenceCredentialKeptAsDigest) {
    RegisterNew();
    const std::string first = client.TokenFor(kNew, "pw-n");
    const std::string second = client.TokenFor("13900139000", "pw-n");
    for (const std::string& token : {first, second}) {
        EXPECT_EQ(token.size(), 32u) << token;
        EXPECT_TRUE(std::all_of(token.begin(), token.end(), [](char c) { return std::isxdigit(c) && !std::isupper(c); }))
            << token;
    }
    EXPECT_NE(first, second);

    struct stat info {};
    ASSERT_EQ(::stat(record.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::stringstream text;
    text << std::ifstream(record).rdbuf();
    EXPECT_EQ(text.str().find(first), std::string::npos);
    EXPECT_NE(text.str().find("token " + std::string(kNew) + " " + lumavo::doubles::Sha256Text(first)), std::string::npos);

    const struct {
        std::string credential;
        bool known;
    } cases[] = {
        {first, true},
        {second, true},  // an earlier login's token stays valid
        {lumavo::doubles::Sha256Text(first), false},
        {std::string(32, 'f'), false},
        {"token" + std::string(kNew), false},
    };
    for (const auto& c : cases) {
        const PresenceServerDouble::Text login = Send(SuperNodeDouble::kJoin1, 8, R"({"id":"x","msgId":0})", c.credential);
        EXPECT_EQ(login.credential_ok, c.known) << c.credential;
    }

    // The new account holds the order made for new accounts.
    const Json::Value orders = client.Post(HttpServiceDouble::kOrderPath, "accessToken=" + first);
    ASSERT_EQ(orders["orderList"].size(), 1u);
    EXPECT_EQ(orders["orderList"][0]["orderId"].asString(), "order-" + std::string(kNew));
}

TEST_F(PresenceRecordTest, FriendsMadeThroughTheServiceLearnEachOthersStateWhileOnline) {
    RegisterNew();
    const std::string tokenA = client.TokenFor("66000001", "pw-a");
    const std::string tokenN = client.TokenFor(kNew, "pw-n");
    const int a = SuperNodeDouble::kJoin1, n = SuperNodeDouble::kJoin2;
    ASSERT_TRUE(LogIn(a, tokenA));  // the command line's token, learnt from the record as well
    ASSERT_TRUE(LogIn(n, tokenN));
    EXPECT_TRUE(SentTo("66000001").empty());
    EXPECT_TRUE(SentTo(kNew).empty());

    // N adds A (a request not yet accepted): neither learns the other's state.
    Contact(tokenN, "66000001");
    presence.Refresh();
    Publish(n, kNew, 1, tokenN);
    EXPECT_TRUE(SentTo(kNew).empty());
    EXPECT_TRUE(SentTo("66000001").empty());

    // A adds N (accepts): each is told the other's state at once, and then each change of it.
    Contact(tokenA, kNew);
    presence.Refresh();
    EXPECT_EQ(SentTo("66000001"), std::vector<std::string>{State(kNew, 1)});
    EXPECT_EQ(SentTo(kNew), std::vector<std::string>{State("66000001", 0)});
    const size_t before = presence.Messages().size();
    Publish(n, kNew, 0, tokenN);
    EXPECT_EQ(SentToSoon("66000001", before), std::vector<std::string>{State(kNew, 0)});

    // A deletes N: neither hears of the other again.
    Contact(tokenA, kNew, 1);
    presence.Refresh();
    const size_t seen = presence.Messages().size();
    Publish(n, kNew, 1, tokenN);
    Publish(a, "66000001", 1, tokenA);
    EXPECT_TRUE(SentTo("66000001", seen).empty());
    EXPECT_TRUE(SentTo(kNew, seen).empty());
}

// The two programs as scripts/run starts them: the account registered through lumavo_service logs
// in to vyn_presence with the token its login gave.
TEST_F(PresenceRecordTest, TheProgramsShareTheRecordTheyAreGiven) {
    const std::string shared = (folder / "programs.record").string();
    lumavo::doubles::ChildProcess presenceProgram({VYN_PRESENCE_PATH, "--account-record", shared});
    lumavo::doubles::ChildProcess serviceProgram({LUMAVO_SERVICE_PATH, "--account-record", shared});
    const std::string address = presenceProgram.WaitForPrefix("udp:127.0.0.1:");
    const std::string base = serviceProgram.WaitForPrefix("http://127.0.0.1:");
    ASSERT_FALSE(address.empty());
    ASSERT_FALSE(base.empty());
    ServiceClient program(base);
    program.Passport("registerAccount", JsonObject({{"account", "13900139000"},
                                                    {"imei", "pcNumber"},
                                                    {"keloNumber", kNew},
                                                    {"password", HttpServiceDouble::Md5Text("pw-n")}}));
    const std::string code = serviceProgram.WaitForPrefix("SMS code for " + std::string(kNew) + ": ");
    ASSERT_FALSE(code.empty());
    program.Passport("activateAccount", JsonObject({{"activateCode", code.substr(code.size() - 6)}, {"keloNumber", kNew}}));
    const std::string token = program.TokenFor(kNew, "pw-n");
    ASSERT_FALSE(token.empty());
    // Registered accounts hold the video order too.
    EXPECT_EQ(program.Post(HttpServiceDouble::kOrderPath, "accessToken=" + token)["orderList"].size(), 1u);

    const auto port = static_cast<uint16_t>(std::stoi(address.substr(address.rfind(':') + 1)));
    for (const std::string& credential : {std::string(32, '0'), token}) {
        peers.SendCustomMessage(SuperNodeDouble::kJoin1, "127.0.0.1", port, "UCS8{\"id\":\"x\"}" + credential, 0);
    }
    for (int i = 0; i < 2; ++i) ASSERT_FALSE(presenceProgram.WaitForPrefix("<- UCS8 ").empty());
    std::vector<std::string> logins;
    for (const std::string& line : presenceProgram.Lines())
        if (line.rfind("<- UCS8", 0) == 0) logins.push_back(line.substr(line.find("number=")));
    std::sort(logins.begin(), logins.end());
    EXPECT_EQ(logins, (std::vector<std::string>{"number=x credential=no", "number=x credential=ok"}));
    EXPECT_EQ(presenceProgram.Terminate(), 0);
    EXPECT_EQ(serviceProgram.Terminate(), 0);
}

}  // namespace
