// The HTTP client against the service double on 127.0.0.1.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "biz/Protocols/ContactProtocols.h"
#include "biz/Protocols/FileProtocols.h"
#include "biz/Protocols/MessageProtocols.h"
#include "biz/Protocols/OrderProtocols.h"
#include "biz/Protocols/ProtocolCheckUpdate.h"
#include "biz/Protocols/ProtocolGetServiceParameters.h"
#include "biz/Protocols/PassportProtocols.h"
#include "biz/Protocols/ProtocolLogin.h"
#include "biz/Tools/BizSettings.h"
#include "biz/Tools/HttpClient.h"
#include "biz/Tools/StringUtil.h"
#include "biz/include/TalvoBiz.h"
#include "biz/tests/BizTestEnv.h"
#include "platform/registry/KeyFile.h"
#include "testing/http/HttpServiceDouble.h"

namespace {

using lumavo::doubles::HttpServiceDouble;
using Fault = HttpServiceDouble::Fault;

// The text expected, with code -1, when an exchange brings no usable reply. A reply that arrives
// but cannot be read has code -1 with an empty text instead.
const char* const kNoReply = "HTTP请求失败，请检查网络连接";

// A delegate that tests wait on; keeps copies of what the replies carried.
class WaitingDelegate final : public IProtocolDelegate {
public:
    // The casts rely on the kind matching the request's real type. Upload, download and login
    // leave a value to compare; other kinds store an empty one. The string is copied here because
    // the request need not outlive the callback.
    void OnRequestSuccess(int kind, ProtocolBase* request) override {
        std::string url;
        if (kind == 16) url = static_cast<ProtocolUploadFile*>(request)->m_url;
        if (kind == 17) url = static_cast<ProtocolDownloadFile*>(request)->m_resultPath;
        if (kind == 4) url = static_cast<ProtocolLogin*>(request)->m_accessToken;
        Add(kind, 0, "", true, url);
    }
    // text must not be null, as it is turned into a std::string.
    void OnRequestFailed(int kind, int code, const char* text) override {
        Add(kind, code, text, false, "");
    }
    struct Result {
        int kind;
        int code;
        std::string text;
        bool success;
        std::string value;
    };
    // n is the total since the fixture was built, not the number of new replies. A test that has
    // waited for 4 and sends 3 more must wait for 7.
    bool WaitFor(size_t n) {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::seconds(20), [&] { return m_results.size() >= n; });
    }
    // Returns a copy, so that a test can walk the results while a worker is still adding to them.
    std::vector<Result> Results() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_results;
    }

private:
    void Add(int kind, int code, std::string text, bool success, std::string value) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_results.push_back({kind, code, std::move(text), success, std::move(value)});
        }
        // Notified after the lock is dropped, so that a woken waiter can take it straight away.
        m_changed.notify_all();
    }
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Result> m_results;
};

// Collects notice 48.
class ProgressReceiver final : public INoticeReceiver {
public:
    void OnNotice(int, Notice* notice) override {
        {
            std::lock_guard<std::mutex> guard(lock);
            // The path and the percentage are copied out before Release below, after which the
            // notice may no longer be used.
            seen.emplace_back(notice->extra, notice->value);
        }
        changed.notify_all();
        notice->Release();
    }
    // Waits until each of `paths` has reported 100 % (notices reach receivers on the hub's thread,
    // after the request's own reply).
    bool WaitForDone(const std::set<std::string>& paths) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] {
            std::set<std::string> done;
            for (const auto& [path, percent] : seen)
                if (percent == 100) done.insert(path);
            // Equality, not inclusion: a finished path that is not in `paths` keeps this false
            // until the time runs out.
            return done == paths;
        });
    }
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<std::string, int>> seen;
};

