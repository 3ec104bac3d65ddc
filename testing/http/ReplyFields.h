// Small readers and writers of the service's JSON replies and requests, shared by the double's
// handlers.
#pragma once

#include <json/json.h>

#include <cstddef>
#include <string>

namespace lumavo::doubles {

// {"status": status, "message": message}: the service's usual reply, status as a text.
Json::Value StatusReply(const char* status, const char* message = "");
// The text member `key` of an object; empty for anything else.
std::string TextMember(const Json::Value& v, const char* key);
// The first element of the list member `key` when it is a text; empty otherwise.
std::string FirstText(const Json::Value& v, const char* key);
// `prefix` followed by n in decimal.
std::string Numbered(const char* prefix, size_t n);

}  // namespace lumavo::doubles
