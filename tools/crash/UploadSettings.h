// Gallith's upload settings, kept in the per-user key file (platform/registry) under
// "SOFTWARE\Lumavo\Gallith": "UploadAddress" (default "ftp://<kCrashReportHost>/file"),
// "UploadUser" and "UploadPassword" (defaults the service's account). The password is never
// traced, shown or written anywhere else.
#pragma once

#include <string>

#include "platform/registry/KeyFile.h"

namespace lumavo::gallith {

inline constexpr const char* kCrashReportHost = "crashrpt.lumavo.com";
inline constexpr const char* kGallithSettingsKey = "SOFTWARE\\Lumavo\\Gallith";
// User name and password joined as "user:password" fit this many characters.
inline constexpr size_t kMaxJoinedCredentials = 127;

struct FtpUploadSettings {
    std::string address;
    std::string user;
    std::string password;
};

FtpUploadSettings DefaultUploadSettings();
FtpUploadSettings ReadUploadSettings(const registry::KeyFile& keys);

// False when "user:password" is longer than kMaxJoinedCredentials (never cut).
bool CredentialsFit(const FtpUploadSettings& settings);

}  // namespace lumavo::gallith
