/*
 * Runs a local HTTP or HTTPS server in a thread of its own and answers as the service would.
 * Handle records a request, applies the test's script for its route, then serves a page or file
 * for a GET or passes a POST to State for a JSON reply, which Send alters and writes. m_mutex
 * guards the request record, the scripts and the stop and unreachable flags, while the lock in
 * State guards the accounts and other service data. m_changed wakes both tests waiting for
 * requests and answers being delayed.
 */
#include "testing/http/HttpServiceDouble.h"

#include <httplib.h>
#include <mbedtls/md5.h>

#include <cstdio>

#include "testing/http/FormBody.h"
#include "testing/http/SelfSignedCert.h"
#include "testing/http/ServiceState.h"
#include "testing/http/SitePages.h"

namespace lumavo::doubles {

namespace {

// Every member replaced by a value of another JSON type.
Json::Value WrongTyped(const Json::Value& reply) {
    // The member names stay and the values change type: "1" becomes ["1"], 5 becomes {}, and an
    // array, object or null becomes 7.
    Json::Value out(Json::objectValue);
    for (const std::string& key : reply.getMemberNames()) {
        const Json::Value& v = reply[key];
        if (v.isString()) {
            out[key] = Json::Value(Json::arrayValue);
            out[key].append(v);
        } else if (v.isNumeric() || v.isBool()) {
            out[key] = Json::Value(Json::objectValue);
        } else {
            out[key] = 7;
        }
    }
    return out;
}

std::string WriteReply(const Json::Value& reply) {
    Json::StreamWriterBuilder b;
    b["indentation"] = "";
    b["emitUTF8"] = true;
    return Json::writeString(b, reply);
}

}  // namespace

// Multipart uploads have no parsed form, so they answer an empty name here.
std::string HttpServiceDouble::Request::Service() const {
    auto it = form.find("service");
    return it == form.end() ? std::string() : it->second;
}

Json::Value HttpServiceDouble::Request::Params() const {
    auto it = form.find("params");
    Json::Value v;
    if (it == form.end()) return v;
    Json::CharReaderBuilder b;
    std::unique_ptr<Json::CharReader> reader(b.newCharReader());
    // Text that does not parse gives the same null value as a missing field, and nothing half-read
    // gets out.
    if (!reader->parse(it->second.data(), it->second.data() + it->second.size(), &v, nullptr))
        return Json::Value();
    return v;
}

HttpServiceDouble::Account HttpServiceDouble::MakeAccount(std::string keloNumber, std::string phone,
                                                          const std::string& password) {
    Account a;
    a.keloNumber = std::move(keloNumber);
    a.phone = std::move(phone);
    // The account holds the MD5 text of the password and not the password, so whatever is compared
    // with it must be hashed too.
    a.password = Md5Text(password);
    a.uid = "uid" + a.keloNumber;
    a.securityNumber = a.phone;
    return a;
}

std::string HttpServiceDouble::Md5Text(const std::string& text) {
    unsigned char digest[16];
    mbedtls_md5_ret(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    char hex[33];
    // Each step writes two digits and a terminator that the next step overwrites. The last one
    // starts at 30 and ends at 32, which is why the buffer has 33 places.
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return std::string(hex, 32);
}

HttpServiceDouble::Script HttpServiceDouble::Delayed(std::chrono::milliseconds delay) {
    Script s;
    s.delay = delay;
    return s;
}

HttpServiceDouble::Script HttpServiceDouble::Broken(Fault fault, size_t oversizeBytes) {
    Script s;
    s.fault = fault;
    s.oversizeBytes = oversizeBytes;
    return s;
}

HttpServiceDouble::HttpServiceDouble(bool https) : m_state(std::make_unique<State>()), m_https(https) {
    static SelfSignedCert* cert = new SelfSignedCert();  // one per process; kept to the end
    if (https) {
        m_server = std::make_unique<httplib::SSLServer>(cert->cert, cert->key);
    } else {
        m_server = std::make_unique<httplib::Server>();
    }
    // The handler uses this object from the server's threads, so the destructor has to stop the
    // server and join before the members go.
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); };
    m_server->Get(".*", handler);
    m_server->Post(".*", handler);
    // Binding happens here and not in the thread, so the port is known when the constructor
    // returns. If it fails, no thread is started, and the destructor allows for that with
    // joinable().
    int port = m_server->bind_to_any_port("127.0.0.1");
    if (port <= 0) return;
    m_port = static_cast<uint16_t>(port);
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
}

