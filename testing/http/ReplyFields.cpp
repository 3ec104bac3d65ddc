/*
 * Builds status replies and reads text members out of JSON, giving an empty string when the value
 * has another shape or type.
 */
#include "testing/http/ReplyFields.h"

namespace lumavo::doubles {

Json::Value StatusReply(const char* status, const char* message) {
    Json::Value v;
    v["status"] = status;
    v["message"] = message;
    return v;
}

std::string TextMember(const Json::Value& v, const char* key) {
    // JsonCpp's keyed lookup fails on a list or text, so the type is checked first.
    if (!v.isObject()) return {};
    const Json::Value& m = v[key];
    return m.isString() ? m.asString() : std::string();
}

std::string FirstText(const Json::Value& v, const char* key) {
    if (!v.isObject() || !v[key].isArray() || v[key].empty() || !v[key][0].isString()) return {};
    return v[key][0].asString();
}

std::string Numbered(const char* prefix, size_t n) {
    return prefix + std::to_string(n);
}

}  // namespace lumavo::doubles