class HttpClientTest : public ::testing::Test {
protected:
    // The order matters. The home directory comes first because InitServices reads its settings
    // from there, and UseHost comes last because InitServices would replace what it sets.
    void SetUp() override {
        m_dir = biztest::UseFreshHome(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_EQ(InitServices(), 0);
        ASSERT_TRUE(m_double.Listening());
        UseHost(m_double.BaseUrl());
    }
    // Stops the workers while the delegate and the double still exist, as the fixture's members
    // are destroyed after this. Tests that have already called UnInitServices may do so, since a
    // second call is harmless. The default settings are then put back for the next test.
    void TearDown() override {
        UnInitServices();
        BizSettings::Set(BizSettings());
    }
    // Replaces the whole settings object, so fields not named here return to their defaults. An
    // empty host stands for one that is not set.
    void UseHost(const std::string& host, uint32_t requestTimeoutMs = 3000) {
        BizSettings s;
        s.passportHost = s.userCenterHost = s.mainHost = s.terminalHost = s.uploadHost = host;
        s.requestTimeoutMs = requestTimeoutMs;
        s.transferTimeoutMs = 3000;
        // Both caps are small so that tests can pass them cheaply: a reply of 5000 bytes and a
        // file of 10000 bytes are over 4096, while the small files used elsewhere stay under it.
        s.maxReplyBytes = 4096;
        s.maxDownloadBytes = 4096;
        BizSettings::Set(s);
    }
    std::string WriteFile(const std::string& name, const std::string& bytes) {
        std::string path = m_dir + "/" + name;
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // file before the path is handed to an upload.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    HttpServiceDouble m_double;
    std::string m_dir;
    // Requests keep a pointer to this delegate, so it has to outlive the workers; TearDown sees to
    // that.
    WaitingDelegate m_delegate;
};

TEST_F(HttpClientTest, PostsTheExactBodyBytesAndReadsTheReply) {
    m_double.AddAccount(HttpServiceDouble::MakeAccount("66000001", "13800138000", "pw"));
    auto* login = new ProtocolLogin(&m_delegate);
    login->m_account = "13800138000";
    login->m_password = "pw";
    // Taken before sending: SendRequest takes the request over, and it may be gone once the reply
    // is in.
    std::string body = login->GetParams();
    HttpClient::SendRequest(login, new RequestHolder(), HTTP_POST);

    auto* reg = new ProtocolRegisterAccount(&m_delegate);
    reg->m_account = "13900139000";
    // Holds characters that form encoding or JSON quoting would change: an ampersand, an equals
    // sign, a space, double quotes and a character outside ASCII.
    reg->m_password = "a&b=c \"张\"";
    reg->m_keloNumber = "66000009";
    std::string regBody = reg->GetParams();
    HttpClient::SendRequest(reg, new RequestHolder(), HTTP_POST);

    // The two requests may finish in either order, so the checks below look at paths and kinds and
    // not at positions.
    ASSERT_TRUE(m_delegate.WaitFor(2));
    auto logins = m_double.RequestsTo(HttpServiceDouble::kLoginPath);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].method, "POST");
    EXPECT_EQ(logins[0].body, body);
    auto regs = m_double.RequestsTo(HttpServiceDouble::kPassportPath, "registerAccount");
    ASSERT_EQ(regs.size(), 1u);
    EXPECT_EQ(regs[0].body, regBody);
    // Inside the JSON text the quotes are escaped with a backslash, while the ampersand, the
    // equals sign and the Chinese character arrive as they are.
    EXPECT_NE(regs[0].body.find("\"password\":\"a&b=c \\\"张\\\"\""), std::string::npos);

    for (const auto& r : m_delegate.Results()) {
        EXPECT_TRUE(r.success) << r.kind << " " << r.code << " " << r.text;
        if (r.kind == 4) {
            EXPECT_EQ(r.value, m_double.TokenOf("66000001"));
        }
    }
}

