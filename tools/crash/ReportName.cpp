/*
 * Builds archive names from the report type, the last user and the local time, shortening only the
 * user part to meet the length limits.
 */
#include "tools/crash/ReportName.h"

#include <cstdio>

#include "platform/ini/Profile.h"

namespace lumavo::gallith {
namespace {

constexpr size_t kUserNameBufferChars = 260;

bool IsSafeNameByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

}  // namespace

std::string GetTimeStamp(time_t now) {
    struct tm local {};
    ::localtime_r(&now, &local);
    char stamp[32];
    // tm_year counts from 1900 and tm_mon from 0, so 125, 0, 5, 9 and 7 give "202501050907".
    std::snprintf(stamp, sizeof stamp, "%d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min);
    return stamp;
}

std::string GetLastLoginUserName(const std::string& programFolder) {
    return ini::GetProfileString(programFolder + "/UserConfig.ini", "LastestAutoLoginUser",
                                 "UserName", "", kUserNameBufferChars);
}

std::string SafeUserPart(const std::string& user) {
    std::string safe = user;
    for (char& c : safe) {
        if (!IsSafeNameByte(c)) c = '_';
    }
    return safe;
}

std::string ArchiveFileName(const std::string& type, const std::string& user,
                            const std::string& stamp, const std::string& uploadAddress) {
    const std::string head = "brisolo_" + type + "_";
    const std::string tail = "_" + stamp + ".zip";
    size_t room = kMaxArchiveName;
    // Guards the unsigned subtraction, which would wrap for a longer address.
    if (uploadAddress.size() + 1 < kMaxUploadUrl) {
        room = std::min(room, kMaxUploadUrl - uploadAddress.size() - 1);
    } else {
        room = 0;
    }
    const size_t fixed = head.size() + tail.size();
    // A 30-character address leaves 259 - 30 - 1 = 228; "brisolo_crashrpt_" and the tail take 17
    // each, so the user part gets 194.
    const size_t userRoom = room > fixed ? room - fixed : 0;
    return head + SafeUserPart(user).substr(0, userRoom) + tail;
}

}  // namespace lumavo::gallith
