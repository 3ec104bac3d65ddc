// Gallith's upload settings. The account comes from "Gallith.ini" in the program folder, installed
// with the program: "UploadUser" and "UploadPassword" in [Upload]. The per-user key file
// (platform/registry) under "SOFTWARE\Lumavo\Gallith" overrides each value: "UploadAddress"
// (default "ftp://<kCrashReportHost>/file"), "UploadUser", "UploadPassword". No account is built
// into the program. The password is never traced, shown or written anywhere else.
#pragma once

#include <string>

#include "platform/registry/KeyFile.h"

namespace lumavo::gallith {

inline constexpr const char* kCrashReportHost = "crashrpt.lumavo.com";
inline constexpr const char* kGallithSettingsKey = "SOFTWARE\\Lumavo\\Gallith";
inline constexpr const char* kGallithSettingsFile = "Gallith.ini";
inline constexpr const char* kGallithUploadSection = "Upload";
// User name and password joined as "user:password" fit this many characters.
inline constexpr size_t kMaxJoinedCredentials = 127;

struct FtpUploadSettings {
    std::string address;
    std::string user;
    std::string password;
};

// The built-in address; no user name or password.
FtpUploadSettings DefaultUploadSettings();
// The defaults, then "Gallith.ini" of `programFolder`, then the key file.
FtpUploadSettings ReadUploadSettings(const std::string& programFolder, const registry::KeyFile& keys);

// False when "user:password" is longer than kMaxJoinedCredentials (never cut).
bool CredentialsFit(const FtpUploadSettings& settings);

}  // namespace lumavo::gallith