TEST_F(HttpClientTest, FailedExchangesReachTheDelegateAsNoReply) {
    // A limit of 200 ms against an answer held back for 2000 ms makes the first request time out.
    UseHost(m_double.BaseUrl(), 200);
    m_double.SetScript(std::string(HttpServiceDouble::kPassportPath) + "#reSendActivateCode",
                       HttpServiceDouble::Delayed(std::chrono::milliseconds(2000)));
    m_double.SetScript(std::string(HttpServiceDouble::kPassportPath) + "#sendCodeForResetPwd",
                       HttpServiceDouble::Broken(Fault::Cut));
    m_double.SetScript(std::string(HttpServiceDouble::kPassportPath) + "#changePassword",
                       HttpServiceDouble::Broken(Fault::Oversize, 5000));
    m_double.SetScript(std::string(HttpServiceDouble::kPassportPath) + "#setAccountAttr",
                       HttpServiceDouble::Broken(Fault::Empty));
    // Four ways to lose a reply, in the order of the scripts above: too late, cut off, 5000 bytes
    // against a cap of 4096, and empty.
    HttpClient::SendRequest(new ProtocolSendActivateCode(&m_delegate), nullptr, HTTP_POST);
    HttpClient::SendRequest(new ProtocolSendCodeForResetPwd(&m_delegate), nullptr, HTTP_POST);
    HttpClient::SendRequest(new ProtocolChangePassword(&m_delegate), nullptr, HTTP_POST);
    HttpClient::SendRequest(new ProtocolSetAccount(&m_delegate), nullptr, HTTP_POST);
    ASSERT_TRUE(m_delegate.WaitFor(4));

    // An untrusted certificate, a file URL and an unset host.
    HttpServiceDouble secure(true);
    // Switching hosts is fine here because the four earlier requests have been answered.
    UseHost(secure.BaseUrl());
    // On the stack, which works because SendRequestSync leaves the request with its caller. The
    // other requests are created with new and handed over.
    ProtocolGetAccount synchronous(&m_delegate);
    HttpClient::SendRequestSync(&synchronous, nullptr, HTTP_POST);
    // Calls doPost directly, since the URL is normally built from the configured host and could
    // not otherwise be a file URL.
    HttpClient::doPost("file:///etc/hostname", new RequestHolder{new ProtocolGetAccount(&m_delegate)},
                       0, "", true);
    UseHost("");
    HttpClient::SendRequest(new ProtocolGetAccount(&m_delegate), nullptr, HTTP_POST);
    // Four earlier failures plus the three from this part.
    ASSERT_TRUE(m_delegate.WaitFor(7));

    std::set<int> kinds;
    for (const auto& r : m_delegate.Results()) {
        kinds.insert(r.kind);
        EXPECT_FALSE(r.success) << r.kind;
        EXPECT_EQ(r.code, -1) << r.kind;
        EXPECT_EQ(r.text, kNoReply) << r.kind;
    }
    // Seven results but five kinds, because the last three requests are all ProtocolGetAccount.
    EXPECT_EQ(kinds, (std::set<int>{3, 7, 8, 10, 12}));
    // The connection was given up before any request was sent, so no body reached a server whose
    // certificate did not check out.
    EXPECT_TRUE(secure.Requests().empty());
}

// Here a reply does arrive, but one is not JSON and the other has a field of the wrong type. The
// code is -1 as for a lost reply, and the empty text is what tells the two cases apart.
TEST_F(HttpClientTest, BrokenRepliesFailWithoutAReplyText) {
    m_double.SetScript(HttpServiceDouble::kLoginPath, HttpServiceDouble::Broken(Fault::NotJson));
    m_double.SetScript(std::string(HttpServiceDouble::kPassportPath) + "#getAllUserInfo",
                       HttpServiceDouble::Broken(Fault::WrongType));
    HttpClient::SendRequest(new ProtocolLogin(&m_delegate), nullptr, HTTP_POST);
    HttpClient::SendRequest(new ProtocolGetAccount(&m_delegate), nullptr, HTTP_POST);
    ASSERT_TRUE(m_delegate.WaitFor(2));
    for (const auto& r : m_delegate.Results()) {
        EXPECT_FALSE(r.success);
        EXPECT_EQ(r.code, -1);
        EXPECT_EQ(r.text, "");
    }
}

