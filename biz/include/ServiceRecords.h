// Plain records of the service's replies and of the call agent's presence reports. Texts are
// UTF-8 (the library's code page); every text starts empty and every number 0 unless noted.
#pragma once

#include <cstdint>
#include <string>

// An account.
struct UserInfo {
    std::string uid;
    std::string nickname;
    std::string gender;
    std::string keloNumber;
    std::string securityNumber;
    std::string introduction;
    std::string province;
    std::string country;
    std::string reserved;  // no reply fills it
    std::string headUrl;
};

// A contact (the Contact table's row).
struct ContactInfo {
    std::string id;
    std::string keloNumber;
    std::string name;
    std::string nickname;
    std::string phone;
    std::string headUrl;
    int32_t presence = 1;
    int32_t createTime = 0;
    std::string timeStamp;
    int32_t isDeleted = 0;
    int32_t friendState = 0;
    int32_t syncState = 0;
    std::string userId;
    int32_t deviceType = 1;
};

// A video-service order.
struct OrderInfo {
    std::string orderId;
    std::string userId;
    std::string serviceId;
    int64_t orderInitialTime = 0;
    int64_t orderExpireTime = 0;
    int64_t currentTime = 0;
    int32_t amount = 0;
};

// An update offer.
struct UpdateInfo {
    std::string newVersion;
    std::string currentVersion;
    std::string downloadPath;
    std::string versionInfo;
    int32_t compatibility = 0;
    std::string hashCode;
};

// A promotion.
struct ActivityInfo {
    std::string activityId;
    int32_t orderType = 0;
    int32_t orderTime = 0;
    std::string serviceId;
    int64_t timestamp = 0;
    int64_t activityInitialTime = 0;
    int64_t activityExpireTime = 0;
    int32_t isOpe = 0;  // claimed
    std::string activityMark;
    std::string url;
    std::string description;
    std::string extendStr;
};

// A message of the message service.
struct MessageInfo {
    std::string msgId;
    std::string folderId;
    std::string sender;
    std::string receiver;
    std::string title;
    std::string type;
    std::string body;
    int32_t readStatus = 0;
    std::string time;
    int32_t isDownLoad = 0;
};

// One presence entry of the call agent.
struct PresenceInfo {
    std::string number;
    std::string resource;
    int32_t presence = 1;
    int32_t deviceType = 1;  // 1 terminal, 2 mobile, 3 PC
};