HttpServiceDouble::~HttpServiceDouble() {
    {
        // The flag is set under the mutex so that a delay about to wait cannot miss it. Delays are
        // woken before the server is stopped; otherwise the join would last until the longest one
        // had passed.
        std::lock_guard<std::mutex> guard(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_server->stop();
    if (m_thread.joinable()) m_thread.join();
}

std::string HttpServiceDouble::BaseUrl() const {
    return std::string(m_https ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port);
}

// A route is a path or "path#service". A second script for the same route replaces the first.
void HttpServiceDouble::SetScript(const std::string& route, Script script) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_scripts[route] = std::move(script);
}

void HttpServiceDouble::ClearScripts() {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_scripts.clear();
}

void HttpServiceDouble::AddAccount(const Account& account) {
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->accounts[account.keloNumber] = account;
}

std::string HttpServiceDouble::TokenOf(const std::string& keloNumber) const {
    std::lock_guard<std::mutex> guard(m_state->lock);
    auto it = m_state->latestTokens.find(keloNumber);
    return it == m_state->latestTokens.end() ? std::string() : it->second;
}

bool HttpServiceDouble::SetAccountRecord(const std::string& path) {
    // The file is opened before the lock is taken and put in place only on success, so a failed
    // call leaves the former record in use.
    auto record = std::make_unique<AccountRecordWriter>(path);
    if (!record->Open()) return false;
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->record = std::move(record);
    return true;
}

void HttpServiceDouble::SetNewAccountOrders(std::function<Json::Value(const std::string&)> order) {
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->newAccountOrder = std::move(order);
}

void HttpServiceDouble::AddContact(const std::string& owner, Json::Value contact) {
    std::lock_guard<std::mutex> guard(m_state->lock);
    // Goes the same way as an uploaded contact, so it gets a stamp and updates the friend lists.
    m_state->StoreContact(owner, std::move(contact));
}

// Copies the list as it is stored, deleted contacts included; an unknown owner gives an empty
// array.
Json::Value HttpServiceDouble::ContactsOf(const std::string& owner) const {
    std::lock_guard<std::mutex> guard(m_state->lock);
    Json::Value list(Json::arrayValue);
    auto it = m_state->contacts.find(owner);
    if (it != m_state->contacts.end()) {
        for (const Json::Value& c : it->second) list.append(c);
    }
    return list;
}

void HttpServiceDouble::AddOrder(const std::string& owner, Json::Value order) {
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->orders[owner].push_back(std::move(order));
}

void HttpServiceDouble::AddRechargeCard(const std::string& card, int money, int64_t expire) {
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->cards[card] = State::Card{money, expire};
}

void HttpServiceDouble::AddActivity(Json::Value activity) {
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->activities.push_back(std::move(activity));
}

void HttpServiceDouble::AddMessage(const std::string& receiver, const std::string& type,
                                   Json::Value msg) {
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->messages.push_back({receiver, type, std::move(msg)});
}

void HttpServiceDouble::AddFile(const std::string& name, std::string bytes) {
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->files[name] = std::move(bytes);
}

// Returns a copy, so the bytes stay valid after the lock is released. No value means there is no
// such file, which differs from an empty one.
std::optional<std::string> HttpServiceDouble::FileOf(const std::string& name) const {
    std::lock_guard<std::mutex> guard(m_state->lock);
    auto it = m_state->files.find(name);
    if (it == m_state->files.end()) return std::nullopt;
    return it->second;
}

void HttpServiceDouble::SetCustomerServiceNumbers(const std::string& text) {
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->customerNumbers = text;
}

void HttpServiceDouble::SetCodeSink(std::function<void(const std::string&, const std::string&)> sink) {
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->codeSink = std::move(sink);
}

std::string HttpServiceDouble::CodeSentTo(const std::string& to) const {
    std::lock_guard<std::mutex> guard(m_state->lock);
    auto it = m_state->codesSent.find(to);
    return it == m_state->codesSent.end() ? std::string() : it->second;
}

void HttpServiceDouble::SetBootstrap(const std::string& address, uint16_t port) {
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->bootstrapAddress = address;
    // The transport is part of the text: port 4000 is stored as "4000#udp".
    m_state->bootstrapPort = std::to_string(port) + "#udp";
}

void HttpServiceDouble::SetUnreachable(bool unreachable) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_unreachable = unreachable;
}