TEST_F(HttpClientTest, DownloadsKeepOnlyComplete200Files) {
    m_double.AddFile("pic.jpg", "JPEGDATA");
    std::string good = m_dir + "/good.jpg";
    std::string missing = m_dir + "/missing.jpg";
    std::string big = m_dir + "/big.jpg";
    m_double.AddFile("big.jpg", std::string(10000, 'b'));  // over the 4096-byte cap
    // Puts a file at the target path beforehand, to show that a failed download does not overwrite
    // or remove it.
    std::ofstream(missing) << "older";
    // The first pair spells out its type because the element type of the list is deduced from it;
    // the bare braces after it could not supply one.
    for (auto [name, path] : {std::pair<const char*, std::string>{"pic.jpg", good},
                              {"nothere.jpg", missing},
                              {"big.jpg", big}}) {
        auto* download = new ProtocolDownloadFile(&m_delegate);
        download->m_sourceUrl = m_double.BaseUrl() + HttpServiceDouble::kFilesPath + name;
        download->m_filePath = path;
        HttpClient::SendRequest(download, nullptr, HTTP_DOWNLOAD_FILE);
        ASSERT_TRUE(m_delegate.WaitFor(m_delegate.Results().size() + 1));
    }
    auto results = m_delegate.Results();
    EXPECT_TRUE(results[0].success);
    EXPECT_EQ(results[0].value, good);
    std::stringstream bytes;
    bytes << std::ifstream(good).rdbuf();
    EXPECT_EQ(bytes.str(), "JPEGDATA");
    EXPECT_FALSE(results[1].success);
    EXPECT_EQ(results[1].code, -1);
    std::stringstream older;
    older << std::ifstream(missing).rdbuf();
    EXPECT_EQ(older.str(), "older");  // a 404 leaves the old file alone
    EXPECT_FALSE(results[2].success);
    struct stat st{};
    // The download over the cap must leave nothing under its final name, not even the first 4096
    // bytes.
    EXPECT_NE(stat(big.c_str(), &st), 0);
    // No temporary file is left behind.
    std::string listing;
    if (FILE* ls = popen(("ls '" + m_dir + "'").c_str(), "r")) {
        char line[256];
        while (fgets(line, sizeof(line), ls)) listing += line;
        pclose(ls);
    }
    // A finished file such as good.jpg has its line end right after the extension, so this pattern
    // matches only names with something appended to it.
    EXPECT_EQ(listing.find(".jpg."), std::string::npos) << listing;
}

TEST_F(HttpClientTest, ParallelUploadsReportTheirOwnProgress) {
    ProgressReceiver progress;
    // Registered before the first upload is sent, so that no early notice is missed.
    GetNoticeSvc()->RegisterReceiver(NOTICE_UPLOAD_PROGRESS, &progress);
    std::string a = WriteFile("a.jpg", std::string(3000, 'a'));
    std::string b = WriteFile("b.png", std::string(2000, 'b'));
    for (const std::string& path : {a, b}) {
        auto* upload = new ProtocolUploadFile(&m_delegate);
        upload->m_filePath = path;
        HttpClient::SendRequest(upload, nullptr, HTTP_UPLOAD_FILE);
    }
    ASSERT_TRUE(m_delegate.WaitFor(2));
    std::set<std::string> urls;
    for (const auto& r : m_delegate.Results()) {
        EXPECT_TRUE(r.success) << r.code << r.text;
        urls.insert(r.value);
    }
    // A set of two means that each upload got its own address back, with no reply handed to the
    // wrong request.
    EXPECT_EQ(urls.size(), 2u);
    auto uploads = m_double.RequestsTo(HttpServiceDouble::kUploadPath);
    ASSERT_EQ(uploads.size(), 2u);
    // Compared as a set because parallel uploads can reach the double in either order.
    std::set<std::string> contents;
    for (const auto& u : uploads) {
        for (const auto& part : u.parts) {
            if (part.name == "image") contents.insert(part.content);
            if (part.name == "submit") {
                EXPECT_EQ(part.content, "OK");
            }
        }
    }
    EXPECT_EQ(contents, (std::set<std::string>{std::string(3000, 'a'), std::string(2000, 'b')}));

    // Comes before the stop below: the replies can be in while the last notices are still on their
    // way, and a stop could release those undelivered.
    EXPECT_TRUE(progress.WaitForDone({a, b}));
    UnInitServices();  // the workers are joined: every notice was delivered or released
    std::set<std::string> paths;
    bool sawDone[2] = {false, false};
    // Read without the lock, as no thread is left to add to it.
    for (auto& [path, percent] : progress.seen) {
        paths.insert(path);
        EXPECT_GE(percent, 0);
        EXPECT_LE(percent, 100);
        // Slot 0 is for a and slot 1 for any other path; the check at the end makes sure that b is
        // the only other one.
        if (percent == 100) sawDone[path == a ? 0 : 1] = true;
    }
    EXPECT_TRUE(paths.count(a) && paths.count(b));
    EXPECT_TRUE(sawDone[0] && sawDone[1]);
    for (const std::string& p : paths) EXPECT_TRUE(p == a || p == b) << p;

    // A missing file fails as no reply.
    InitServices();
    // Needed again because InitServices has just loaded the settings afresh from the key file.
    UseHost(m_double.BaseUrl());
    auto* none = new ProtocolUploadFile(&m_delegate);
    none->m_filePath = m_dir + "/none.jpg";
    HttpClient::SendRequest(none, nullptr, HTTP_UPLOAD_FILE);
    // The third result overall, after the two uploads, hence index 2 below.
    ASSERT_TRUE(m_delegate.WaitFor(3));
    EXPECT_EQ(m_delegate.Results()[2].text, kNoReply);
}

