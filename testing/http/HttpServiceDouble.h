// The service's HTTP interface for tests, on cpp-httplib: listens on 127.0.0.1 (port chosen by the
// system), plain http or https with a self-signed certificate made at start-up. It serves every
// path of the service, uploads and file downloads, answering from scripted records (accounts,
// tokens, contacts with stamps, orders, recharge cards, promotions, messages, files), so that a
// login or a contact sync runs end to end.
//
// Passwords are held as the client sends them: the MD5 text (32 lowercase hexadecimal digits).
// Activation and reset codes are 6 random digits; each code "sent" goes to the code sink (if any)
// and is kept for CodeSentTo. It also serves the product site's two pages (SitePages.h).
//
// Each route can be scripted: a fixed "status", an HTTP status, a delay, or a broken reply (empty,
// cut, not JSON, wrong types, oversized). Every request is logged (method, path, raw body, form
// fields, upload parts) and tests wait on the log. Bodies are read raw, never form-decoded.
// Nothing is printed.
//
// Threads: the server runs its own threads; every public method may be called from any thread.
// The destructor stops the server (cutting delays short) and joins it.
#pragma once

#include <json/json.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace lumavo::doubles {

class HttpServiceDouble {
public:
    // Paths of the service.
    static constexpr const char* kPassportPath = "/RovikPassportV2/passportService";
    static constexpr const char* kLoginPath = "/RovikUserCenterV2/auth/authorize";
    static constexpr const char* kContactsPath = "/RovikContactsV2/contactService";
    static constexpr const char* kMessagePath = "/messageV2/msgService";
    static constexpr const char* kOrderPath = "/KeloNumberService/order";
    static constexpr const char* kPromotionPath = "/KeloNumberService/activity";
    static constexpr const char* kRechargePath = "/cardManage/rechargeService.html";
    static constexpr const char* kUpdatePath = "/tuvikv2/softwareVersion/downloadSoftware";
    static constexpr const char* kParametersPath = "/osmir2/parameter/getServiceParameters";
    static constexpr const char* kUploadPath = "/dfs_upload/KeloPhotoUpload";
    static constexpr const char* kFilesPath = "/files/";

    enum class Fault {
        None,
        Empty,      // 200 without a body
        Cut,        // the connection closes in the middle of the body
        NotJson,    // a plain text
        WrongType,  // every member of the normal reply with another JSON type
        Oversize,   // the normal reply padded to oversizeBytes
    };

    // A script with a status or a reply answers without touching the records.
    struct Script {
        std::optional<std::string> status;  // replaces "status" (as a text; a number when isNumber)
        bool statusIsNumber = false;
        std::optional<std::string> message;
        std::optional<Json::Value> reply;  // replaces the whole reply
        int httpStatus = 200;
        std::chrono::milliseconds delay{0};
        Fault fault = Fault::None;
        size_t oversizeBytes = 0;
    };

    struct UploadPart {
        std::string name;
        std::string filename;
        std::string content;
    };

    struct Request {
        std::string method;
        std::string path;
        std::string body;                          // raw bytes
        std::map<std::string, std::string> form;   // raw form fields
        std::vector<UploadPart> parts;             // multipart uploads
        std::string Service() const;
        // The "params" field parsed (null when absent or not JSON).
        Json::Value Params() const;
    };

    struct Account {
        std::string keloNumber;
        std::string phone;      // the login account; may be empty
        std::string password;   // the MD5 text; a login carries the same text
        std::string token;      // given at every login when set (else a random one each time)
        std::string uid;
        std::string securityNumber;
        std::string nickname;
        std::string gender;
        std::string headUrl;
        std::string introduction;
        std::string country;
        std::string province;
        bool activated = true;
        bool boundElsewhere = false;  // login answers -111
        std::string activationCode;   // the code last sent; empty: none is valid
        std::string resetCode;        // likewise for a password reset
    };

    // An activated account whose uid is "uid" + number and whose security number is the phone;
    // `password` is in clear and kept as its MD5 text.
    static Account MakeAccount(std::string keloNumber, std::string phone, const std::string& password);
    // The MD5 text of `text`: 32 lowercase hexadecimal digits.
    static std::string Md5Text(const std::string& text);
    static Script Delayed(std::chrono::milliseconds delay);
    static Script Broken(Fault fault, size_t oversizeBytes = 0);

