// The account service against the HTTP service double.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>

#include "biz/Database/LocalDatabases.h"
#include "biz/Services/AccountService.h"
#include "biz/Services/ServiceManager.h"
#include "biz/Tools/BizSettings.h"
#include "biz/Tools/StringUtil.h"
#include "biz/include/TalvoBiz.h"
#include "biz/tests/BizTestEnv.h"
#include "testing/http/HttpServiceDouble.h"

namespace {

using lumavo::doubles::HttpServiceDouble;
using Fault = HttpServiceDouble::Fault;

// Records the notices of the types it registered for.
class NoticeLog final : public INoticeReceiver {
public:
    // A copy of the notice's fields, so a test can read them after the log has released the
    // record.
    struct Entry {
        int type;
        int code;
        std::string text;
        // Kept for comparing addresses only; the record may already be deleted, so it must not be
        // followed.
        const Notice* record;
        std::string extra;
        int value;
        std::vector<std::string> numbers;
        std::vector<UserInfo> users;
        OrderInfo order;
        ActivityInfo activity;
    };
    // Runs under the hub's lock, so it just copies and wakes the waiters.
    void OnNotice(int type, Notice* n) override {
        {
            // The inner block ends the lock before notify_all, so a woken waiter does not run
            // straight into a held mutex.
            std::lock_guard<std::mutex> guard(m_lock);
            m_entries.push_back({type, n->code, n->text, n, n->extra, n->value, n->numbers, n->users,
                                 n->order, n->activity});
        }
        m_changed.notify_all();
        // Has to follow the copying: this may be the last reference, and then n is gone.
        n->Release();
    }
    // The first entry of type after the first `skip` ones; waits for it.
    Entry WaitFor(int type, size_t skip = 0) {
        std::unique_lock<std::mutex> guard(m_lock);
        Entry found{};
        // No notice type is 0, so callers can tell a timeout from a match by comparing the
        // returned type.
        found.type = 0;
        // The predicate runs once before any waiting, so a notice that arrived earlier is found at
        // once.
        bool seen = m_changed.wait_for(guard, std::chrono::seconds(10), [&] {
            // Counts matches, separately from the outer bool, and restarts with each wake-up
            // because the whole list is scanned again. With types 1, 21, 1 and skip 1, the first
            // entry compares 0 with 1, the second is not counted, and the third compares 1 with 1
            // and is taken.
            size_t seen = 0;
            for (const Entry& e : m_entries) {
                if (e.type == type && seen++ == skip) {
                    found = e;
                    return true;
                }
            }
            return false;
        });
        // Does not end the test: the caller gets the empty entry and must check it before indexing
        // its vectors.
        if (!seen) ADD_FAILURE() << "no notice " << type << " after " << skip;
        return found;
    }
    size_t Count(int type) {
        std::lock_guard<std::mutex> guard(m_lock);
        size_t n = 0;
        for (const Entry& e : m_entries) n += e.type == type;
        return n;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    // In arrival order and never cleared, so skip counts from the start of the log, not from the
    // previous wait.
    std::vector<Entry> m_entries;
};

// Runs the real library against one HTTP double, with two accounts of which only 66000001 has an
// order. Settings and service addresses are process-wide, so they are set before and reset after
// each test.
class AccountServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = biztest::UseFreshHome(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_EQ(InitServices(), 0);
        BizSettings s;
        // All five hosts lead to the same double, so its request list shows the whole traffic in
        // one sequence.
        s.passportHost = s.userCenterHost = s.mainHost = s.terminalHost = s.uploadHost =
            m_double.BaseUrl();
        // Shorter than the 10 seconds of WaitFor, so a single request that times out can still be
        // reported within the wait.
        s.requestTimeoutMs = 5000;
        BizSettings::Set(s);
        ServiceAddresses::Set({});
        m_double.AddAccount(HttpServiceDouble::MakeAccount("66000001", "13800138000", "pw1"));
        m_double.AddAccount(HttpServiceDouble::MakeAccount("66000002", "13800138002", "pw2"));
        Json::Value order;
        order["orderId"] = "o1";
        order["serviceId"] = "Service002";
        // Milliseconds, too large for a 32-bit int; a double holds this value exactly. It lies
        // after the double's current time of 1700000000000, so the order has not expired.
        order["orderExpireTime"] = 1800000000000.0;
        m_double.AddOrder("66000001", order);
        for (int type = 1; type <= 65; ++type) GetNoticeSvc()->RegisterReceiver(type, &m_notices);
        m_account = GetAccountSvc();
        ASSERT_NE(m_account, nullptr);
    }
    // Stops the workers first, while the double and the notice log they use still exist. Some
    // tests have already called UnInitServices, so this can be a second call.
    void TearDown() override {
        UnInitServices();
        BizSettings::Set(BizSettings());
        ServiceAddresses::Set({});
    }
    // Gives access to the concrete class; the reference is valid only until UnInitServices
    // destroys the service.
    AccountService& Service() { return *static_cast<AccountService*>(m_account); }
    // skip is the number of login successes already logged in this test. The account and order
    // requests may still be running on return, and a failed ASSERT here leaves only this helper,
    // not the test.
    void LogIn(const char* account, const char* password, size_t skip = 0) {
        ASSERT_EQ(m_account->Login(account, password, 0, 0), 0);
        ASSERT_EQ(m_notices.WaitFor(NOTICE_LOGIN_SUCCESS, skip).type, NOTICE_LOGIN_SUCCESS);
    }
    // Reads in binary so the bytes stay unchanged; a file that cannot be opened gives an empty
    // text.
    std::string FileText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    HttpServiceDouble m_double;
    NoticeLog m_notices;
    std::string m_dir;
    IAccountService* m_account = nullptr;
};

TEST_F(AccountServiceTest, LoginRunsParametersLoginAccountAndOrders) {
    LogIn("13800138000", "pw1");
    // Scans from the start of the log again, so this is the entry LogIn already waited for.
    NoticeLog::Entry login = m_notices.WaitFor(NOTICE_LOGIN_SUCCESS);
    NoticeLog::Entry info = m_notices.WaitFor(NOTICE_GET_ACCOUNT_SUCCESS);
    EXPECT_EQ(login.record, info.record);  // one record, posted twice
    ASSERT_EQ(login.users.size(), 1u);
    EXPECT_EQ(login.users[0].keloNumber, "66000001");
    NoticeLog::Entry orders = m_notices.WaitFor(NOTICE_ORDER_LIST_SUCCESS);
    EXPECT_EQ(orders.order.orderId, "o1");
    EXPECT_EQ(orders.order.currentTime, 1700000000000);
    // The flags follow from the order reply, which is why the order notice is awaited first.
    EXPECT_TRUE(Service().VideoServiceOrdered());
    EXPECT_FALSE(Service().VideoServiceExpired());
    EXPECT_EQ(Service().LoggedInNumber(), "66000001");
    EXPECT_EQ(Service().GetAccessToken(), m_double.TokenOf("66000001"));

    std::vector<HttpServiceDouble::Request> requests = m_double.Requests();
    // Fatal, because the next lines index the list. Four stands for parameters, login, account and
    // orders; only the first two positions are checked.
    ASSERT_GE(requests.size(), 4u);
    EXPECT_EQ(requests[0].path, HttpServiceDouble::kParametersPath);
    EXPECT_EQ(requests[1].path, HttpServiceDouble::kLoginPath);
    EXPECT_EQ(requests[1].form.at("password"), MD5String("pw1"));
    struct stat st{};
    // The folder is named after the number the service returned, not after the phone number typed
    // at login.
    EXPECT_EQ(stat((m_dir + "/home/data/66000001/user.db").c_str(), &st), 0);
    EXPECT_EQ(GetCallLogSvc()->AddCallLog(CallLogInfo()), 1);
}

// Each failing login adds one failure notice, so the skip values rise from 0 to 3; an additional
// failure notice would shift all later waits.
TEST_F(AccountServiceTest, LoginFailures) {
    EXPECT_EQ(m_account->Login("13800138000", "", 0, 0), -1);
    EXPECT_EQ(m_account->Login("", "pw1", 0, 0), -1);
    // Empty input is refused before anything goes to the network.
    EXPECT_TRUE(m_double.Requests().empty());

    HttpServiceDouble::Script refused;
    refused.status = "-5";
    refused.message = "no parameters";
    m_double.SetScript(HttpServiceDouble::kParametersPath, refused);
    ASSERT_EQ(m_account->Login("13800138000", "pw1", 0, 0), 0);
    NoticeLog::Entry failed = m_notices.WaitFor(NOTICE_LOGIN_FAILED);
    EXPECT_EQ(failed.code, -5);
    // The code -5 is the service's, but the text is the client's own, not the scripted "no
    // parameters".
    EXPECT_EQ(failed.text, "获取接入参数失败");
    // Without this, the following logins would also stop at the parameters and never reach their
    // own case.
    m_double.ClearScripts();

    m_double.AddAccount([] {
        auto a = HttpServiceDouble::MakeAccount("66000003", "13800138003", "pw3");
        a.activated = false;
        return a;
    }());
    m_account->Login("13800138003", "pw3", 0, 0);
    EXPECT_EQ(m_notices.WaitFor(NOTICE_LOGIN_FAILED, 1).code, -109);
    m_double.AddAccount([] {
        auto a = HttpServiceDouble::MakeAccount("66000004", "13800138004", "pw4");
        a.boundElsewhere = true;
        return a;
    }());
    m_account->Login("13800138004", "pw4", 0, 0);
    NoticeLog::Entry bound = m_notices.WaitFor(NOTICE_LOGIN_FAILED, 2);
    EXPECT_EQ(bound.code, -111);
    EXPECT_EQ(bound.text, "该帐号已经跟终端设备绑定,不允许在其他终端上登录");

    Json::Value evil;
    evil["status"] = 0;
    evil["accessToken"] = "t";
    // The reply reports success, but the number names the user folder: home/data/../x would be
    // home/x. The login has to fail with -1 and create nothing there.
    evil["keloNumber"] = "../x";
    HttpServiceDouble::Script traversal;
    traversal.reply = evil;
    m_double.SetScript(HttpServiceDouble::kLoginPath, traversal);
    m_account->Login("13800138000", "pw1", 0, 0);
    EXPECT_EQ(m_notices.WaitFor(NOTICE_LOGIN_FAILED, 3).code, -1);
    struct stat st{};
    EXPECT_NE(stat((m_dir + "/home/x").c_str(), &st), 0);
    // No login of this test got as far as requesting the account.
    EXPECT_TRUE(m_double.RequestsTo(HttpServiceDouble::kPassportPath).empty());
}

TEST_F(AccountServiceTest, TwoLoginsBeforeTheParametersSendOneLogin) {
    // The delay keeps the first parameters request open while the second Login is called.
    m_double.SetScript(HttpServiceDouble::kParametersPath,
                       HttpServiceDouble::Delayed(std::chrono::milliseconds(200)));
    ASSERT_EQ(m_account->Login("13800138000", "pw1", 0, 0), 0);
    ASSERT_EQ(m_account->Login("13800138000", "pw1", 0, 0), 0);
    ASSERT_EQ(m_notices.WaitFor(NOTICE_LOGIN_SUCCESS).type, NOTICE_LOGIN_SUCCESS);
    // Two parameters requests, one login, one account and one order request make five.
    ASSERT_TRUE(m_double.WaitForRequests(5));
    // Stops the workers before counting, so no request is still being added to the list.
    UnInitServices();
    EXPECT_EQ(m_double.RequestsTo(HttpServiceDouble::kParametersPath).size(), 2u);
    EXPECT_EQ(m_double.RequestsTo(HttpServiceDouble::kLoginPath).size(), 1u);
}

TEST_F(AccountServiceTest, EachAccountWritesOnlyItsOwnUserDb) {
    LogIn("13800138000", "pw1");
    CallLogInfo call;
    call.number = "123";
    EXPECT_EQ(GetCallLogSvc()->AddCallLog(call), 1);
    LogIn("13800138002", "pw2", 1);  // another account in the same process, without orders
    // Entry 0 belongs to the first account; the flag below is meaningful only once the second
    // account's empty order list has been handled.
    m_notices.WaitFor(NOTICE_ORDER_LIST_SUCCESS, 1);
    EXPECT_FALSE(Service().VideoServiceOrdered());
    call.number = "456";
    EXPECT_EQ(GetCallLogSvc()->AddCallLog(call), 1);
    std::vector<CallLogInfo> calls;
    GetCallLogSvc()->GetCallLogsByNumber("123", calls);
    // The call to 123 was stored in the first account's database, while the service now reads the
    // second's.
    EXPECT_TRUE(calls.empty());

    UnInitServices();  // log out, and in again as the first account
    ASSERT_EQ(InitServices(), 0);
    BizSettings s;
    s.terminalHost = m_double.BaseUrl();
    BizSettings::Set(s);
    // UnInitServices destroyed the old hub with its registrations, so a new log is registered;
    // m_account is stale too, hence the new GetAccountSvc calls.
    NoticeLog again;
    GetNoticeSvc()->RegisterReceiver(NOTICE_LOGIN_SUCCESS, &again);
    ASSERT_EQ(GetAccountSvc()->Login("13800138000", "pw1", 0, 0), 0);
    ASSERT_EQ(again.WaitFor(NOTICE_LOGIN_SUCCESS).type, NOTICE_LOGIN_SUCCESS);
    GetCallLogSvc()->GetCallLogsByNumber("123", calls);
    EXPECT_EQ(calls.size(), 1u);
    calls.clear();
    GetCallLogSvc()->GetCallLogsByNumber("456", calls);
    EXPECT_TRUE(calls.empty());
    // Has to happen inside the test: the log named again is a local and ends before TearDown runs.
    UnInitServices();
}

TEST_F(AccountServiceTest, RegisterActivateLoginBindResetAndChangePassword) {
    // Passwords go to the service as the client passes them: MD5 texts (the login hashes itself).
    ASSERT_EQ(m_account->RegisterAccount("66000009", MD5String("p9"), "13900139000"), 0);
    EXPECT_EQ(m_notices.WaitFor(NOTICE_REGISTER_SUCCESS).code, 0);
    ASSERT_EQ(m_account->SendActivateCode("66000009"), 0);
    EXPECT_EQ(m_notices.WaitFor(NOTICE_SEND_ACTIVATE_CODE_SUCCESS).code, 0);
    ASSERT_EQ(m_account->ActivateAccount("66000009", m_double.CodeSentTo("66000009")), 0);
    EXPECT_EQ(m_notices.WaitFor(NOTICE_ACTIVATE_SUCCESS).code, 0);
    // Takes the plain password, since Login makes the MD5 text that registration was given
    // ready-made.
    LogIn("13900139000", "p9");
    // Replaces the phone number of the account; the reset steps below therefore use 13700137000.
    ASSERT_EQ(m_account->BindKeloNumber("13700137000", "p9", "66000009"), 0);
    EXPECT_EQ(m_notices.WaitFor(NOTICE_BIND_NUMBER_SUCCESS).code, 0);
    ASSERT_EQ(m_account->SendCodeForResetPwd("13700137000"), 0);
    EXPECT_EQ(m_notices.WaitFor(NOTICE_SEND_RESET_CODE_SUCCESS).code, 0);
    ASSERT_EQ(m_account->ResetPassword("13700137000", m_double.CodeSentTo("13700137000"), MD5String("p10")), 0);
    EXPECT_EQ(m_notices.WaitFor(NOTICE_RESET_PASSWORD_SUCCESS).code, 0);
    ASSERT_EQ(m_account->ChangePassword("p11"), 0);
    EXPECT_EQ(m_notices.WaitFor(NOTICE_CHANGE_PASSWORD_SUCCESS).code, 0);
    // A code that was not sent: the service's refusal -3 arrives as a notice, while the call
    // itself still returns 0.
    ASSERT_EQ(m_account->ResetPassword("13700137000", "0000", "p12"), 0);
    EXPECT_EQ(m_notices.WaitFor(NOTICE_RESET_PASSWORD_FAILED).code, -3);

    std::vector<std::string> services;
    for (const auto& r : m_double.RequestsTo(HttpServiceDouble::kPassportPath)) services.push_back(r.Service());
    // The exact order of the passport requests. getAllUserInfo comes from LogIn; the login request
    // itself goes to another path.
    EXPECT_EQ(services, (std::vector<std::string>{"registerAccount", "reSendActivateCode",
                                                  "activateAccount", "getAllUserInfo",
                                                  "bindKeloNumber", "sendCodeForResetPwd",
                                                  "resetPassword", "changePassword",
                                                  "resetPassword"}));
    auto change = m_double.RequestsTo(HttpServiceDouble::kPassportPath, "changePassword");
    // Compares the whole body, including the line break after the JSON text, and shows that
    // ChangePassword sends its argument unhashed.
    EXPECT_EQ(change[0].body, "service=changePassword&params={\"newPassword\":\"p11\"}\n&accessToken=" +
                                  m_double.TokenOf("66000009"));
    auto bind = m_double.RequestsTo(HttpServiceDouble::kPassportPath, "bindKeloNumber");
    // Unlike ChangePassword, BindKeloNumber hashes: the plain p9 passed above is sent as its MD5
    // text.
    EXPECT_NE(bind[0].body.find(MD5String("p9")), std::string::npos);
}

TEST_F(AccountServiceTest, RefusalsAndNoticePairs) {
    EXPECT_EQ(m_account->GetAccount(), -1);  // no token yet
    EXPECT_EQ(m_account->QueryOrderList(), -1);
    EXPECT_EQ(m_account->GetKeloNumberList(0), -1);
    EXPECT_EQ(m_account->GetKeloNumberList(10), -1);
    EXPECT_EQ(m_account->SearchAccount("", "1", 0), -1);
    EXPECT_EQ(m_account->UploadHeadImage(""), -1);
    EXPECT_EQ(m_account->Recharge(""), -1);
    EXPECT_EQ(m_account->ParticipateActivity(""), -1);
    EXPECT_EQ(m_account->BindKeloNumber("a", "", "1"), -1);
    // All refusals above are decided locally, without a request.
    EXPECT_TRUE(m_double.Requests().empty());

    LogIn("13800138000", "pw1");
    ASSERT_EQ(m_account->GetKeloNumberList(1), 0);
    NoticeLog::Entry numbers = m_notices.WaitFor(NOTICE_NUMBER_LIST_SUCCESS);
    EXPECT_EQ(numbers.value, 1);
    EXPECT_EQ(numbers.numbers.size(), 1u);

    // Maps each search kind to the request field that must carry the text; the null field marks
    // the kind for which no parameters are sent.
    struct Search {
        const char* kind;
        const char* field;
    } searches[] = {{"kelo", "keloNumbers"}, {"security", "securityNumbers"}, {"uid", "uids"}, {"name", nullptr}};
    size_t n = 0;
    for (const Search& s : searches) {
        ASSERT_EQ(m_account->SearchAccount(s.kind, "66000002", 0), 0);
        // Each search adds one success notice, so n is the index of this round's; once it is
        // there, back() below is this round's request.
        m_notices.WaitFor(NOTICE_SEARCH_ACCOUNT_SUCCESS, n++);
        Json::Value params = m_double.RequestsTo(HttpServiceDouble::kPassportPath, "searchAccount").back().Params();
        if (s.field) {
            EXPECT_EQ(params[s.field][0].asString(), "66000002") << s.kind;
            // Exactly one field, so no other search criterion travels along.
            EXPECT_EQ(params.size(), 1u);
        } else {
            EXPECT_TRUE(params.isNull());
        }
    }
    EXPECT_EQ(m_notices.WaitFor(NOTICE_SEARCH_ACCOUNT_SUCCESS).users.size(), 1u);

    std::string picture = m_dir + "/me.jpg";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // upload reads it.
    std::ofstream(picture) << "JPEG";
    ASSERT_EQ(m_account->UploadHeadImage(picture), 0);
    EXPECT_NE(m_notices.WaitFor(NOTICE_UPLOAD_FILE_SUCCESS).extra.find("/files/up"), std::string::npos);
    Json::Value noUrl;
    // A successful reply without a URL, which must lead to notice 50 instead of 38.
    noUrl["ok"] = 1;
    HttpServiceDouble::Script plain;
    plain.reply = noUrl;
    m_double.SetScript(HttpServiceDouble::kUploadPath, plain);
    ASSERT_EQ(m_account->UploadHeadImage(picture), 0);
    EXPECT_EQ(m_notices.WaitFor(NOTICE_UPLOAD_FILE_NO_URL).type, NOTICE_UPLOAD_FILE_NO_URL);

    // Recharge: a new expiry before the current time leaves the service expired; equal does not.
    m_double.AddRechargeCard("C1", 30, 1600000000000);
    m_double.AddRechargeCard("C2", 50, 1700000000000);
    ASSERT_EQ(m_account->Recharge("C1"), 0);
    NoticeLog::Entry first = m_notices.WaitFor(NOTICE_RECHARGE_SUCCESS);
    EXPECT_EQ(first.order.amount, 30);
    // C1 moves the expiry to 1600000000000, before the current time of 1700000000000.
    EXPECT_TRUE(Service().VideoServiceExpired());
    ASSERT_EQ(m_account->Recharge("C2"), 0);
    m_notices.WaitFor(NOTICE_RECHARGE_SUCCESS, 1);
    // C2's expiry equals the current time, which pins the comparison: only an expiry strictly
    // earlier counts as expired.
    EXPECT_FALSE(Service().VideoServiceExpired());
    EXPECT_TRUE(Service().VideoServiceOrdered());
    ASSERT_EQ(m_account->Recharge("C1"), 0);  // used up
    NoticeLog::Entry refused = m_notices.WaitFor(NOTICE_RECHARGE_FAILED);
    EXPECT_EQ(refused.code, 5001);
    EXPECT_EQ(refused.text, "卡号错误");
}

TEST_F(AccountServiceTest, PromotionsAreStoredOnceAndClaimsMarkThem) {
    auto activity = [](const char* id, double created) {
        Json::Value a;
        a["activityId"] = id;
        a["timestamp"] = created;
        a["activityExpireTime"] = 1800000000000.0;
        return a;
    };
    m_double.AddActivity(activity("A1", 1000));
    m_double.AddActivity(activity("A2", 3000));
    m_double.AddActivity(activity("A3", 2000));
    LogIn("13800138000", "pw1");
    ASSERT_EQ(m_account->QueryActivityList(), 0);
    // A2 has the largest timestamp (3000), though it is neither first nor last in the list.
    EXPECT_EQ(m_notices.WaitFor(NOTICE_ACTIVITY_LIST_SUCCESS).activity.activityId, "A2");
    ASSERT_EQ(m_account->QueryActivityList(), 0);  // the same list again: nothing new stored
    m_notices.WaitFor(NOTICE_ACTIVITY_LIST_SUCCESS, 1);
    LocalDatabases* dbs = ServiceManager::Instance()->GetDatabases();
    SqlTable rows;
    ASSERT_EQ(dbs->UserDb()->Query("SELECT activity_id FROM Activity", {}, rows), 0);
    // Two queries of three promotions leave three rows, not six.
    EXPECT_EQ(rows.rows, 3);

    ASSERT_EQ(m_account->ParticipateActivity("A2"), 0);
    NoticeLog::Entry claimed = m_notices.WaitFor(NOTICE_PARTICIPATE_ACTIVITY_SUCCESS);
    EXPECT_EQ(claimed.activity.activityId, "A2");
    EXPECT_EQ(claimed.activity.activityExpireTime, 1800000000000);
    HttpServiceDouble::Script refuse;
    refuse.status = "-7";
    // The suffix limits the refusal to this one service name, so the list query below still
    // succeeds on the same path.
    m_double.SetScript(std::string(HttpServiceDouble::kPromotionPath) + "#participateActivity", refuse);
    ASSERT_EQ(m_account->ParticipateActivity("A3"), 0);
    EXPECT_EQ(m_notices.WaitFor(NOTICE_PARTICIPATE_ACTIVITY_FAILED).code, -7);
    ASSERT_EQ(m_account->QueryActivityList(), 0);
    // A3 (2000) is newer than A1 (1000), yet A1 is expected: the refused claim takes A3 out of the
    // offers just as the successful one does A2.
    EXPECT_EQ(m_notices.WaitFor(NOTICE_ACTIVITY_LIST_SUCCESS, 2).activity.activityId, "A1");
}

TEST_F(AccountServiceTest, NoSecretInTheLogOrTheUserFolder) {
    // Created before the login, so the lines of the whole session are captured.
    biztest::LogLines log;
    LogIn("13800138000", "pw1");
    ASSERT_EQ(m_account->ChangePassword("Changed-9"), 0);
    m_notices.WaitFor(NOTICE_CHANGE_PASSWORD_SUCCESS);
    // Read now, because the service no longer exists after UnInitServices.
    std::string token = Service().GetAccessToken();
    // Ends the workers and the services before the search, so files and log no longer change.
    UnInitServices();
    std::string files;
    if (FILE* find = popen(("find '" + m_dir + "/home' -type f").c_str(), "r")) {
        char line[512];
        while (fgets(line, sizeof(line), find)) {
            std::string path(line);
            // fgets keeps the line break, which is not part of the path.
            path.erase(path.find_last_not_of('\n') + 1);
            files += FileText(path);
        }
        pclose(find);
    }
    // Covers the plain password and its MD5 text, since the login sends the latter.
    for (const std::string& secret : {std::string("pw1"), MD5String("pw1"), token, std::string("Changed-9")}) {
        EXPECT_FALSE(log.Contains(secret)) << secret;
        EXPECT_EQ(files.find(secret), std::string::npos) << secret;
    }
}

}  // namespace