TEST_F(HttpClientTest, NeitherBodiesNorSecretsAreLogged) {
    // Created before the first request, so that it sees the log lines of the whole exchange.
    biztest::LogLines log;
    m_double.AddAccount(HttpServiceDouble::MakeAccount("66000001", "13800138000", "Secret-1"));
    auto* login = new ProtocolLogin(&m_delegate);
    login->m_account = "13800138000";
    login->m_password = "Secret-1";
    HttpClient::SendRequest(login, nullptr, HTTP_POST);
    ASSERT_TRUE(m_delegate.WaitFor(1));
    std::string token = m_double.TokenOf("66000001");
    // The search for the token below means something only if there is one.
    ASSERT_FALSE(token.empty());
    auto* account = new ProtocolGetAccount(&m_delegate);
    account->m_accessToken = token;
    HttpClient::SendRequest(account, nullptr, HTTP_POST);
    ASSERT_TRUE(m_delegate.WaitFor(2));
    // Ends the workers first, so that their last log lines are in before the search.
    UnInitServices();

    // Proves that the request was logged and the lines were captured; without this the absence
    // checks would also pass on an empty log.
    EXPECT_TRUE(log.Contains("[doPost] no:"));
    for (const std::string& secret : {std::string("Secret-1"), MD5String("Secret-1"), token,
                                      std::string("accessToken="), std::string("13800138000")})
        EXPECT_FALSE(log.Contains(secret)) << secret;
}

TEST_F(HttpClientTest, SettingsComeFromTheKeyFileAtInit) {
    // SetUp has already started the services, and the file is read when they start, so they must
    // be stopped before it is written.
    UnInitServices();
    lumavo::registry::KeyFile file;
    ASSERT_TRUE(file.WriteString(BizSettings::kKey, "PassportHost", m_double.BaseUrl()));
    ASSERT_TRUE(file.WriteString(BizSettings::kKey, "MainHost", "http://example.com"));
    ASSERT_TRUE(file.WriteDword(BizSettings::kKey, "RequestTimeoutMs", 1234));
    ASSERT_EQ(InitServices(), 0);
    auto s = BizSettings::Current();
    EXPECT_EQ(s->passportHost, m_double.BaseUrl());
    // A plain http address is kept for the double on the local machine and dropped for another
    // host, which leaves the setting empty.
    EXPECT_EQ(s->mainHost, "");
    EXPECT_EQ(s->requestTimeoutMs, 1234u);
    // Not in the file, so the default applies. The 3000 that UseHost set in SetUp is gone, which
    // shows that init replaces the settings and does not merge them.
    EXPECT_EQ(s->transferTimeoutMs, 5000u);
    // The default reply cap, 16 times 2^20, or 16777216 bytes.
    EXPECT_EQ(s->maxReplyBytes, 16u << 20);

    // A request without a delegate is allowed; the test looks at the double to see that it was
    // sent.
    auto* request = new ProtocolGetAccount(nullptr);
    request->m_accessToken = "x";
    auto* holder = new RequestHolder();
    HttpClient::SendRequestSync(request, holder, HTTP_POST);  // the caller keeps the request
    EXPECT_EQ(m_double.RequestsTo(HttpServiceDouble::kPassportPath).size(), 1u);
    delete request;
}