    explicit HttpServiceDouble(bool https = false);
    ~HttpServiceDouble();
    HttpServiceDouble(const HttpServiceDouble&) = delete;
    HttpServiceDouble& operator=(const HttpServiceDouble&) = delete;

    bool Listening() const { return m_port != 0; }
    uint16_t Port() const { return m_port; }
    // "http://127.0.0.1:<port>" (https for the https listener).
    std::string BaseUrl() const;

    // Route: a path, or a path + "#" + service name (more specific wins).
    void SetScript(const std::string& route, Script script);
    void ClearScripts();

    void AddAccount(const Account& account);
    // From now on, every access token a login gives (an account's own, else a random 128-bit one)
    // and, after a change of contacts, the friends of both numbers concerned (the contacts that
    // have each other as contacts) go to the account record file at `path` (AccountRecord.h);
    // false when it cannot be opened.
    bool SetAccountRecord(const std::string& path);
    // Every account registered from now on holds the order `order(number)` makes.
    void SetNewAccountOrders(std::function<Json::Value(const std::string& number)> order);
    // The access token of the latest login of the number (empty: none).
    std::string TokenOf(const std::string& keloNumber) const;
    // A contact object of the download form, stored for the owner; its "timestamp" is set to the
    // next stamp of the service.
    void AddContact(const std::string& owner, Json::Value contact);
    Json::Value ContactsOf(const std::string& owner) const;
    void AddOrder(const std::string& owner, Json::Value order);
    void AddRechargeCard(const std::string& card, int money, int64_t newExpireTime);
    void AddActivity(Json::Value activity);
    // A message waiting for receiver, of type "vcard", "multitrust" or "picture" (the kind its
    // getNewMsgs asks for); msg is the stored object ("msgId", "sender", "type" such as
    // "Contacts_vcard", "body" as a JSON text, "title").
    void AddMessage(const std::string& receiver, const std::string& type, Json::Value msg);
    void AddFile(const std::string& name, std::string bytes);
    std::optional<std::string> FileOf(const std::string& name) const;
    void SetCustomerServiceNumbers(const std::string& text);
    // Called with the receiver (the Kelo number for an activation code, the account as the request
    // named it for a reset code) and the code, each time a code is sent; on a server thread, under
    // the double's lock: the sink must not call the double.
    void SetCodeSink(std::function<void(const std::string& to, const std::string& code)> sink);
    // The code last sent to `to`; empty when none was.
    std::string CodeSentTo(const std::string& to) const;
    // The overlay's bootstrap node in the service parameters (127.0.0.1, 8600 by default).
    void SetBootstrap(const std::string& address, uint16_t port);
    // While set, every request is logged and answered with an empty body (the service is down as
    // far as a client can tell).
    void SetUnreachable(bool unreachable);
    void SetCurrentTime(int64_t millis);

    std::vector<Request> Requests() const;
    // Requests whose path (and service, when given) match.
    std::vector<Request> RequestsTo(const std::string& path, const std::string& service = {}) const;
    bool WaitForRequests(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool WaitForRequest(const std::string& path, const std::string& service = {},
                        std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    struct State;

    void Handle(const httplib::Request& req, httplib::Response& res);
    Request Record(const httplib::Request& req);
    Json::Value Answer(const Request& request, int& httpStatus);
    void Send(const Request& request, const Script* script, Json::Value reply, int httpStatus,
              httplib::Response& res);
    const Script* FindScript(const Request& request) const;
    // Waits the delay or until the double stops.
    void Delay(std::chrono::milliseconds delay);

    std::unique_ptr<State> m_state;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    uint16_t m_port = 0;
    bool m_https = false;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Request> m_requests;          // guarded by m_mutex
    std::map<std::string, Script> m_scripts;  // guarded by m_mutex
    bool m_stopping = false;                  // guarded by m_mutex
    bool m_unreachable = false;               // guarded by m_mutex
};

}  // namespace lumavo::doubles
