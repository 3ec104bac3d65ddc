// Readers of the service records from their JSON forms. None throws; a value of an unexpected type
// reads as absent.
#pragma once

#include <json/json.h>

#include <string_view>
#include <vector>

#include "biz/include/ServiceRecords.h"

// The own-account form ("userInfo" of kind 7).
void ParseUserInfo(const Json::Value& value, UserInfo& user);
// Appends one record per element of the download form ("contacts" of kinds 15 and 18).
void ParseContactList(const Json::Value& array, std::vector<ContactInfo>& contacts);
// One "orderList" element.
void ParseOrderInfo(const Json::Value& value, OrderInfo& order);
// One "activitytList" element.
void ParseActivityInfo(const Json::Value& value, ActivityInfo& activity);
// Appends one record per "msgs" element.
void ParseMessageList(const Json::Value& array, std::vector<MessageInfo>& messages);
// One "msg" object; nothing for a missing or null value.
void ParseMessageInfo(const Json::Value& value, MessageInfo& message);
// The call agent's presence text: appends one entry per array element.
void ParsePresenceList(std::string_view text, std::vector<PresenceInfo>& presences);