TEST_F(HttpClientTest, ATransferRunningAtStopIsAborted) {
    // The time limit and the server's delay are both 60 seconds, so an end within 30 seconds can
    // come only from the stop.
    UseHost(m_double.BaseUrl(), 60000);
    m_double.SetScript(HttpServiceDouble::kLoginPath, HttpServiceDouble::Delayed(std::chrono::seconds(60)));
    HttpClient::SendRequest(new ProtocolLogin(&m_delegate), nullptr, HTTP_POST);
    // Waits until the double has the request, so that the stop meets a running transfer and not a
    // queued task.
    ASSERT_TRUE(m_double.WaitForRequest(HttpServiceDouble::kLoginPath));
    auto start = std::chrono::steady_clock::now();
    UnInitServices();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // No wait is needed: the failure was reported before UnInitServices returned.
    ASSERT_EQ(m_delegate.Results().size(), 1u);
    EXPECT_EQ(m_delegate.Results()[0].text, kNoReply);
    // A request sent after the stop is released unsent.
    HttpClient::SendRequest(new ProtocolLogin(&m_delegate), nullptr, HTTP_POST);
    // The count stays at 1, so a request dropped this way does not call its delegate at all.
    EXPECT_EQ(m_delegate.Results().size(), 1u);
}

// Sends one request of each kind in the order a user meets them and checks that each body
// arrives byte for byte and each reply of the double succeeds.
TEST_F(HttpClientTest, EveryKindPassesTheDouble) {
    // The card, the activity and the file are set up first because the recharge, claim and
    // download steps below name them.
    m_double.AddRechargeCard("CARD1", 30, 1800000000000);
    Json::Value activity;
    activity["activityId"] = "A1";
    activity["activityExpireTime"] = 1800000000000.0;
    m_double.AddActivity(activity);
    m_double.AddFile("pic.jpg", "JPEG");
    std::string token;
    size_t sent = 0;
    // Sends one request and waits for its reply before returning, so that the last result and the
    // last recorded request belong to it. A failed ASSERT in here leaves the lambda but not the
    // test.
    auto send = [&](ProtocolBase* request, int transfer = HTTP_POST) {
        // The body and the kind are read before sending, as the request is no longer the test's
        // afterwards. Uploads and downloads have no body to compare.
        std::string body = transfer == HTTP_POST ? request->GetParams() : std::string();
        int kind = request->Kind();
        HttpClient::SendRequest(request, nullptr, transfer);
        ASSERT_TRUE(m_delegate.WaitFor(++sent)) << kind;
        WaitingDelegate::Result r = m_delegate.Results().back();
        EXPECT_TRUE(r.success) << "kind " << kind << ": " << r.code << " " << r.text;
        // The login reply fills the token that later requests carry, so those must be set up after
        // the login has been sent.
        if (kind == 4) token = r.value;
        if (transfer == HTTP_POST) {
            EXPECT_EQ(m_double.Requests().back().body, body) << kind;
        }
    };
    auto reg = new ProtocolRegisterAccount(&m_delegate);
    reg->m_account = "13900139000";
    reg->m_password = MD5String("p9");  // as the client sends it
    reg->m_keloNumber = "66000009";
    send(reg);
    auto resend = new ProtocolSendActivateCode(&m_delegate);
    resend->m_keloNumber = "66000009";
    send(resend);
    auto activate = new ProtocolActivateAccount(&m_delegate);
    activate->m_keloNumber = "66000009";
    // Can be read only once the resend has been answered, since the double hands out the code it
    // sent.
    activate->m_activateCode = m_double.CodeSentTo("66000009");
    send(activate);
    auto parameters = new ProtocolGetServiceParameters(&m_delegate);
    parameters->m_mac = "10-00-00-00-00-xx";
    parameters->m_devModel = "PC-Test";
    send(parameters);
    auto login = new ProtocolLogin(&m_delegate);
    login->m_account = "13900139000";
    // Login takes the plain password, whereas registration above was given its MD5 text.
    login->m_password = "p9";
    send(login);
    // In the test body itself, so this ends the test: the steps that need a token would all fail
    // without it.
    ASSERT_FALSE(token.empty());
    auto numbers = new ProtocolGetKeloNumberList(&m_delegate);
    numbers->m_count = 5;
    send(numbers);
    auto account = new ProtocolGetAccount(&m_delegate);
    account->m_accessToken = token;
    send(account);
    auto set = new ProtocolSetAccount(&m_delegate);
    set->m_accessToken = token;
    set->m_nickname = "张三";
    send(set);
    auto search = new ProtocolSearchAccount(&m_delegate);
    search->m_keloNumbers = "66000009,";
    send(search);
    auto code = new ProtocolSendCodeForResetPwd(&m_delegate);
    code->m_account = "13900139000";
    send(code);
    auto reset = new ProtocolResetPassword(&m_delegate);
    reset->m_account = "13900139000";
    // The code from the request just before; without that step there would be none to reset with.
    reset->m_verificationCode = m_double.CodeSentTo("13900139000");
    reset->m_newPassword = MD5String("p10");
    send(reset);
    auto change = new ProtocolChangePassword(&m_delegate);
    change->m_accessToken = token;
    // Replaces the password set by the reset. The token from the first login is used here and goes
    // on working.
    change->m_newPassword = MD5String("p11");
    send(change);
    auto attr = new ProtocolSetAttrApp(&m_delegate);
    attr->m_accessToken = token;
    attr->m_favTags = "[\"music\"]";
    send(attr);
    auto upContacts = new ProtocolUploadContacts(&m_delegate);
    upContacts->m_accessToken = token;
    upContacts->m_contacts.resize(1);
    upContacts->m_contacts[0].id = "C1";
    upContacts->m_contacts[0].keloNumber = "66000001";
    send(upContacts);
    auto downContacts = new ProtocolDownloadContacts(&m_delegate);
    downContacts->m_accessToken = token;
    send(downContacts);
    auto upload = new ProtocolUploadFile(&m_delegate);
    // The file is written before the request is sent, as a missing one would count as a failed
    // exchange.
    upload->m_filePath = WriteFile("me.jpg", "ME");
    send(upload, HTTP_UPLOAD_FILE);
    auto download = new ProtocolDownloadFile(&m_delegate);
    download->m_sourceUrl = m_double.BaseUrl() + HttpServiceDouble::kFilesPath + "pic.jpg";
    download->m_filePath = m_dir + "/pic.jpg";
    send(download, HTTP_DOWNLOAD_FILE);
    auto orders = new ProtocolQueryOrderList(&m_delegate);
    orders->m_accessToken = token;
    orders->m_productId = "Service002";
    send(orders);
    auto recharge = new ProtocolRecharge(&m_delegate);
    recharge->m_accessToken = token;
    // The card added to the double at the start.
    recharge->m_cardNumber = "CARD1";
    recharge->m_productId = "Service002";
    send(recharge);
    auto update = new ProtocolCheckUpdate(&m_delegate);
    update->m_ownVersion = "1.0.0";
    send(update);
    auto contactMessage = new ProtocolContactMessage(&m_delegate);
    contactMessage->m_accessToken = token;
    send(contactMessage);
    auto albumMessage = new ProtocolAlbumMessage(&m_delegate);
    albumMessage->m_accessToken = token;
    send(albumMessage);
    auto activities = new ProtocolQueryActivityList(&m_delegate);
    activities->m_accessToken = token;
    send(activities);
    auto claim = new ProtocolParticipateActivity(&m_delegate);
    claim->m_accessToken = token;
    // The activity added at the start.
    claim->m_activityId = "A1";
    send(claim);
    auto bind = new ProtocolBindKeloNumber(&m_delegate);
    bind->m_keloNumber = "66000009";
    bind->m_account = "13700137000";
    // Plain text of the latest password, set by the change step; p9 and p10 no longer apply by
    // now.
    bind->m_password = "p11";
    send(bind);
    std::set<int> kinds;
    for (const auto& r : m_delegate.Results()) kinds.insert(r.kind);
    // The test sends 25 requests, so 25 kinds means that no kind was sent twice.
    EXPECT_EQ(kinds.size(), 25u);
}

}  // namespace