void HttpServiceDouble::SetCurrentTime(int64_t millis) {
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->now = millis;
}

std::vector<HttpServiceDouble::Request> HttpServiceDouble::Requests() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_requests;
}

std::vector<HttpServiceDouble::Request> HttpServiceDouble::RequestsTo(
    const std::string& path, const std::string& service) const {
    std::vector<Request> out;
    // Requests() hands out a copy, so the filter runs without the mutex. An empty service name
    // accepts any request to the path.
    for (Request& r : Requests()) {
        if (r.path == path && (service.empty() || r.Service() == service)) out.push_back(r);
    }
    return out;
}

bool HttpServiceDouble::WaitForRequests(size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(m_mutex);
    // Counts the requests since the double was created, not since this call, so it returns at once
    // if n have already come.
    return m_changed.wait_for(guard, timeout, [&] { return m_requests.size() >= n; });
}

bool HttpServiceDouble::WaitForRequest(const std::string& path, const std::string& service,
                                       std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(m_mutex);
    // Earlier requests count as well. The mutex is held while the predicate runs, so it reads
    // m_requests directly; calling Requests() would lock the same mutex again.
    return m_changed.wait_for(guard, timeout, [&] {
        for (const Request& r : m_requests) {
            if (r.path == path && (service.empty() || r.Service() == service)) return true;
        }
        return false;
    });
}

HttpServiceDouble::Request HttpServiceDouble::Record(const httplib::Request& req) {
    Request r;
    r.method = req.method;
    r.path = req.path;
    r.body = req.body;
    // The library has already split a multipart body into files; other bodies are parsed from
    // their raw text.
    if (req.is_multipart_form_data()) {
        for (const auto& [name, file] : req.files)
            r.parts.push_back(UploadPart{file.name, file.filename, file.content});
    } else {
        r.form = ParseFormBody(r.body);
    }
    return r;
}

// The script for path and service goes before the one for the path alone. The caller must hold
// m_mutex and copy the script before releasing it, because the pointer leads into m_scripts.
const HttpServiceDouble::Script* HttpServiceDouble::FindScript(const Request& request) const {
    auto it = m_scripts.find(request.path + "#" + request.Service());
    if (it == m_scripts.end()) it = m_scripts.find(request.path);
    return it == m_scripts.end() ? nullptr : &it->second;
}

void HttpServiceDouble::Delay(std::chrono::milliseconds delay) {
    std::unique_lock<std::mutex> guard(m_mutex);
    // The mutex is free during the wait, so other requests go on. New requests signal m_changed
    // too, but the predicate lets just m_stopping end the delay early.
    m_changed.wait_for(guard, delay, [this] { return m_stopping; });
}

