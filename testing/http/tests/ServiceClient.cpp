/*
 * Talks to the HTTP service double as a client would, sending form bodies with JSON params and
 * parsing the JSON replies. Passport, Contacts, ContactMessage and Login each put together a body
 * and pass it to Post with the path of their endpoint. TokenFor logs in and returns the access
 * token that the other calls take as an argument; the client itself keeps no login state.
 */
#include "testing/http/tests/ServiceClient.h"

#include "testing/http/HttpServiceDouble.h"

namespace lumavo::doubles::testing {

// Starts from an object, so an empty list gives {} rather than null; a repeated key keeps its last
// value.
Json::Value JsonObject(std::initializer_list<std::pair<const char*, Json::Value>> members) {
    Json::Value v(Json::objectValue);
    for (const auto& [key, value] : members) v[key] = value;
    return v;
}

std::string ServiceClient::Compact(const Json::Value& v) {
    Json::StreamWriterBuilder b;
    b["indentation"] = "";
    b["emitUTF8"] = true;
    return Json::writeString(b, v) + "\n";
}

// No response and an unparsable body both give a null value. On that, status reads as 0 through
// asInt() but as an empty string through asString(), so only the string form tells a failed
// exchange from success.
Json::Value ServiceClient::Post(const std::string& path, const std::string& body) {
    auto res = m_http.Post(path + "?", body, "application/x-www-form-urlencoded");
    Json::Value v;
    if (!res) return v;
    Json::CharReaderBuilder b;
    std::unique_ptr<Json::CharReader> reader(b.newCharReader());
    if (!reader->parse(res->body.data(), res->body.data() + res->body.size(), &v, nullptr))
        return Json::Value();
    return v;
}

Json::Value ServiceClient::Passport(const std::string& service, const Json::Value& params,
                                    const std::string& token) {
    std::string body = "service=" + service + "&params=" + Compact(params);
    // Calls made before login, such as registration, leave the parameter out altogether.
    if (!token.empty()) body += "&accessToken=" + token;
    return Post(HttpServiceDouble::kPassportPath, body);
}

Json::Value ServiceClient::Contacts(const std::string& service, const Json::Value& params,
                                    const std::string& token) {
    return Post(HttpServiceDouble::kContactsPath,
                "service=" + service + "&accessToken=" + token + "&params=" + Compact(params));
}

Json::Value ServiceClient::ContactMessage(const std::string& head, const std::string& token) {
    return Post(HttpServiceDouble::kMessagePath, head + "&app=Contacts&accessToken=" + token);
}

Json::Value ServiceClient::Login(const std::string& account, const std::string& md5Text) {
    return Post(HttpServiceDouble::kLoginPath,
                "account=" + account + "&password=" + md5Text + "&responseType=token&imei=pcNumber");
}

std::string ServiceClient::TokenFor(const std::string& account, const std::string& password) {
    const Json::Value v = Login(account, HttpServiceDouble::Md5Text(password));
    // A null reply passes the status check too, but its missing accessToken still yields an empty
    // string.
    return v["status"].asInt() == 0 ? v["accessToken"].asString() : std::string();
}

std::string ServiceClient::Get(const std::string& path, int* status, std::string* type) {
    auto res = m_http.Get(path);
    // Status 0 means no response arrived. Callers may pass null for either output.
    if (status) *status = res ? res->status : 0;
    if (type) *type = res ? res->get_header_value("Content-Type") : std::string();
    return res ? res->body : std::string();
}

}  // namespace lumavo::doubles::testing
