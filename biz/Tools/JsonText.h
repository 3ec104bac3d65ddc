// JSON helpers of the request layer (jsoncpp).
//
// Writing: the compact form of the service's bodies: no blanks, object members in ascending byte
// order of their keys, UTF-8 bytes unchanged, numbers with up to 16 significant digits (a whole
// float as "1.0"), an object or array without members as "null"... and a line feed after the
// document.
//
// Reading never throws: a member that is absent, null or of another type than asked reads as
// absent and leaves the target unchanged.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>
#include <string_view>

std::string WriteJsonText(const Json::Value& value);

// False for text that is not one JSON document (or nests too deeply).
bool ParseJsonText(std::string_view text, Json::Value& out);

// The member, or null when value is not an object or the member is absent or null.
const Json::Value* JsonMember(const Json::Value& value, const char* key);
// The member when it is an array, else null.
const Json::Value* JsonArray(const Json::Value& value, const char* key);
// The member when it is an object, else null.
const Json::Value* JsonObject(const Json::Value& value, const char* key);

// A string (a boolean reads as "true"/"false").
bool JsonReadText(const Json::Value& value, const char* key, std::string& out);
bool JsonTextOf(const Json::Value& value, std::string& out);
// A number truncated toward zero; out of range reads as absent.
bool JsonReadInt64(const Json::Value& value, const char* key, int64_t& out);
bool JsonReadInt32(const Json::Value& value, const char* key, int32_t& out);
// A number truncated toward zero and then cut to 32 bits.
bool JsonReadCut32(const Json::Value& value, const char* key, int32_t& out);

// A decimal text read the way atoi reads it (blanks, a sign, digits up to the first other
// character; saturated to 32 bits); false when no digit comes there.
bool ReadDecimal(std::string_view text, int32_t& out);
// ReadDecimal, or -1 for a text without digits (never a success value by accident).
int32_t DecimalStatus(std::string_view text);