void HttpServiceDouble::Handle(const httplib::Request& req, httplib::Response& res) {
    Request request = Record(req);
    std::optional<Script> script;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Recorded before any delay, so a test can see that a request arrived while its answer is
        // still held back.
        m_requests.push_back(request);
        // Returns before any script, page or state is used: the client gets an empty text body
        // whatever the route.
        if (m_unreachable) {
            m_changed.notify_all();
            res.set_content(std::string(), "text/plain");
            return;
        }
        // Copied under the mutex, since SetScript or ClearScripts may change the map while this
        // answer is delayed or built.
        if (const Script* s = FindScript(request)) script = *s;
    }
    m_changed.notify_all();
    if (script && script->delay.count() > 0) Delay(script->delay);

    if (req.method == "GET") {
        // For a GET, the script's delay and HTTP status are what counts; its reply, status,
        // message and fault are applied in Send, which a GET does not reach.
        if (std::optional<std::string> page = SitePage(request.path)) {
            res.status = script ? script->httpStatus : 200;
            res.set_content(*page, "text/html; charset=utf-8");
            return;
        }
        // rfind from position 0 is a prefix test. A path outside the files folder, or the bare
        // prefix itself, leaves the name empty and ends as not found.
        std::string name = request.path.rfind(kFilesPath, 0) == 0
                               ? request.path.substr(std::char_traits<char>::length(kFilesPath))
                               : std::string();
        std::optional<std::string> bytes = name.empty() ? std::nullopt : FileOf(name);
        // A scripted HTTP status replaces both the 200 and the 404, while the body still depends
        // on whether the file exists.
        res.status = script ? script->httpStatus : (bytes ? 200 : 404);
        res.set_content(bytes ? *bytes : std::string("not found"), "application/octet-stream");
        return;
    }
    int httpStatus = 200;
    // A scripted status or reply refuses the request: the records stay as they are.
    bool refused = script && (script->status || script->reply);
    // A fault alone does not refuse the request: State handles it and may change its records,
    // though the client then gets a broken answer.
    Json::Value reply = refused ? Json::Value(Json::objectValue) : m_state->Answer(request, BaseUrl());
    Send(request, script ? &*script : nullptr, std::move(reply), httpStatus, res);
}

// Applies the script in layers: a scripted reply replaces the whole answer, status and message are
// then written over it, and the fault spoils the finished result. A script can therefore combine
// them.
void HttpServiceDouble::Send(const Request&, const Script* script, Json::Value reply,
                             int httpStatus, httplib::Response& res) {
    res.status = script ? script->httpStatus : httpStatus;
    if (script && script->reply) reply = *script->reply;
    if (script && script->status) {
        if (script->statusIsNumber) {
            // With statusIsNumber, "5" is sent as the number 5 and not as text. The scripted text
            // must begin with a number, since std::stoi throws otherwise.
            reply["status"] = std::stoi(*script->status);
        } else {
            reply["status"] = *script->status;
        }
    }
    if (script && script->message) reply["message"] = *script->message;
    std::string text = WriteReply(reply);
    switch (script ? script->fault : Fault::None) {
        case Fault::None: break;
        case Fault::Empty: text.clear(); break;
        case Fault::NotJson: text = "<html>service unavailable</html>"; break;
        case Fault::WrongType: text = WriteReply(WrongTyped(reply)); break;
        case Fault::Oversize:
            // The padding alone has oversizeBytes characters, so the whole text is longer than
            // that and is still valid JSON.
            reply["padding"] = std::string(script->oversizeBytes, 'x');
            text = WriteReply(reply);
            break;
        case Fault::Cut: {
            // The library asks for the content after this method has returned, so the text is
            // shared with the callback and not referenced.
            auto shared = std::make_shared<std::string>(text);
            // Announces twice the length that is sent. A reply of 100 bytes is promised as 200;
            // the first call writes the 100, and the next finds the offset at the end and gives
            // up.
            res.set_content_provider(
                shared->size() * 2, "application/json",
                [shared](size_t offset, size_t, httplib::DataSink& sink) {
                    if (offset >= shared->size()) return false;  // closes the connection early
                    sink.write(shared->data(), shared->size());
                    return true;
                });
            // Leaves here so that the set_content call below does not replace the provider.
            return;
        }
    }
    res.set_content(text, "application/json;charset=UTF-8");
}

}  // namespace lumavo::doubles

// The packaged cpp-httplib is not built with ThreadSanitizer; its thread pool's hand-over of a
// connection is invisible to it, so reports inside that library are left out.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
    // The ThreadSanitizer runtime looks this function up by its exact C name, hence extern "C" and
    // the default visibility. The line leaves out data race reports with that library in their
    // stack.
    return "race:libcpp-httplib.so\n";
}
