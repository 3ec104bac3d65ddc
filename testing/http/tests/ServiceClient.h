// Speaks to the HTTP service double as the client's request layer does: form bodies with the
// compact JSON text (members in key order, a line feed after it), sent raw as POST.
#pragma once

#include <httplib.h>
#include <json/json.h>

#include <initializer_list>
#include <string>
#include <utility>

namespace lumavo::doubles::testing {

// A JSON object of the given members.
Json::Value JsonObject(std::initializer_list<std::pair<const char*, Json::Value>> members);

class ServiceClient {
public:
    explicit ServiceClient(const std::string& baseUrl) : m_http(baseUrl) {}

    // The reply to a raw body; null when there was none or it was not JSON.
    Json::Value Post(const std::string& path, const std::string& body);
    // "service=<service>&params=<JSON>\n" [+ "&accessToken=<token>"] to the passport path.
    Json::Value Passport(const std::string& service, const Json::Value& params,
                         const std::string& token = {});
    // "service=<service>&accessToken=<token>&params=<JSON>\n" to the contact path.
    Json::Value Contacts(const std::string& service, const Json::Value& params, const std::string& token);
    // `head` (the operation's part of the body) + "&app=Contacts&accessToken=<token>" to the
    // message path.
    Json::Value ContactMessage(const std::string& head, const std::string& token);
    // The login with the MD5 text that the client sends for `md5Text`.
    Json::Value Login(const std::string& account, const std::string& md5Text);
    // The login's access token for a clear password (empty when refused).
    std::string TokenFor(const std::string& account, const std::string& password);
    // The body of a GET and its status (0 when no reply came).
    std::string Get(const std::string& path, int* status = nullptr, std::string* type = nullptr);

    // The compact JSON text of the request bodies, with its line feed.
    static std::string Compact(const Json::Value& v);

private:
    httplib::Client m_http;
};

}  // namespace lumavo::doubles::testing
